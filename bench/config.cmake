if(TARGET bh_config)
  bh_add_bench(bench_config ${CMAKE_CURRENT_SOURCE_DIR}/config_bench.cpp LIBS bh_config)
endif()
