# Helpers shared by every module's CMakeLists.txt.

# What each module needs built before it; a subset in LKS_MODULES brings its needs along.
set(LKS_DEPS_platform)
set(LKS_DEPS_text platform)
set(LKS_DEPS_store text platform)
set(LKS_DEPS_net text platform)
set(LKS_DEPS_storesim text)
set(LKS_DEPS_kit text platform res)  # res: the gallery and the kit tests show the programs' pictures
set(LKS_DEPS_res kit)
set(LKS_DEPS_pdf text platform)
set(LKS_DEPS_epub text platform res kit)
set(LKS_DEPS_viewer store text platform net res kit storesim)
set(LKS_DEPS_library viewer)
set(LKS_DEPS_reader store text platform net res kit pdf epub storesim viewer)
set(LKS_DEPS_uninstall store text platform net storesim)

function(lks_expand_modules out)
  set(result ${LKS_MODULES})
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(m ${result})
      foreach(d ${LKS_DEPS_${m}})
        if(NOT d IN_LIST result)
          list(APPEND result ${d})
          set(changed TRUE)
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(lks_module_enabled name out)
  if(LKS_MODULES STREQUAL "all" OR name IN_LIST LKS_MODULES_EXPANDED)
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
# (made by lks_testmain before the first test runs); <name>.whole runs them all in one.
function(lks_add_gtest name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lks_testmain ${T_LIBS})
  lks_warnings(${name})
  # CTest's ENVIRONMENT property keeps only its first variable in this CMake: use a launcher.
  set(launcher /usr/bin/env QT_QPA_PLATFORM=offscreen LKS_TEST_PROCESS=1
      LKS_BIN_DIR=${CMAKE_BINARY_DIR}/bin LKS_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${LKS_SANITIZER_ENV})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  # The whole program in one process too: no test may leave state behind for the next.
  add_test(NAME ${name}.whole COMMAND ${name})
  set_tests_properties(${name}.whole PROPERTIES LABELS "${T_LABEL};whole" TIMEOUT 900)
endfunction()


# lks_add_artwork(<target> <name> <list sources...>): a generator (the shared main with the list of
# pictures in the sources) paints the pictures at build time; rcc compiles them into <target>.
# The library is linked whole, so its pictures register themselves in every program and test
# that links it: nothing has to call anything before a picture is loaded.
function(lks_add_artwork target name)
  # INSTALL_FILES: what the list paints into the install folder (build/bin), besides resources.
  cmake_parse_arguments(ART "" "" "INSTALL_FILES" ${ARGN})
  set(gen ${target}_gen)
  add_executable(${gen} ${CMAKE_SOURCE_DIR}/common/controls/res/ArtworkGen.cpp ${ART_UNPARSED_ARGUMENTS})
  target_link_libraries(${gen} PRIVATE lks_art_paint Qt6::Gui)
  lks_warnings(${gen})
  set_target_properties(${gen} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  set(art_dir ${CMAKE_CURRENT_BINARY_DIR}/artwork)
  set(art_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_lks_${name}_artwork.cpp)
  add_custom_command(
    OUTPUT ${art_cpp} ${ART_INSTALL_FILES}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${LKS_SANITIZER_ENV} $<TARGET_FILE:${gen}> ${art_dir} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND $<TARGET_FILE:Qt6::rcc> --name lks_${name}_artwork --no-compress -o ${art_cpp} ${art_dir}/artwork.qrc
    DEPENDS ${gen}
    COMMENT "Painting the ${name} artwork"
    VERBATIM)
  add_library(${target}_pictures STATIC ${art_cpp})
  set_source_files_properties(${art_cpp} PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON SKIP_AUTORCC ON)
  target_link_libraries(${target}_pictures PRIVATE Qt6::Core)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_pictures>" Qt6::Core)
endfunction()
