if(TARGET bh_app)
  bh_add_bench(bench_app ${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app_commands_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_pointer_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_tick_bench.cpp
    LIBS bh_app)
  # The benchmark starts the program and shares the end-to-end tests' child-process helper;
  # its bare GL window for comparison comes from the platform layer.
  target_include_directories(bench_app PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(bench_app brackenhall)
endif()
