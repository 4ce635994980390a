# SPDX-License-Identifier: MIT
# The manual page of one host from the one source, doc/nadro.man.in: the lines
# between `.\" {unix` and `.\" }` are the Unix page's only, those between
# `.\" {windows` and `.\" }` the Windows page's only; the other host's are
# left out, the marker lines always. The title line's @PROJECT_VERSION@ is the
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
  if(host STREQUAL "unix")
    set(other "windows")
  else()
    set(other "unix")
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
    if(marker STREQUAL ".\\\" {${host}")
      string(APPEND page "${section}")
    elseif(NOT marker STREQUAL ".\\\" {${other}")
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
