# schedules: what the backup view runs on the UI thread: loading a full run
# history and the next-run and missed columns of 100 hourly schedules,
# each against the 16 ms frame.
tavix_bench(schedules SOURCES ${BENCH_DIR}/schedules_bench.cpp
  LIBS tavix_core_backup_history tavix_core_backup_schedule fmt::fmt)
