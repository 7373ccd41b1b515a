# ddl/mssql: SQL Server type table, type text, CREATE TABLE generation, the
# catalog text helpers and reading a table's design.
tavix_core_module(ddl/mssql
  SOURCES
    ${TAVIX_MODULE_DIR}/alter.cpp
    ${TAVIX_MODULE_DIR}/create.cpp
    ${TAVIX_MODULE_DIR}/dialect.cpp
    ${TAVIX_MODULE_DIR}/load.cpp
    ${TAVIX_MODULE_DIR}/read.cpp
    ${TAVIX_MODULE_DIR}/types.cpp
    ${TAVIX_MODULE_DIR}/validate.cpp
  DEPS ddl/common sql driver/mod session)

tavix_core_test(ddl/mssql
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/mssql/alter_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/mssql/mssql_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/mssql/text_test.cpp
  DEPS ddl/mssql)
