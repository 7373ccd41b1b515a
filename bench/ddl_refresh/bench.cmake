# ddl_refresh: the work of one keystroke in the table designer (validation
# and ALTER text after a one-column edit) on tables of 10 to 4,096 columns,
# against the 16.7 ms of one frame at 60 Hz.
tavix_bench(ddl_refresh SOURCES ${BENCH_DIR}/ddl_refresh_bench.cpp LIBS tavix_core_ddl_mysql)
