# SPDX-License-Identifier: MIT
# Run by cpack before it builds the Debian package: the tools that find the
# package's Depends must be there, or the package would have none.
foreach(tool dpkg-shlibdeps file)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "cannot build the Debian package: ${tool} is missing "
                        "(apt-get install dpkg-dev file), and without it the package would name no Depends")
  endif()
endforeach()
