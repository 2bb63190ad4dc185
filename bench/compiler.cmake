if(TARGET bh_compiler)
  bh_add_bench(bench_compiler ${CMAKE_CURRENT_SOURCE_DIR}/compiler_bench.cpp LIBS bh_compiler)
  # Compile time against Lua 5.4 (Debian liblua5.4-dev) on the stories' twins.
  if(BH_LUA_FOUND)
    target_sources(bench_compiler PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/compiler_twin_bench.cpp)
    target_link_libraries(bench_compiler PRIVATE PkgConfig::BH_LUA)
  endif()
endif()
