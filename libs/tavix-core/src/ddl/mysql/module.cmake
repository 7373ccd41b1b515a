# ddl/mysql: MySQL and MariaDB type table and its version gates, type text,
# new columns and tables, foreign-key pairing, the default text tests,
# CREATE and ALTER text and validation.
tavix_core_module(ddl/mysql
  SOURCES
    ${TAVIX_MODULE_DIR}/alter.cpp
    ${TAVIX_MODULE_DIR}/create.cpp
    ${TAVIX_MODULE_DIR}/dialect.cpp
    ${TAVIX_MODULE_DIR}/read.cpp
    ${TAVIX_MODULE_DIR}/text.cpp
    ${TAVIX_MODULE_DIR}/types.cpp
    ${TAVIX_MODULE_DIR}/validate.cpp
    ${TAVIX_MODULE_DIR}/validate_defaults.cpp
    ${TAVIX_MODULE_DIR}/validate_keys.cpp
  DEPS ddl/common catalog sql driver/mod text/unicode)

tavix_core_test(ddl/mysql
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/mysql/mysql_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/mysql/create_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/mysql/alter_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/mysql/validate_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/mysql/read_test.cpp
  DEPS ddl/mysql)
