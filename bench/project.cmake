if(TARGET bh_project)
  bh_add_bench(bench_project ${CMAKE_CURRENT_SOURCE_DIR}/project_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/project_sidebar_bench.cpp LIBS bh_project)
endif()
