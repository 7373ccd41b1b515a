# ddl/common: the table design model, the server description, the Dialect
# interface and the helpers every DDL dialect shares. Pure values and
# functions. `dialect_for` (tavix/ddl/dialects.hpp) is header-only: its
# callers link ddl/mysql, ddl/postgres and ddl/mssql.
tavix_core_module(ddl/common
  SOURCES
    ${TAVIX_MODULE_DIR}/common.cpp
    ${TAVIX_MODULE_DIR}/design.cpp
    ${TAVIX_MODULE_DIR}/dialect.cpp
    ${TAVIX_MODULE_DIR}/matching.cpp
    ${TAVIX_MODULE_DIR}/server_info.cpp
    ${TAVIX_MODULE_DIR}/server_meta.cpp
    ${TAVIX_MODULE_DIR}/validate.cpp
  DEPS lib text catalog)

tavix_core_test(ddl/common
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/common/common_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/common/design_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/common/matching_test.cpp
  DEPS ddl/common)

# The three dialects through the interface, and their type round trips.
tavix_core_test(ddl/dialect
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/dialect/dialect_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/dialect/round_trip_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/dialect/validate_test.cpp
  DEPS ddl/mysql ddl/postgres ddl/mssql)

# Type texts the test servers report for a column of every type.
tavix_core_test(ddl_server
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/server/type_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS ddl/mysql ddl/postgres ddl/mssql session
  SERVER)
target_include_directories(tavix_core_ddl_server_tests PRIVATE ${TAVIX_CORE_TESTS}/session)
