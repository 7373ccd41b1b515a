# backup/db: MySQL names in the backup engine's statements, and its own
# short-lived connections with text-only queries.
tavix_core_module(backup/db
  SOURCES
    ${TAVIX_MODULE_DIR}/ident.cpp
    ${TAVIX_MODULE_DIR}/connect.cpp
  DEPS lib sql text runtime backup/types
  PRIVATE tavix_mariadb_calls)


tavix_core_test(backup/db
  SOURCES ${TAVIX_CORE_TESTS}/backup/db/ident_test.cpp
  DEPS backup/db)

tavix_core_test(backup/db_server
  SOURCES ${TAVIX_CORE_TESTS}/backup/db/query_test.cpp
  DEPS backup/db config
  SERVER)
