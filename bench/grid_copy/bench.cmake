# grid_copy: copying 1,000,000 x 10 out of a grid (select-all TSV, Copy As
# CSV, Copy all as a text table) beside a bare concatenation of the same
# cell bytes, and the selection summary over 3,000,000 numeric cells.
tavix_bench(grid_copy SOURCES ${BENCH_DIR}/grid_copy_bench.cpp LIBS tavix_app_query_model fmt::fmt)
target_compile_definitions(bench_grid_copy PRIVATE QT_NO_EMIT)
