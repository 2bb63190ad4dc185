# bh_add_test(<name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>])
# One test program per library; ctest runs each program once.
function(bh_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "BH_SOURCE_DIR=${CMAKE_SOURCE_DIR};BH_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# bh_add_fuzzer(<name> SOURCE <fuzz.cpp> LIBS <src folders...> [FILES <single sources...>]
#               RUNS <n> CORPUS <seed folder>)
# libFuzzer targets for the sanitizer build. That build may use g++, so the fuzzer is
# compiled by clang directly from the source folders it needs, instrumented for coverage,
# and run as a test for a fixed number of inputs with a fixed seed (deterministic, untimed).
# New inputs go to a corpus folder in the build tree; the seed folder stays untouched.
# FILES names single sources of a folder whose other files need more than the fuzzer links
# (the update checker's network code, say).
function(bh_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;RUNS;CORPUS" "LIBS;FILES" ${ARGN})
  if(NOT BH_SANITIZE)
    return()
  endif()
  find_program(BH_CLANGXX NAMES clang++ clang++-14)
  if(NOT BH_CLANGXX)
    return()
  endif()
  set(globs)
  foreach(lib IN LISTS ARG_LIBS)
    list(APPEND globs ${CMAKE_SOURCE_DIR}/src/${lib}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(APPEND sources ${ARG_FILES})
  set(fuzzer ${CMAKE_BINARY_DIR}/bin/${name})
  add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${BH_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR}/tests
            -I${CMAKE_CURRENT_SOURCE_DIR}
            -DBH_BUILD_CONFIG="fuzz" -DBH_COMPILER_NAME="Clang" -DBH_COMPILER_VERSION="fuzz"
            ${ARG_SOURCE} ${sources} -lfmt -pthread -o ${fuzzer}
    DEPENDS ${ARG_SOURCE} ${sources}
    COMMENT "Building ${name} with clang"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${fuzzer})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
           COMMAND ${fuzzer} -runs=${ARG_RUNS} -seed=1 -max_len=4096 -timeout=10 ${work} ${ARG_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
