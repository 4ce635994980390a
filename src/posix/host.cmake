# SPDX-License-Identifier: MIT
# The POSIX host's build: its sources, its tests, the test kit's part for it,
# the manual page it gets, and what it adds at each step of the build
# (included once by CMakeLists.txt, which calls the macros below).
set(NADRO_HOST_SOURCES
  src/posix/error_numbers.cc
  src/posix/files.cc
  src/posix/bulletin_file.cc
  src/posix/bulletin_in_place.cc
  src/posix/find_path.cc
  src/posix/walk.cc
  src/posix/log_source.cc
  src/posix/entry.cc
  src/posix/terminal.cc
  src/posix/presenter.cc
  src/posix/signals.cc
  src/posix/system_linux.cc)  # what the system gives beyond POSIX (posix/system.h)
set(NADRO_HOST_TESTS
  src/posix/error_numbers_test.cc
  src/posix/find_path_test.cc
  src/posix/files_test.cc
  src/posix/presenter_test.cc
  src/posix/terminal_test.cc
  src/posix/log_source_test.cc
  src/posix/signals_test.cc)
set(NADRO_KIT_HOST_SOURCES tests/kit/processes.cc tests/kit/pty.cc)  # other processes, users and terminals
set(NADRO_MANUAL_HOST unix)
# The tools that read the log as this host does, and so include its headers.
set(NADRO_HOST_OWN_TOOLS bench fuzz)

# The usual hardening of a distribution's binaries: checked string and memory
# functions where the optimizer can see sizes, and relocations bound at start.
macro(nadro_host_build_options)
  if(NOT NADRO_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro,-z,now)
  endif()
endmacro()

