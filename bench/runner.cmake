if(TARGET bh_runner)
  bh_add_bench(bench_runner ${CMAKE_CURRENT_SOURCE_DIR}/runner_bench.cpp LIBS bh_runner)
  # Story files go to a fresh temporary folder (the tests' helper).
  target_include_directories(bench_runner PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
