if(TARGET bh_lang)
  bh_add_bench(bench_lang ${CMAKE_CURRENT_SOURCE_DIR}/lang_bench.cpp LIBS bh_lang)
endif()
