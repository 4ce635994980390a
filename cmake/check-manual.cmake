# SPDX-License-Identifier: MIT
# The built manual page is the source page with the version filled in, and
# differs from it nowhere else: cmake -DSOURCE=... -DBUILT=... -DVERSION=... -P
file(READ ${SOURCE} source)
file(READ ${BUILT} built)
string(REPLACE "\"Nadro @PROJECT_VERSION@\"" "\"Nadro ${VERSION}\"" expected "${source}")
if(expected STREQUAL source)
  message(FATAL_ERROR "the source page has no version to fill in")
endif()
if(NOT built STREQUAL expected)
  message(FATAL_ERROR "the built page differs from the source page in more than the version: diff ${SOURCE} ${BUILT}")
endif()
message(STATUS "the built page differs from the source page in the version only")
