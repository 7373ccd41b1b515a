# backup/schedule: repeat rules, schedule records and the schedules file's
# text, due times across clock changes.
tavix_core_module(backup/schedule
  SOURCES
    ${TAVIX_MODULE_DIR}/repeat.cpp
    ${TAVIX_MODULE_DIR}/schedule.cpp
    ${TAVIX_MODULE_DIR}/due.cpp
  DEPS lib json text config timefmt backup/types backup/job backup/folders)

tavix_core_test(backup/schedule
  SOURCES
    ${TAVIX_CORE_TESTS}/backup/schedule/repeat_test.cpp
    ${TAVIX_CORE_TESTS}/backup/schedule/schedule_test.cpp
    ${TAVIX_CORE_TESTS}/backup/schedule/due_test.cpp
  DEPS backup/schedule)
