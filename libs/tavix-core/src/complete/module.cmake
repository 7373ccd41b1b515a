# complete: fuzzy scoring, the SQL completion engine and join suggestions.
tavix_core_module(complete
  SOURCES
    ${TAVIX_MODULE_DIR}/fuzzy.cpp
    ${TAVIX_MODULE_DIR}/tokenize.cpp
    ${TAVIX_MODULE_DIR}/lists.cpp
    ${TAVIX_MODULE_DIR}/references.cpp
    ${TAVIX_MODULE_DIR}/catalog_index.cpp
    ${TAVIX_MODULE_DIR}/indexed_relations.cpp
    ${TAVIX_MODULE_DIR}/candidates.cpp
    ${TAVIX_MODULE_DIR}/join_suggest.cpp
    ${TAVIX_MODULE_DIR}/complete.cpp
  DEPS join sql catalog text)

tavix_core_test(complete
  SOURCES
    ${TAVIX_CORE_TESTS}/complete/fuzzy_test.cpp
    ${TAVIX_CORE_TESTS}/complete/complete_test.cpp
    ${TAVIX_CORE_TESTS}/complete/join_suggest_test.cpp
    ${TAVIX_CORE_TESTS}/complete/catalog_index_test.cpp
    ${TAVIX_CORE_TESTS}/complete/candidates_test.cpp
    ${TAVIX_CORE_TESTS}/complete/real_queries_test.cpp
    ${TAVIX_CORE_TESTS}/complete/clauses_test.cpp
  DEPS complete)

tavix_core_test(complete/server
  SOURCES
    ${TAVIX_CORE_TESTS}/complete/complete_server_test.cpp
    ${TAVIX_CORE_TESTS}/join/server_db.cpp
  DEPS complete
  LIBS PostgreSQL::PostgreSQL PkgConfig::MARIADB
  SERVER)
