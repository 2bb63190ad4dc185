if(TARGET bh_io)
  bh_add_bench(bench_io ${CMAKE_CURRENT_SOURCE_DIR}/io_bench.cpp LIBS bh_io)
endif()
