# Unit tests: GoogleTest executables, discovered by CTest.
if(NOT LUMO_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# lumo_add_test(NAME name SOURCES ... LIBS ... [PROPERTIES ...])
# Tests of the parts that run threads of their own (the link engine, the transfer worker, the
# port search, the web client) give PROPERTIES LABELS threads; the test command runs them again
# in a ThreadSanitizer build. The tests' own sources are compiled with -O1 in the optimised
# builds: the code under test keeps its optimisation, and the test sources compile in half the time.
function(lumo_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  lumo_warnings(${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
endfunction()

