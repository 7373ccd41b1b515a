# ddl/load: reading a table's design with the server's metadata on a
# console, and running DDL statements on it.
tavix_core_module(ddl/load
  SOURCES
    ${TAVIX_MODULE_DIR}/load.cpp
  DEPS ddl/mysql ddl/postgres ddl/mssql catalog/introspect session runtime result)

# Loading, executing and ALTER round trips on the real MariaDB and PostgreSQL.
tavix_core_test(ddl_load_server
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/load/load_server_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/load/mode_server_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/load/pg_round_trip_server_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/load/round_trip_server_test.cpp
    ${TAVIX_CORE_TESTS}/ddl/load/round_trip_support.cpp
    ${TAVIX_CORE_TESTS}/ddl/load/random_walk_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS ddl/load session
  SERVER)
target_include_directories(tavix_core_ddl_load_server_tests PRIVATE ${TAVIX_CORE_TESTS}/session)

# Loading and DDL execution on SQL Server against the scripted TDS responder.
tavix_core_test(ddl_load_mssql
  SOURCES
    ${TAVIX_CORE_TESTS}/ddl/load/mssql_load_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS ddl/load session
  LIBS tavix_tds_responder)
target_include_directories(tavix_core_ddl_load_mssql_tests PRIVATE ${TAVIX_CORE_TESTS}/session)
