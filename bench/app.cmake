if(TARGET bh_app)
  bh_add_bench(bench_app ${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app_commands_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_pointer_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_tick_bench.cpp
    LIBS bh_app)
  # The benchmark starts the program and shares the end-to-end tests' child-process helper;
  # its bare GL window for comparison comes from the platform layer. The session it plays
  # runs on a copy of the sample project in the source tree.
  target_include_directories(bench_app PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(bench_app PRIVATE BH_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  add_dependencies(bench_app brackenhall brackenhall_scripted)
endif()
