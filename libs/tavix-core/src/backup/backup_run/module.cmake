# backup/backup_run: the backup run from the request to the sealed folder.
tavix_core_module(backup/backup_run
  SOURCES
    ${TAVIX_MODULE_DIR}/backup_run.cpp
    ${TAVIX_MODULE_DIR}/watcher.cpp
  DEPS lib fmt text runtime timefmt backup/types backup/job backup/shell backup/system backup/verify
       backup/dump_info backup/runs backup/history)

tavix_core_test(backup/backup_run
  SOURCES ${TAVIX_CORE_TESTS}/backup/backup_run/watcher_test.cpp
  DEPS backup/backup_run)

tavix_core_test(backup/backup_run_server
  SOURCES ${TAVIX_CORE_TESTS}/backup/backup_run/run_test.cpp
  DEPS backup/backup_run backup/db backup/history backup/dump_info backup/verify config json timefmt
  LIBS tavix_dumpkit
  SERVER)
target_compile_definitions(tavix_core_backup_backup_run_server_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>")
add_dependencies(tavix_core_backup_backup_run_server_tests fake-mysqlsh)
