# join: join inference from the catalog, the join builder's query and SQL,
# and the plain-language explanations of join kinds.
tavix_core_module(join
  SOURCES
    ${TAVIX_MODULE_DIR}/relations.cpp
    ${TAVIX_MODULE_DIR}/query.cpp
    ${TAVIX_MODULE_DIR}/build.cpp
    ${TAVIX_MODULE_DIR}/explain.cpp
  DEPS catalog sql text text/unicode)

tavix_core_test(join
  SOURCES
    ${TAVIX_CORE_TESTS}/join/relations_test.cpp
    ${TAVIX_CORE_TESTS}/join/query_test.cpp
    ${TAVIX_CORE_TESTS}/join/explain_test.cpp
  DEPS join)

tavix_core_test(join/server
  SOURCES
    ${TAVIX_CORE_TESTS}/join/join_server_test.cpp
    ${TAVIX_CORE_TESTS}/join/server_db.cpp
  DEPS join
  LIBS PostgreSQL::PostgreSQL PkgConfig::MARIADB
  SERVER)
