if(TARGET bh_localization)
  bh_add_bench(bench_localization ${CMAKE_CURRENT_SOURCE_DIR}/localization_bench.cpp LIBS bh_localization)
  target_include_directories(bench_localization PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
