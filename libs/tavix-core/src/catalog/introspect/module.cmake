# catalog/introspect: the engines' introspection statements, the records
# built from their answers, and the session's catalog, object lists,
# indexes and object definitions.
tavix_core_module(catalog/introspect
  SOURCES
    ${TAVIX_MODULE_DIR}/assemble.cpp
    ${TAVIX_MODULE_DIR}/definitions.cpp
    ${TAVIX_MODULE_DIR}/load.cpp
    ${TAVIX_MODULE_DIR}/statements.cpp
  HEADERS tavix/catalog/assemble.hpp tavix/catalog/load.hpp tavix/catalog/statements.hpp
  DEPS catalog complete sql driver/mod driver/postgres runtime session ddl/common ddl/mssql ddl/postgres)

tavix_core_test(catalog_introspect
  SOURCES
    ${TAVIX_CORE_TESTS}/catalog/introspect/assemble_test.cpp
    ${TAVIX_CORE_TESTS}/catalog/introspect/statements_test.cpp
  DEPS catalog/introspect)
# g++ 12 pairs asio's coroutine-frame operator new and delete wrongly when it
# inlines them into large coroutines (a known false positive).
target_compile_options(tavix_core_catalog_introspect PRIVATE -Wno-mismatched-new-delete)
