# backup_frame: one 150 ms tick of the backup tab (its refresh loop, the
# frame and the shown body, the file checks included) on the Restore tab
# with six recent dumps, History with 500 records and Schedules with 200
# schedules of which 20 are marked running, beside the 16 ms frame.
if(TARGET tavix_app_backup)
  tavix_bench(backup_frame SOURCES ${BENCH_DIR}/backup_frame_bench.cpp LIBS tavix_app_backup fmt::fmt)
  target_compile_definitions(bench_backup_frame PRIVATE QT_NO_EMIT)
endif()
