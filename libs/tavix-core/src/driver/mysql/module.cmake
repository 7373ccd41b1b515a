# driver/mysql: MySQL/MariaDB through Connector/C (its blocking calls on the
# blocking pool; the server-wide reads through its non-blocking calls).
tavix_core_module(driver/mysql
  SOURCES
    ${TAVIX_MODULE_DIR}/acquire.cpp
    ${TAVIX_MODULE_DIR}/convert.cpp
    ${TAVIX_MODULE_DIR}/link.cpp
    ${TAVIX_MODULE_DIR}/pool.cpp
    ${TAVIX_MODULE_DIR}/query.cpp
    ${TAVIX_MODULE_DIR}/run_statement.cpp
    ${TAVIX_MODULE_DIR}/tls_probe.cpp
  DEPS lib config result runtime session/execution history sql driver/mod
  PRIVATE tavix_mariadb_calls tavix_openssl_calls)

tavix_core_test(driver/mysql
  SOURCES
    ${TAVIX_CORE_TESTS}/driver/mysql/convert_test.cpp
  DEPS driver/mysql)

# Against the test server.
tavix_core_test(driver/mysql_server
  SOURCES
    ${TAVIX_CORE_TESTS}/driver/mysql/connect_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mysql/pool_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mysql/run_test.cpp
  DEPS driver/mysql
  SERVER)

# Against scripted loopback servers.
tavix_core_test(driver/mysql_peers
  SOURCES ${TAVIX_CORE_TESTS}/driver/mysql/tls_peers_test.cpp
  DEPS driver/mysql
  LIBS tavix_loopback_peers)
