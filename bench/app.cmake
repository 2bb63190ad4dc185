if(TARGET bh_app)
  find_package(SDL2 REQUIRED)
  find_package(X11 REQUIRED)
  bh_add_bench(bench_app ${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app_commands_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_key_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/display_keys.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_pointer_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_save_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_stall_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app_tick_bench.cpp
    LIBS bh_app SDL2::SDL2 X11::X11 ${CMAKE_DL_LIBS})
  # The benchmark starts the program and shares the end-to-end tests' child-process helper;
  # its bare GL windows for comparison come from the platform layer, one of them as a
  # program of its own so that its start-up is timed like the program's. The writer's
  # session runs on a copy of the sample project in the source tree. The key benchmark
  # presses keys through the X display (display_keys.cpp, with Xlib and XTest), and falls
  # back to the platform's queue without one, so this program sees SDL's headers.
  target_include_directories(bench_app PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Xlib's macros (Status, Bool) would leak from the display's file into the next of a batch.
  set_target_properties(bench_app PROPERTIES UNITY_BUILD OFF)
  target_compile_definitions(bench_app PRIVATE BH_SAMPLE_PROJECT="${CMAKE_SOURCE_DIR}/examples/gull-rock"
    BH_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  add_executable(bench_bare_window ${CMAKE_CURRENT_SOURCE_DIR}/bare_window_main.cpp)
  target_link_libraries(bench_bare_window PRIVATE bh_platform)
  add_dependencies(bench_app brackenhall brackenhall_scripted bench_bare_window)
endif()
