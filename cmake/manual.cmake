# SPDX-License-Identifier: MIT
# The manual page of one host from the one source, doc/nadro.man.in: the lines
# between `.\" {HOST` and `.\" }` are that host's page's only (HOST the name
# that host's room gives its page, NADRO_MANUAL_HOST in src/ROOM/host.cmake:
# unix, windows); the other hosts' are left out, the marker lines always. The title line's @PROJECT_VERSION@ is the
# build's version, and @NADRO_DOCDIR@ the installed documentation's folder
# (configure_file cannot be used: the page shows the bulletin's own @-codes,
# @CLS@ and the like).
#
# As a function: nadro_manual_page(SOURCE HOST VERSION DOCDIR OUTPUT_VARIABLE).
# As a script, the check that a built page is that page and differs from the
# source in nothing else:
#   cmake -DSOURCE=... -DBUILT=... -DHOST=unix|windows -DVERSION=... -DDOCDIR=... -P manual.cmake

function(nadro_manual_page source host version docdir out_var)
  file(READ ${source} text)
  # The hosts' pages: each host's room names its own (NADRO_MANUAL_HOST in
  # src/ROOM/host.cmake).
  get_filename_component(doc_dir ${source} DIRECTORY)
  file(GLOB builds ${doc_dir}/../src/*/host.cmake)
  set(hosts "")
  foreach(build ${builds})
    file(STRINGS ${build} line REGEX "^set\\(NADRO_MANUAL_HOST [a-z]+\\)$")
    string(REGEX REPLACE "^set\\(NADRO_MANUAL_HOST ([a-z]+)\\)$" "\\1" name "${line}")
    list(APPEND hosts ${name})
  endforeach()
  list(FIND hosts "${host}" known)
  if(known EQUAL -1)
    message(FATAL_ERROR "${host} is no host's page (the hosts' pages: ${hosts})")
  endif()
  set(page "")
  set(at 0)
  while(NOT at EQUAL -1)
    string(FIND "${text}" ".\\\" {" at)
    if(at EQUAL -1)
      string(APPEND page "${text}")
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    string(APPEND page "${before}")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "\n" line_end)
    string(SUBSTRING "${text}" 0 ${line_end} marker)
    math(EXPR after "${line_end} + 1")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(FIND "${text}" ".\\\" }\n" close)
    if(close EQUAL -1)
      message(FATAL_ERROR "${source}: ${marker} is not closed")
    endif()
    string(SUBSTRING "${text}" 0 ${close} section)
    math(EXPR after "${close} + 6")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(REGEX REPLACE "^\\.\\\\\" {" "" marked "${marker}")
    list(FIND hosts "${marked}" known)
    if(marked STREQUAL host)
      string(APPEND page "${section}")
    elseif(known EQUAL -1)
      message(FATAL_ERROR "${source}: ${marker} names no host")
    endif()
  endwhile()
  string(REPLACE "\"Nadro @PROJECT_VERSION@\"" "\"Nadro ${version}\"" versioned "${page}")
  if(versioned STREQUAL page)
    message(FATAL_ERROR "${source}: the title line has no version to fill in")
  endif()
  string(REPLACE "@NADRO_DOCDIR@" "${docdir}" versioned "${versioned}")
  string(REPLACE "@PROJECT_VERSION@" "${version}" versioned "${versioned}")
  set(${out_var} "${versioned}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED BUILT)
  nadro_manual_page(${SOURCE} ${HOST} ${VERSION} ${DOCDIR} expected)
  file(READ ${BUILT} built)
  if(NOT built STREQUAL expected)
    message(FATAL_ERROR "${BUILT} is not the ${HOST} page of ${SOURCE} with the version ${VERSION}")
  endif()
  if(built MATCHES "\\.\\\\\" [{}]")
    message(FATAL_ERROR "${BUILT} holds a host marker")
  endif()
  message(STATUS "${BUILT}: the ${HOST} page of the source, with the version filled in")
endif()