# The C++ runtime linked in: a run under a tight address-space limit (ulimit
# -v) then starts and reports that it is out of memory, where loading the
# shared runtime would already fail.
macro(nadro_host_program target)
  if(NOT NADRO_SANITIZE AND NOT NADRO_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endmacro()

macro(nadro_host_install)
  install(TARGETS nadro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/nadro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endmacro()

# The systemd units and the Debian package.
macro(nadro_host_package)
  include(cmake/packaging.cmake)
endmacro()

# The benchmarks' programs.
macro(nadro_host_tools)
  add_executable(floor bench/floor.c)
  add_executable(scan_bench bench/scan_bench.cc)
  target_link_libraries(scan_bench PRIVATE nadro_driver nadro_log_maker util)
endmacro()

macro(nadro_host_test_setup)
endmacro()

macro(nadro_host_test_kit target)
  target_link_libraries(${target} PUBLIC util)  # forkpty
endmacro()

# The tests of processes, users, terminals and file systems.
macro(nadro_host_tests)

# Tests that run the built binary: they know where it and the sources are,
# and each has a timeout, so that a hang costs seconds.
function(nadro_binary_tests name source timeout)
  nadro_test_program(${name} TIMEOUT ${timeout} SOURCES ${source})
  target_compile_definitions(${name} PRIVATE
    NADRO_BINARY="$<TARGET_FILE:nadro>"
    NADRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NADRO_VERSION="${PROJECT_VERSION}")
  add_dependencies(${name} nadro)
endfunction()

nadro_binary_tests(nadro_e2e_tests tests/e2e_test.cc 60)
nadro_binary_tests(nadro_bad_input_tests tests/bad_input_test.cc 120)
# A file system that fails reads, cuts, fsyncs and closes on demand, for the
# bad-input tests of a failing disk (FUSE; libfuse3-dev). Without it they skip.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
  pkg_check_modules(FUSE3 IMPORTED_TARGET fuse3)
endif()
if(FUSE3_FOUND)
  add_executable(faultfs tests/faultfs.c)
  target_link_libraries(faultfs PRIVATE PkgConfig::FUSE3)
  target_compile_options(faultfs PRIVATE -Wno-missing-field-initializers -Wno-conversion -Wno-pedantic)
  add_dependencies(nadro_bad_input_tests faultfs)
  target_compile_definitions(nadro_bad_input_tests PRIVATE NADRO_FAULTFS="$<TARGET_FILE:faultfs>")
elseif(NOT CMAKE_CROSSCOMPILING)
  message(STATUS "libfuse3 not found (pkg-config, libfuse3-dev): the tests of a failing disk will show as Skipped")
endif()

# Loaded before the C library, it interrupts every other look-up of a name
# (EINTR), as FUSE and NFS mounts may: for the bad-input test of look-ups that
# must be repeated. Not where the sanitizers' runtime must come first, nor
# under an emulator.
if(NOT NADRO_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_library(interrupting MODULE tests/interrupting.c)
  target_link_libraries(interrupting PRIVATE ${CMAKE_DL_LIBS})
  target_compile_options(interrupting PRIVATE -Wno-pedantic)  # dlsym's object pointer as a function's
  add_dependencies(nadro_bad_input_tests interrupting)
  target_compile_definitions(nadro_bad_input_tests PRIVATE NADRO_INTERRUPTING="$<TARGET_FILE:interrupting>")
  # Makes the moments a race would hit happen every time: a second name made
  # as the log is opened, a signal during the bulletin's write.
  add_library(moments MODULE tests/moments.c)
  target_link_libraries(moments PRIVATE ${CMAKE_DL_LIBS})
  target_compile_options(moments PRIVATE -Wno-pedantic)  # dlsym's object pointer as a function's
  add_dependencies(nadro_bad_input_tests moments)
  target_compile_definitions(nadro_bad_input_tests PRIVATE NADRO_MOMENTS="$<TARGET_FILE:moments>")
endif()

# Every positive single's short form against an exact decimal expansion; CI runs it.
find_package(Threads REQUIRED)

add_executable(numform_check tests/numform_check.cc)
target_link_libraries(numform_check PRIVATE nadro_core Threads::Threads)

nadro_binary_tests(nadro_terminal_tests tests/terminal_test.cc 60)
nadro_binary_tests(nadro_pseudo_terminal_tests tests/pseudo_terminal_test.cc 60)

# With no controlling terminal nothing is shown and the three pauses end at
# once: the whole run must end well within the three seconds they would take.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/no-terminal-run)
add_test(NAME NoTerminal.RunEndsAtOnce
         COMMAND setsid -w $<TARGET_FILE:nadro> ${CMAKE_SOURCE_DIR}/examples/pv.log
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/no-terminal-run)
set_tests_properties(NoTerminal.RunEndsAtOnce PROPERTIES TIMEOUT 2)

add_test(NAME Pictures.ScanningScreenIsCurrent
         COMMAND sh -c "\"$0\" \"$@\" | cmp - \"${CMAKE_SOURCE_DIR}/doc/scanning-screen.svg\""
                 $<TARGET_FILE:screen_picture> ${NADRO_SCANNING_PICTURE_ARGS})
add_test(NAME Pictures.BulletinIsCurrent
         COMMAND sh -c "\"$0\" \"$@\" | cmp - \"${CMAKE_SOURCE_DIR}/doc/bulletin.svg\""
                 $<TARGET_FILE:screen_picture> ${NADRO_BULLETIN_PICTURE_ARGS})
set_tests_properties(Pictures.ScanningScreenIsCurrent Pictures.BulletinIsCurrent PROPERTIES TIMEOUT 10)

# Every example of the README and of the manual page that shows a command
# with what it prints or returns, run and compared (tests/doc_examples.py).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME Documents.ExamplesRunAsShown
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/doc_examples.py --nadro $<TARGET_FILE:nadro>
                   ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/nadro.1)
  set_tests_properties(Documents.ExamplesRunAsShown PROPERTIES TIMEOUT 120)
  # Every system call of a run failed once (strace), each run judged: the
  # program's own calls only, so not where the sanitizers' runtime makes its
  # own (and dies of an injected failure), nor under an emulator.
  if(NOT NADRO_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME SystemCalls.EachFailedOnceEndsTruly
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/syscall_sweep.py ${CMAKE_BINARY_DIR})
    set_tests_properties(SystemCalls.EachFailedOnceEndsTruly PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
else()
  message(STATUS "python3 not found: the documents' examples will not be run as tests")
endif()
endmacro()
