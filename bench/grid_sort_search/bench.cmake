# grid_sort_search: the grid's client sort and find filter on 5,000,000 rows
# beside a bare stable sort and memmem, the UI thread while they run, and
# key press to painted frame on 1,000,000 rows; resident memory after sorts.
tavix_bench(grid_sort_search SOURCES ${BENCH_DIR}/grid_sort_search_bench.cpp
  LIBS tavix_app_grid tavix_core_perf fmt::fmt Qt6::Gui)
target_compile_definitions(bench_grid_sort_search PRIVATE QT_NO_EMIT)
