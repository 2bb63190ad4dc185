if(TARGET bh_compiler)
  bh_add_bench(bench_compiler ${CMAKE_CURRENT_SOURCE_DIR}/compiler_bench.cpp LIBS bh_compiler)
endif()
