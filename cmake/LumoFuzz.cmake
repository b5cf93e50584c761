# Fuzz targets. In the ordinary build each target is a replay program that feeds its corpus to
# LLVMFuzzerTestOneInput and runs as a test. In the address build (LumoSanitize.cmake) it is a
# libFuzzer program, listed in a fuzzers-<name>.txt file for scripts/fuzz.sh, whose replay of the
# corpus runs as a test unless the build makes fuzz targets alone.
if(LUMO_LIBFUZZER)
  add_custom_target(fuzzers)
endif()

# lumo_add_fuzzer(NAME name SOURCES ... LIBS ... CORPUS dir [OPTIONS -flag=value ...])
# OPTIONS are libFuzzer flags of this target, given after those of scripts/fuzz.sh: a larger
# -max_len for a reader of long inputs, a tighter -malloc_limit_mb where the input bounds what
# the reader may allocate.
function(lumo_add_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;CORPUS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(LUMO_LIBFUZZER)
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    lumo_warnings(${ARG_NAME})
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
    add_dependencies(fuzzers ${ARG_NAME})
    list(JOIN ARG_OPTIONS " " options)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers-${ARG_NAME}.txt
         CONTENT "$<TARGET_FILE:${ARG_NAME}> ${ARG_CORPUS} ${options}\n")
    if(NOT LUMO_FUZZ)
      add_test(NAME ${ARG_NAME}.replay COMMAND ${ARG_NAME} -runs=0 ${ARG_OPTIONS} ${ARG_CORPUS})
    endif()
  else()
    add_executable(${ARG_NAME} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/testing/FuzzReplayMain.cpp)
    lumo_warnings(${ARG_NAME})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
    add_test(NAME ${ARG_NAME}.replay COMMAND ${ARG_NAME} ${ARG_CORPUS})
  endif()
endfunction()
