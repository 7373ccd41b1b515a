# driver/postgres: PostgreSQL connections and pools over libpq driven
# non-blocking on the runtime, the statement runner, text queries, cancel.
tavix_core_module(driver/postgres
  SOURCES
    ${TAVIX_MODULE_DIR}/client.cpp
    ${TAVIX_MODULE_DIR}/connect.cpp
    ${TAVIX_MODULE_DIR}/statement.cpp
    ${TAVIX_MODULE_DIR}/text_query.cpp
    ${TAVIX_MODULE_DIR}/types.cpp
  DEPS lib config runtime result session/execution history sql driver/mod text/unicode
  PRIVATE tavix_libpq_headers tavix_openssl_calls)

tavix_core_test(driver/postgres
  SOURCES
    ${TAVIX_CORE_TESTS}/driver/postgres/pg_test_support.cpp
    ${TAVIX_CORE_TESTS}/driver/postgres/connect_test.cpp
    ${TAVIX_CORE_TESTS}/driver/postgres/statement_test.cpp
  DEPS driver/postgres
  SERVER)
