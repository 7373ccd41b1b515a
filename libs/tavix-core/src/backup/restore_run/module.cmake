# backup/restore_run: the restore run from the dump folder to the loaded, counted and swapped databases.
tavix_core_module(backup/restore_run
  SOURCES
    ${TAVIX_MODULE_DIR}/progress.cpp
    ${TAVIX_MODULE_DIR}/restore_run.cpp
  DEPS lib fmt json sql text config runtime process backup/types backup/job backup/shell backup/system backup/verify
       backup/dump_info backup/runs backup/history backup/db backup/preflight backup/swap backup/backup_run)

tavix_core_test(backup/restore_run
  SOURCES ${TAVIX_CORE_TESTS}/backup/restore_run/progress_test.cpp
  DEPS backup/restore_run backup/dump_info config
  LIBS tavix_dumpkit)

tavix_core_test(backup/restore_run_server
  SOURCES ${TAVIX_CORE_TESTS}/backup/restore_run/restore_test.cpp
  DEPS backup/restore_run backup/db backup/history backup/dump_info backup/backup_run config json
  LIBS tavix_dumpkit
  SERVER)
target_compile_definitions(tavix_core_backup_restore_run_server_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>")
add_dependencies(tavix_core_backup_restore_run_server_tests fake-mysqlsh)
