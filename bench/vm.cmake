if(TARGET bh_vm)
  bh_add_bench(bench_vm ${CMAKE_CURRENT_SOURCE_DIR}/vm_bench.cpp LIBS bh_vm)
endif()
