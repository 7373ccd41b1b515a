# backup/history: the backup run history file and the runs alive in this process.
tavix_core_module(backup/history
  SOURCES
    ${TAVIX_MODULE_DIR}/run_record.cpp
    ${TAVIX_MODULE_DIR}/history.cpp
  DEPS lib json config saved timefmt backup/job backup/schedule)

tavix_core_test(backup/history
  SOURCES ${TAVIX_CORE_TESTS}/backup/history/history_test.cpp
  DEPS backup/history timefmt config)
