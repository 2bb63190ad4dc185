if(TARGET bh_ui)
  bh_add_bench(bench_ui ${CMAKE_CURRENT_SOURCE_DIR}/ui_bench.cpp LIBS bh_ui bh_assets)
  # The interface draws on the tests' recording device, without a GPU.
  target_include_directories(bench_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
