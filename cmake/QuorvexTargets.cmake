# Helpers shared by every folder.

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion -Wno-sign-conversion
    -Wimplicit-fallthrough)

function(qv_warnings target)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qv_library(<name> DEPS <libs...>)
# One static library per source folder, made of every .cpp in it. Headers are included
# as "folder/file.h" from src/.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qv_warnings(${name})
endfunction()

# qv_test(<name> SOURCES <files...> DEPS <libs...>)
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_PROGRAM_DIR})
  add_dependencies(${name} qv_data)
  qv_warnings(${name})
  # Parametrised suites name their cases; NO_PRETTY_VALUES keeps those names as the CTest
  # names instead of appending the printed parameter.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${QV_PROGRAM_DIR} DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QV_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
