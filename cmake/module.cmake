# Test files are compiled at -O1 whatever the build type: a test file is
# mostly assertions, on which -O3 spends about 40 % more compile time than
# -O1 for nothing the suite needs. The libraries they test keep the build
# type's level, so the suite still runs the code the programs run.
set(TARNHOLLOW_TEST_OPTIMIZATION -O1)

# Every test program reuses one precompiled header of GoogleTest and the
# standard headers most tests include: otherwise each test file parses them
# again, which is a large share of a clean build.
function(tarnhollow_test_pch)
  add_library(tarnhollow_test_pch STATIC "${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp")
  target_link_libraries(tarnhollow_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(tarnhollow_test_pch PRIVATE ${TARNHOLLOW_TEST_OPTIMIZATION})
  target_precompile_headers(tarnhollow_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cmath> <cstdint> <functional> <map> <memory> <optional> <set> <span> <string> <string_view>
    <vector>)
endfunction()

# One static library per source folder: every *.cpp that is not a test.
# Tests beside the code (*_test.cpp) form one GoogleTest program per folder.
#   tarnhollow_module(NAME corvale_land_value GROUP corvale DEPS corvale_world platform)
# GROUP collects the module into an aggregate target (see tarnhollow_group).
function(tarnhollow_module)
  cmake_parse_arguments(M "" "NAME;GROUP" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(_src)
  set(_tests)
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests "${f}")
    else()
      list(APPEND _src "${f}")
    endif()
  endforeach()
  if(_src)
    add_library(${M_NAME} STATIC ${_src})
    target_include_directories(${M_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
  endif()
  if(M_GROUP)
    set_property(GLOBAL APPEND PROPERTY TARNHOLLOW_GROUP_${M_GROUP} ${M_NAME})
  endif()
  if(_tests)
    add_executable(${M_NAME}_test ${_tests})
    target_link_libraries(${M_NAME}_test PRIVATE ${M_NAME} ${M_TEST_DEPS} tarnhollow_testing GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${M_NAME}_test PRIVATE ${TARNHOLLOW_TEST_OPTIMIZATION})
    target_precompile_headers(${M_NAME}_test REUSE_FROM tarnhollow_test_pch)
    gtest_discover_tests(${M_NAME}_test DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      PROPERTIES ENVIRONMENT "TARNHOLLOW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# Every subfolder that has a CMakeLists.txt.
function(tarnhollow_add_subfolders)
  file(GLOB _children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _children)
  foreach(c IN LISTS _children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${c}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${c}/CMakeLists.txt")
      add_subdirectory(${c})
    endif()
  endforeach()
endfunction()

# An INTERFACE target linking every module of a group.
function(tarnhollow_group name)
  get_property(_mods GLOBAL PROPERTY TARNHOLLOW_GROUP_${name})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${_mods})
endfunction()
