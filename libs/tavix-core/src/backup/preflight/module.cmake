# backup/preflight: preflight findings and their synchronous rules.
tavix_core_module(backup/preflight
  SOURCES
    ${TAVIX_MODULE_DIR}/rules.cpp
    ${TAVIX_MODULE_DIR}/backup.cpp
  DEPS lib fmt text runtime backup/types backup/db backup/dump_info backup/shell backup/system)

tavix_core_test(backup/preflight
  SOURCES ${TAVIX_CORE_TESTS}/backup/preflight/rules_test.cpp
  DEPS backup/preflight)

tavix_core_test(backup/preflight_server
  SOURCES ${TAVIX_CORE_TESTS}/backup/preflight/backup_test.cpp
  DEPS backup/preflight backup/db config fmt
  SERVER)

tavix_core_test(backup/preflight_globals
  SOURCES ${TAVIX_CORE_TESTS}/backup/preflight/fix_test.cpp
  DEPS backup/preflight backup/db config
  SERVER
  RESOURCE_LOCK mysql_globals)
