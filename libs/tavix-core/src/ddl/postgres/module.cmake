# ddl/postgres: PostgreSQL type table, type text, CREATE TABLE generation and
# reading a table's design.
tavix_core_module(ddl/postgres
  SOURCES
    ${TAVIX_MODULE_DIR}/alter.cpp
    ${TAVIX_MODULE_DIR}/create.cpp
    ${TAVIX_MODULE_DIR}/dialect.cpp
    ${TAVIX_MODULE_DIR}/load.cpp
    ${TAVIX_MODULE_DIR}/read.cpp
    ${TAVIX_MODULE_DIR}/types.cpp
    ${TAVIX_MODULE_DIR}/validate.cpp
  DEPS ddl/common catalog sql driver/mod session)

tavix_core_test(ddl/postgres
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/postgres/alter_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/postgres/postgres_test.cpp
  DEPS ddl/postgres)
