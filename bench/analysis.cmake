if(TARGET bh_analysis)
  bh_add_bench(bench_analysis ${CMAKE_CURRENT_SOURCE_DIR}/analysis_bench.cpp LIBS bh_analysis)
endif()
