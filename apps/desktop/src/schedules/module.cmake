# schedules: the in-app backup scheduler.
tavix_app_module(schedules
  SOURCES
    ${TAVIX_MODULE_DIR}/scheduler.cpp
  DEPS app widgets
  LIBS tavix_core_config_store tavix_core_backup_scheduled fmt::fmt)

tavix_app_test(schedules
  SOURCES ${TAVIX_APP_TESTS}/schedules/scheduler_test.cpp
  DEPS schedules
  LIBS tavix_core_backup_db)
target_compile_definitions(tavix_app_schedules_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>")
add_dependencies(tavix_app_schedules_tests fake-mysqlsh)
