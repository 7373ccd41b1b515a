# sql: SQL text services (lexing, classification, splitting, quoting,
# limits, parameters, formatting). Pure functions over text.
tavix_core_module(sql
  SOURCES
    ${TAVIX_MODULE_DIR}/classify.cpp
    ${TAVIX_MODULE_DIR}/confirm.cpp
    ${TAVIX_MODULE_DIR}/format.cpp
    ${TAVIX_MODULE_DIR}/format_tokens.cpp
    ${TAVIX_MODULE_DIR}/keywords.cpp
    ${TAVIX_MODULE_DIR}/lex.cpp
    ${TAVIX_MODULE_DIR}/limit.cpp
    ${TAVIX_MODULE_DIR}/mysql_strip.cpp
    ${TAVIX_MODULE_DIR}/names.cpp
    ${TAVIX_MODULE_DIR}/params.cpp
    ${TAVIX_MODULE_DIR}/probe.cpp
    ${TAVIX_MODULE_DIR}/quote.cpp
    ${TAVIX_MODULE_DIR}/split.cpp
    ${TAVIX_MODULE_DIR}/line_rules.cpp
    ${TAVIX_MODULE_DIR}/statement_at.cpp
    ${TAVIX_MODULE_DIR}/words.cpp
  DEPS lib text text/unicode
  PUBLIC fmt::fmt)

tavix_core_test(sql
  SOURCES
    ${TAVIX_CORE_TESTS}/sql/classify_test.cpp
    ${TAVIX_CORE_TESTS}/sql/confirm_test.cpp
    ${TAVIX_CORE_TESTS}/sql/format_test.cpp
    ${TAVIX_CORE_TESTS}/sql/lex_test.cpp
    ${TAVIX_CORE_TESTS}/sql/limit_test.cpp
    ${TAVIX_CORE_TESTS}/sql/params_test.cpp
    ${TAVIX_CORE_TESTS}/sql/quote_test.cpp
    ${TAVIX_CORE_TESTS}/sql/split_reference_test.cpp
    ${TAVIX_CORE_TESTS}/sql/split_test.cpp
    ${TAVIX_CORE_TESTS}/sql/scripts_test.cpp
    ${TAVIX_CORE_TESTS}/sql/statement_at_test.cpp
  DEPS sql)

# Against the test servers: the client libraries are linked into the test only.
tavix_core_test(sql_server
  SOURCES ${TAVIX_CORE_TESTS}/sql/server_test.cpp
  DEPS sql
  LIBS PostgreSQL::PostgreSQL PkgConfig::MARIADB
  SERVER)
