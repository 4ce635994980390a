# SPDX-License-Identifier: MIT
# The Windows host's build: its sources, its tests, the test kit's part for
# it, the manual page it gets, and what it adds at each step of the build
# (included once by CMakeLists.txt, which calls the macros below).
set(NADRO_HOST_SOURCES
  src/windows/entry.cc
  src/windows/text.cc
  src/windows/error_numbers.cc
  src/windows/files.cc
  src/windows/bulletin_check.cc
  src/windows/find_path.cc
  src/windows/log_source.cc
  src/windows/console.cc
  src/windows/terminal.cc
  src/windows/presenter.cc
  src/windows/signals.cc)
set(NADRO_HOST_TESTS
  src/windows/error_numbers_test.cc
  src/windows/console_test.cc
  src/windows/files_test.cc
  src/windows/bulletin_check_test.cc
  src/windows/text_test.cc)
set(NADRO_KIT_HOST_SOURCES tests/kit/processes_windows.cc)
set(NADRO_MANUAL_HOST windows)

# Every program is linked statically, the C++ runtime and the threads too:
# an .exe needs nothing beside it, and a test under wine finds no DLL
# missing. (PE has no relro; mingw's fortified functions would need libssp.)
macro(nadro_host_build_options)
  add_link_options(-static)
endmacro()

macro(nadro_host_program target)
  target_link_options(${target} PRIVATE -municode)  # the host's entry is wmain: the wide command line
  # The version resource that Explorer's Properties show, and the manifest.
  enable_language(RC)
  configure_file(packaging/windows/nadro.rc.in nadro.rc @ONLY)
  configure_file(packaging/windows/nadro.exe.manifest nadro.exe.manifest @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/nadro.rc)
endmacro()

macro(nadro_host_install)
  # The zip for Windows: the program, the manual as a page a Windows user can
  # open (the Windows page of the one source), the licence and an example
  # scheduled task, written as the Task Scheduler writes its own (UTF-16 with
  # a byte-order mark, CR LF).
  find_program(NADRO_GROFF groff REQUIRED)
  find_program(NADRO_ICONV iconv REQUIRED)
  add_custom_command(OUTPUT nadro.html
    COMMAND ${NADRO_GROFF} -man -Thtml -P-l ${CMAKE_BINARY_DIR}/nadro.1 > nadro.html
    DEPENDS ${CMAKE_BINARY_DIR}/nadro.1
    VERBATIM)
  # The task names the program where unpacking the zip into C:\Program Files
  # puts it: its folder of this version.
  configure_file(packaging/windows/nadro-task.xml.in nadro-task.utf8.xml @ONLY)
  add_custom_command(OUTPUT nadro-task.xml
    COMMAND printf \\377\\376 > nadro-task.xml
    COMMAND sed "s/$/\\r/" ${CMAKE_BINARY_DIR}/nadro-task.utf8.xml | ${NADRO_ICONV} -f UTF-8 -t UTF-16LE
            >> nadro-task.xml
    DEPENDS ${CMAKE_BINARY_DIR}/nadro-task.utf8.xml
    VERBATIM)
  # The licence as Windows' editors open it: a .txt with CR LF line ends.
  add_custom_command(OUTPUT LICENSE.txt
    COMMAND sed "s/$/\\r/" ${CMAKE_SOURCE_DIR}/LICENSE > LICENSE.txt
    DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE
    VERBATIM)
  add_custom_target(windows_package_files ALL DEPENDS nadro.html nadro-task.xml LICENSE.txt)
  install(TARGETS nadro RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/nadro.html ${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/nadro-task.xml
          DESTINATION .)
endmacro()

# The zip: nadro-VERSION-win64.zip.
macro(nadro_host_package)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME nadro)
  set(CPACK_PACKAGE_FILE_NAME nadro-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)  # one folder, nadro-VERSION-win64
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endmacro()

macro(nadro_host_tools)
endmacro()

# Under wine the first start of a test program outlasts discovery's time at
# build time: discovered when the tests run instead.
macro(nadro_host_test_setup)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endmacro()

macro(nadro_host_test_kit target)
endmacro()

macro(nadro_host_tests)
  # A file held open with no sharing, for the Windows leg's rows of locks.
  add_executable(nadro_hold tests/windows/hold.cc)
  # The built nadro.exe run end to end (under wine when cross-built).
  # Under wine, names of files beyond ASCII (the lone surrogate's neighbour,
  # pv\uFFFD.log) exist only in a UTF-8 locale, whatever the caller's.
  nadro_test_program(nadro_program_tests TIMEOUT 120 LIBS version SOURCES tests/windows/program_test.cc
                     ENVIRONMENT LC_ALL=C.UTF-8)
  target_compile_definitions(nadro_program_tests PRIVATE NADRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                         NADRO_VERSION="${PROJECT_VERSION}")
  add_dependencies(nadro_program_tests nadro)
endmacro()
