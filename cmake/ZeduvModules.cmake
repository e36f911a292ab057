# Helpers shared by every module's CMakeLists.txt.

# zeduv_module(<target> [DEPS ...]): a static library from every .cpp in the folder.
function(zeduv_module target)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${empty}" "// module without sources yet\n")
    set(srcs "${empty}")
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_definitions(${target} PUBLIC ZEDUV_VERSION="${ZEDUV_VERSION}")
  if(M_DEPS)
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  endif()
endfunction()

# zeduv_tests(<target> DEPS ...): one GoogleTest binary from every .cpp in the folder.
# Tests find shared data through ZEDUV_SHARED_DATA and the source tree through ZEDUV_SOURCE_DIR.
function(zeduv_tests target)
  cmake_parse_arguments(T "" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    ZEDUV_SHARED_DATA="${ZEDUV_SHARED_DATA}"
    ZEDUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZEDUV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ZEDUV_SETUP_CACHE="${ZEDUV_SETUP_CACHE}"
    ZEDUV_BUNDLE_DIR="${CMAKE_BINARY_DIR}/Zeduv/Davov_Oziro.bundle")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${target}_TESTS
    PROPERTIES TIMEOUT 600)
  # Test discovery hands a property's list on as separate words, so the environment (a list)
  # is set on the discovered tests by a script of ours that runs after discovery's.
  set(test_env "QT_QPA_PLATFORM=offscreen" ${T_ENV})
  set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${env_script}"
    "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${test_env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
endfunction()
