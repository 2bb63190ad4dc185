if(TARGET bh_editor)
  bh_add_bench(bench_editor ${CMAKE_CURRENT_SOURCE_DIR}/editor_bench.cpp
               LIBS bh_editor)
endif()
