# SPDX-License-Identifier: MIT
# Profile-guided optimization (GCC): the program is built once more with
# instrumentation in pgo/build, run on logs that build generates (mostly
# realistic ones, some of short and of long lines, and one of NULs), and its
# profile then guides the optimization of the program built here. The
# bulletins are the same; CI compares them with the plain build's.
#
# AUTO, the default, is the build users get: guided where it can be (GCC, a
# native Release build, no sanitizer), a plain build anywhere else.
set(NADRO_PGO AUTO CACHE STRING
    "Optimize with the profile of a training run on generated logs: ON, OFF, or AUTO (a native GCC Release build)")
set_property(CACHE NADRO_PGO PROPERTY STRINGS AUTO ON OFF)
set(nadro_pgo_possible FALSE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING AND NOT NADRO_SANITIZE AND NOT NADRO_FUZZ
   AND NOT NADRO_PGO_PROFILE_OUT)
  set(nadro_pgo_possible TRUE)
endif()
if(NADRO_PGO STREQUAL "AUTO")
  set(nadro_pgo_wanted FALSE)
  if(nadro_pgo_possible AND CMAKE_BUILD_TYPE STREQUAL "Release")
    set(nadro_pgo_wanted TRUE)
  endif()
elseif(NADRO_PGO)
  set(nadro_pgo_wanted TRUE)
  if(NOT nadro_pgo_possible)
    message(FATAL_ERROR "NADRO_PGO needs GCC, a native build, and no sanitizer")
  endif()
else()
  set(nadro_pgo_wanted FALSE)
endif()
if(nadro_pgo_wanted)
  message(STATUS "profile-guided build (NADRO_PGO=${NADRO_PGO}): a training run on generated logs comes first")
  set(pgo ${CMAKE_BINARY_DIR}/pgo)
  include(ProcessorCount)
  ProcessorCount(NADRO_PGO_JOBS)
  if(NADRO_PGO_JOBS EQUAL 0)
    set(NADRO_PGO_JOBS 1)
  endif()
  file(GLOB_RECURSE NADRO_PGO_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cc ${CMAKE_SOURCE_DIR}/src/*.h
       ${CMAKE_SOURCE_DIR}/src/*.inc)
  list(APPEND NADRO_PGO_INPUTS ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/cmake/pgo-train.sh
       ${CMAKE_SOURCE_DIR}/bench/log_maker.cc ${CMAKE_SOURCE_DIR}/bench/make_log.cc)
  add_custom_command(OUTPUT ${pgo}/trained
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pgo}/profile
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${pgo}/build -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -DBUILD_TESTING=OFF
            -DNADRO_PORTABLE=${NADRO_PORTABLE} -DNADRO_PGO=OFF
            -DNADRO_PGO_PROFILE_OUT=${pgo}/profile
    COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS= ${CMAKE_COMMAND} --build ${pgo}/build --target nadro make_log
            --parallel ${NADRO_PGO_JOBS}
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/pgo-train.sh ${pgo}/build ${pgo}/run
    COMMAND ${CMAKE_COMMAND} -E touch ${pgo}/trained
    DEPENDS ${NADRO_PGO_INPUTS}
    COMMENT "Training run for profile-guided optimization"
    VERBATIM)
  add_custom_target(nadro_pgo_training DEPENDS ${pgo}/trained)
  foreach(target nadro_core nadro_host nadro_driver nadro)
    add_dependencies(${target} nadro_pgo_training)
    # A function the training did not run keeps its usual optimization.
    target_compile_options(${target} PRIVATE -fprofile-use=${pgo}/profile -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                           -fprofile-partial-training -Wno-missing-profile)
    get_target_property(sources ${target} SOURCES)
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${pgo}/trained)
  endforeach()
endif()
