if(TARGET bh_app)
  bh_add_bench(bench_ui ${CMAKE_CURRENT_SOURCE_DIR}/ui_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui_frame_bench.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/ui_panels_bench.cpp
               LIBS bh_app bh_assets)
  # The interface draws on the tests' recording device, without a GPU.
  target_include_directories(bench_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
