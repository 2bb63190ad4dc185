# bh_add_test(<name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>])
# One test program per library; ctest runs each program once.
function(bh_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The platform's tests include X11 through SDL, whose macros would leak into the next
  # file of a batch, as in the platform library itself.
  if(name STREQUAL "platform_tests")
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "BH_SOURCE_DIR=${CMAKE_SOURCE_DIR};BH_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# bh_add_fuzzer(<name> SOURCE <fuzz.cpp> LIBS <libraries...> RUNS <n> CORPUS <seed folder>)
# libFuzzer targets of the sanitizer build when clang compiles it: that build instruments
# every library for libFuzzer's coverage (see BH_FUZZ), so a fuzzer is its entry point
# linked against the libraries the tests use, and no source is compiled twice. Each runs
# as a test for a fixed number of inputs with a fixed seed (deterministic, untimed). New
# inputs go to a corpus folder in the build tree; the seed folder stays untouched.
function(bh_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE;RUNS;CORPUS" "LIBS" ${ARGN})
  if(NOT BH_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
           COMMAND ${name} -runs=${ARG_RUNS} -seed=1 -max_len=4096 -timeout=10 ${work} ${ARG_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
