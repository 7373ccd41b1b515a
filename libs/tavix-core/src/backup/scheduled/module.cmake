# backup/scheduled: one claimed schedule's run with retention, and the
# headless runner of every due schedule.
tavix_core_module(backup/scheduled
  SOURCES
    ${TAVIX_MODULE_DIR}/execute.cpp
    ${TAVIX_MODULE_DIR}/retention.cpp
    ${TAVIX_MODULE_DIR}/headless.cpp
  DEPS lib fmt text config config_store runtime process timefmt backup/schedule backup/history
       backup/backup_run backup/preflight)

tavix_core_test(backup/scheduled_server
  SOURCES ${TAVIX_CORE_TESTS}/backup/scheduled/execute_test.cpp
  DEPS backup/scheduled backup/db config config_store json
  SERVER)
target_compile_definitions(tavix_core_backup_scheduled_server_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>")
add_dependencies(tavix_core_backup_scheduled_server_tests fake-mysqlsh)
