# Common compile settings for every quentar target.
function(quentar_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# One static library per room, built from every .cpp in it. Extra arguments
# are the libraries it links: only those of the rooms below it in
# tools/layers.txt (or of its own layer), so the libraries form a chain
# that the linker resolves in one pass.
function(quentar_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A folder whose subsystem has no code yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE fmt::fmt Threads::Threads ${ARGN})
  else()
    add_library(${name} STATIC ${sources})
    quentar_settings(${name})
    target_link_libraries(${name} PUBLIC fmt::fmt Threads::Threads ${ARGN})
  endif()
endfunction()

# A library built by nvcc (the CUDA back end of the device API, the device
# builds of the kernels): device arithmetic without contracted multiply-adds,
# as the host code is built (-ffp-contract=off), so both back ends do the
# same operations; the assembler's resource report of every kernel is kept
# beside each object (scripts/cuda_compile.sh) for the launch-resource check.
# The architectures come from CMAKE_CUDA_ARCHITECTURES (75 unless set).
function(quentar_cuda_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:--fmad=false -Xcompiler=-Wall --resource-usage>)
  set_target_properties(${name} PROPERTIES CUDA_STANDARD 17 CUDA_STANDARD_REQUIRED ON POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(${name} PUBLIC CUDA::cudart_static Threads::Threads)
endfunction()

# Links the solver into a program: the top library (the time loop), which
# brings every library below it in layer order, each after the libraries
# that call it. The optional second argument is the back end of the device
# API (quentar_gpu_host unless named); the libraries that call the device
# API link it through quentar_gpu_backend, so it comes after them.
function(quentar_link_core target)
  if(ARGC GREATER 1)
    set_property(TARGET ${target} PROPERTY QUENTAR_GPU_BACKEND ${ARGV1})
  endif()
  target_link_libraries(${target} PRIVATE quentar_run)
endfunction()

# The GoogleTest and standard headers that nearly every test file includes,
# compiled once for all test programs: parsing them took a good part of the
# compile time of each test file. A small object library of its own builds
# them (so no test program depends on the objects of another), the test
# programs reuse its header (their flags are the same). Configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without.
function(quentar_test_flags target)
  quentar_settings(${target})
  # -O1 with line tables: a test program's own code is assertions and small
  # models (the solver code it calls is in the libraries, built -O2), and the
  # optimiser and the full debug information of the assertion macros took
  # half of its compile time. Line tables are enough for a backtrace.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  # OpenMP on in every test program: the precompiled header is valid only
  # where _OPENMP is defined as it was when it was built, and most rooms'
  # libraries bring OpenMP anyway.
  target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
  if(QUENTAR_TEST_LAUNCHER)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${QUENTAR_TEST_LAUNCHER})
  endif()
endfunction()

function(quentar_test_headers target)
  if(NOT TARGET quentar_test_headers)
    set(file ${PROJECT_BINARY_DIR}/tests/quentar_test_headers.cpp)
    file(GENERATE OUTPUT ${file} CONTENT "// Written by the build: owner of the test programs' precompiled header.\n")
    add_library(quentar_test_headers OBJECT ${file})
    quentar_test_flags(quentar_test_headers)
    target_link_libraries(quentar_test_headers PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(quentar_test_headers PRIVATE
      <gtest/gtest.h> <gmock/gmock.h>
      <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <fstream>
      <functional> <map> <sstream> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM quentar_test_headers)
endfunction()

# Paths of the build that a test or benchmark program reads at run time
# (arguments: pairs of a macro name and its value, generator expressions
# allowed). Each value becomes the constant quentar_build::<name without
# QUENTAR_, in lower case>, defined in a source file written for the program
# and declared in tests/support/build_paths.h; the macro names the constant.
# So the compile commands of the program's own sources carry no path of the
# checkout, and a compiler cache serves a clone in another folder (only the
# small written file is compiled again).
function(quentar_build_paths target)
  set(pairs ${ARGN})
  set(content "// Written by the build: where the files of this build are.\n#include \"tests/support/build_paths.h\"\n\nnamespace quentar_build {\n")
  while(pairs)
    list(POP_FRONT pairs macro value)
    string(REGEX REPLACE "^QUENTAR_" "" constant ${macro})
    string(TOLOWER ${constant} constant)
    target_compile_definitions(${target} PRIVATE ${macro}=quentar_build::${constant})
    string(APPEND content "const char* const ${constant} = \"${value}\";\n")
  endwhile()
  string(APPEND content "}  // namespace quentar_build\n")
  get_property(count TARGET ${target} PROPERTY QUENTAR_BUILD_PATH_FILES)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY QUENTAR_BUILD_PATH_FILES ${count})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths_${count}.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  target_sources(${target} PRIVATE ${file})
  set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                              SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# One GoogleTest executable per test folder, built from every .cpp in it.
# The arguments after the folder are the libraries it links: the library of
# the room it tests (which brings the rooms below it), so a room and its
# tests build alone. RUNS_SOLVER: its tests also run the solver as a
# program (tests/support/quentar_run.h), which is then built first.
function(quentar_test_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUNS_SOLVER" "" "")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(name test_${folder})
  add_executable(${name} ${sources})
  quentar_test_flags(${name})
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  quentar_test_headers(${name})
  quentar_build_paths(${name} QUENTAR_SOURCE_DIR "${PROJECT_SOURCE_DIR}" QUENTAR_BINARY "$<TARGET_FILE:quentar>")
  if(arg_RUNS_SOLVER)
    add_dependencies(${name} quentar)
  endif()
  # A test that hangs fails after the timeout instead of stopping the suite.
  # Each test carries its folder as a label (ctest -L input runs the tests of
  # tests/input).
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 900 LABELS ${folder})
endfunction()

# A unity group of a target (cmake/unity_groups.cmake, made by
# scripts/unity_groups.py): its sources are compiled together as one unit,
# which parses their common headers once. Sources of no group compile alone.
function(quentar_unity_group target group)
  if(NOT QUENTAR_UNITY_BUILD OR NOT TARGET ${target})
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${group})
endfunction()
