# catalog/introspect: the engines' introspection statements, the records
# built from their answers, and the session's catalog, object lists,
# indexes and object definitions.
tavix_core_module(catalog/introspect
  SOURCES
    ${TAVIX_MODULE_DIR}/assemble.cpp
    ${TAVIX_MODULE_DIR}/statements.cpp
  DEPS catalog sql driver/mod ddl/common ddl/mssql)

tavix_core_test(catalog_introspect
  SOURCES
    ${TAVIX_CORE_TESTS}/catalog/introspect/assemble_test.cpp
    ${TAVIX_CORE_TESTS}/catalog/introspect/statements_test.cpp
  DEPS catalog/introspect)
