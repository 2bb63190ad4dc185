if(TARGET bh_lang)
  bh_add_bench(bench_lang ${CMAKE_CURRENT_SOURCE_DIR}/lang_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/anchor_tokenizer.cpp LIBS bh_lang)
endif()
