# ddl/mysql: MySQL and MariaDB type table and its version gates, type text,
# new columns and tables, foreign-key pairing and the default text tests.
tavix_core_module(ddl/mysql
  SOURCES
    ${TAVIX_MODULE_DIR}/dialect.cpp
    ${TAVIX_MODULE_DIR}/text.cpp
    ${TAVIX_MODULE_DIR}/types.cpp
  DEPS ddl/common catalog sql)

tavix_core_test(ddl/mysql
  SOURCES ${TAVIX_CORE_TESTS}/ddl/mysql/mysql_test.cpp
  DEPS ddl/mysql)
