# driver/mssql: SQL Server on FreeTDS's db-lib: configuration, clients and
# the session's pool, the statement runner, text queries, value conversion.
tavix_core_module(driver/mssql
  SOURCES
    ${TAVIX_MODULE_DIR}/connect.cpp
    ${TAVIX_MODULE_DIR}/dblib.cpp
    ${TAVIX_MODULE_DIR}/reader.cpp
    ${TAVIX_MODULE_DIR}/statement.cpp
    ${TAVIX_MODULE_DIR}/text_query.cpp
    ${TAVIX_MODULE_DIR}/values.cpp
  DEPS lib config json runtime result session/execution history sql text driver/mod
  PRIVATE tavix_freetds)

# Against the scripted TDS responder (tests/fixtures/tds): FreeTDS itself is
# what these tests drive.
tavix_core_test(driver/mssql
  SOURCES
    ${TAVIX_CORE_TESTS}/driver/mssql/config_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mssql/values_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mssql/connect_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mssql/statement_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mssql/text_query_test.cpp
  DEPS driver/mssql
  LIBS tavix_tds_responder)
