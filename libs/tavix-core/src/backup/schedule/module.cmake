# backup/schedule: repeat rules, schedule records and the schedules file's
# text, due times across clock changes, the store with its locks and claims.
tavix_core_module(backup/schedule
  SOURCES
    ${TAVIX_MODULE_DIR}/repeat.cpp
    ${TAVIX_MODULE_DIR}/schedule.cpp
    ${TAVIX_MODULE_DIR}/due.cpp
    ${TAVIX_MODULE_DIR}/store.cpp
  DEPS lib json text config saved process timefmt backup/types backup/job backup/folders)

tavix_core_test(backup/schedule
  SOURCES
    ${TAVIX_CORE_TESTS}/backup/schedule/repeat_test.cpp
    ${TAVIX_CORE_TESTS}/backup/schedule/schedule_test.cpp
    ${TAVIX_CORE_TESTS}/backup/schedule/due_test.cpp
    ${TAVIX_CORE_TESTS}/backup/schedule/store_test.cpp
  DEPS backup/schedule)
