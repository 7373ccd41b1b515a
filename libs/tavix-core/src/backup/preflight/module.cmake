# backup/preflight: preflight findings and their synchronous rules.
tavix_core_module(backup/preflight
  SOURCES
    ${TAVIX_MODULE_DIR}/rules.cpp
    ${TAVIX_MODULE_DIR}/backup.cpp
    ${TAVIX_MODULE_DIR}/restore.cpp
  DEPS lib fmt text runtime backup/types backup/db backup/dump_info backup/shell backup/system backup/swap)

tavix_core_test(backup/preflight
  SOURCES ${TAVIX_CORE_TESTS}/backup/preflight/rules_test.cpp
  DEPS backup/preflight)

tavix_core_test(backup/preflight_server
  SOURCES
    ${TAVIX_CORE_TESTS}/backup/preflight/backup_test.cpp
    ${TAVIX_CORE_TESTS}/backup/preflight/restore_test.cpp
  DEPS backup/preflight backup/db backup/dump_info config fmt
  LIBS tavix_dumpkit
  SERVER)

tavix_core_test(backup/preflight_globals
  SOURCES
    ${TAVIX_CORE_TESTS}/backup/preflight/fix_test.cpp
    ${TAVIX_CORE_TESTS}/backup/preflight/restore_globals_test.cpp
  DEPS backup/preflight backup/db backup/dump_info config
  LIBS tavix_dumpkit
  SERVER
  RESOURCE_LOCK mysql_globals)
