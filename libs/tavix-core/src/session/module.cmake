# session: live sessions and their consoles.
tavix_core_module(session
  SOURCES
    ${TAVIX_MODULE_DIR}/statement_rules.cpp
    ${TAVIX_MODULE_DIR}/server_queries.cpp
    ${TAVIX_MODULE_DIR}/server_activity.cpp
    ${TAVIX_MODULE_DIR}/session.cpp
    ${TAVIX_MODULE_DIR}/lease.cpp
    ${TAVIX_MODULE_DIR}/databases.cpp
    ${TAVIX_MODULE_DIR}/console.cpp
    ${TAVIX_MODULE_DIR}/mysql_engine.cpp
    ${TAVIX_MODULE_DIR}/postgres_engine.cpp
    ${TAVIX_MODULE_DIR}/mssql_engine.cpp
  DEPS lib result runtime config sql history catalog session/execution driver/mod driver/mysql driver/postgres
    driver/mssql)

tavix_core_test(session
  SOURCES
    ${TAVIX_CORE_TESTS}/session/execution_test.cpp
  DEPS session)

# The process-wide execution counter, in a process of its own.
tavix_core_test(session_first_id
  SOURCES ${TAVIX_CORE_TESTS}/session/first_id_test.cpp
  DEPS session)

# Console rules and the session's query texts (no server).
tavix_core_test(session_rules
  SOURCES
    ${TAVIX_CORE_TESTS}/session/statement_rules_test.cpp
    ${TAVIX_CORE_TESTS}/session/databases_test.cpp
  DEPS session)

# Sessions and consoles against the test servers.
tavix_core_test(session_server
  SOURCES
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
    ${TAVIX_CORE_TESTS}/session/session_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/console_server_test.cpp
  DEPS session
  SERVER)

# Connects against scripted loopback servers (no TLS offered, stalls).
tavix_core_test(session_peers
  SOURCES ${TAVIX_CORE_TESTS}/session/connect_peers_test.cpp
  DEPS session
  LIBS tavix_loopback_peers)

# SQL Server sessions and consoles against the scripted TDS responder.
tavix_core_test(session_mssql
  SOURCES ${TAVIX_CORE_TESTS}/session/mssql_session_test.cpp
  DEPS session
  LIBS tavix_tds_responder)
