# Helpers shared by every module's CMakeLists.txt.

function(lks_module_enabled name out)
  if(LKS_MODULES STREQUAL "all" OR name IN_LIST LKS_MODULES)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

macro(lks_module name dir)
  lks_module_enabled(${name} _lks_on)
  if(_lks_on AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

macro(lks_test_module name dir)
  lks_module_enabled(${name} _lks_on)
  if(_lks_on AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

macro(lks_bench_dir dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# Common warnings for our own targets.
function(lks_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# lks_add_gtest(<name> LABEL <module> SOURCES <files...> LIBS <targets...> [TIMEOUT s])
# Every test case runs in its own process, offscreen, with its own temporary system root
# (made by lks_testmain before the first test runs).
function(lks_add_gtest name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lks_testmain ${T_LIBS})
  lks_warnings(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    # CTest's ENVIRONMENT property keeps only its first variable in this CMake: use a launcher.
    CROSSCOMPILING_EMULATOR "/usr/bin/env;QT_QPA_PLATFORM=offscreen;LKS_TEST_PROCESS=1;LKS_BIN_DIR=${CMAKE_BINARY_DIR}/bin;LKS_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()
