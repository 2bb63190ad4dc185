if(TARGET bh_render)
  bh_add_bench(bench_render ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp LIBS bh_render bh_assets)
  # The benchmark drives the renderer on the tests' recording device, without a GPU.
  target_include_directories(bench_render PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
