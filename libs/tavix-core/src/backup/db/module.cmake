# backup/db: MySQL names in the backup engine's statements.
tavix_core_module(backup/db
  SOURCES ${TAVIX_MODULE_DIR}/ident.cpp
  DEPS lib sql text)


tavix_core_test(backup/db
  SOURCES ${TAVIX_CORE_TESTS}/backup/db/ident_test.cpp
  DEPS backup/db)
