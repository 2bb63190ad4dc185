if(TARGET bh_vm)
  bh_add_bench(bench_vm ${CMAKE_CURRENT_SOURCE_DIR}/vm_bench.cpp LIBS bh_vm)
endif()
# Interpreter throughput against Lua 5.4 (Debian liblua5.4-dev) on equivalent programs.
if(TARGET bench_vm AND TARGET bh_compiler)
  if(BH_LUA_FOUND)
    target_sources(bench_vm PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vm_interpreter_bench.cpp)
    target_link_libraries(bench_vm PRIVATE bh_compiler PkgConfig::BH_LUA)
  endif()
endif()
# What rewind snapshots cost a play (no Lua twin).
if(TARGET bh_vm AND TARGET bh_compiler)
  bh_add_bench(bench_vm_snapshots ${CMAKE_CURRENT_SOURCE_DIR}/vm_snapshot_bench.cpp LIBS bh_vm bh_compiler)
endif()
