# SPDX-License-Identifier: MIT
# The Debian package, from the same install: cpack -G DEB in the build tree.
add_custom_command(OUTPUT changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog changelog
  COMMAND gzip -9nf changelog
  DEPENDS packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The nightly job as systemd units, and the log's weekly rotation with the
# bulletin written just before the cut: examples for the sysop, with the
# binary of the prefix in use; the user and the directories are theirs to
# set. The binary's path is filled in when installing, for the prefix in use
# then (the package's /usr too).
install(CODE "
  set(NADRO_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/nadro\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/nadro.service.in\" \"${CMAKE_BINARY_DIR}/nadro.service\" @ONLY)
  configure_file(\"${CMAKE_SOURCE_DIR}/examples/logrotate/palvane.in\" \"${CMAKE_BINARY_DIR}/logrotate/palvane\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/nadro.service\" \"${CMAKE_SOURCE_DIR}/packaging/nadro.timer\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples\")
  file(INSTALL \"${CMAKE_BINARY_DIR}/logrotate/palvane\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples/logrotate\")
")

# Who the package names as its maintainer: a distributor sets their own.
set(NADRO_MAINTAINER "Nadro Project <nadro@example.org>" CACHE STRING "the Debian package's maintainer")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nadro)
set(CPACK_PACKAGE_VENDOR "The Nadro Project")
set(CPACK_PACKAGE_CONTACT "${NADRO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # A package for the target's architecture. dpkg-shlibdeps knows only the
  # host's libraries: the one the program needs (the C library; the C++
  # runtime is linked in) is stated, and CI checks the symbol versions the
  # binary asks for against it.
  set(NADRO_DEB_ARCHITECTURE_aarch64 arm64)
  set(NADRO_DEB_ARCHITECTURE_arm armhf)
  set(NADRO_DEB_ARCHITECTURE_s390x s390x)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${NADRO_DEB_ARCHITECTURE_${CMAKE_SYSTEM_PROCESSOR}})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Nadro reads the log of the Palvane mail tosser once, totals the mail
activity recorded in it (messages tossed, netmail imported, messages sent
out, duplicates discarded, mail sessions) for the whole log and for the
last mail session, and writes the totals as the colour bulletin nadro.bbs
that the BBS shows its callers. Run by hand it shows its progress in the
terminal; run from cron or a systemd timer it needs no terminal.")
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "armhf")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
This package is built for ARMv7 (Thumb-2, VFPv3-D16): a Raspberry Pi 2 or
later. A Pi 1, Zero or Zero W (ARMv6) needs a build made on the board.")
endif()
if(NOT CMAKE_CROSSCOMPILING)
  # Without dpkg-shlibdeps (dpkg-dev) and file, CPack would make a package
  # that names no Depends at all: the package build stops instead.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/check-deb-tools.cmake)
endif()
include(CPack)
