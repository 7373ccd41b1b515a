# edit: row changes of result grids, their single-row statements and the
# session's key lookup and transactional apply.
tavix_core_module(edit
  SOURCES
    ${TAVIX_MODULE_DIR}/apply.cpp
    ${TAVIX_MODULE_DIR}/row_change.cpp
  DEPS catalog catalog/introspect sql session history)

# g++ 12 pairs asio's coroutine-frame operator new and delete wrongly when it
# inlines them into large coroutines (a known false positive).
target_compile_options(tavix_core_edit PRIVATE -Wno-mismatched-new-delete)

tavix_core_test(edit
  SOURCES ${TAVIX_CORE_TESTS}/edit/row_change_test.cpp
  DEPS edit)

# The fixture schema on the test servers: catalog, objects, indexes,
# definitions, browsing and row changes.
tavix_core_test(catalog_server
  SOURCES
    ${TAVIX_CORE_TESTS}/catalog_server/definition_server_test.cpp
    ${TAVIX_CORE_TESTS}/catalog_server/introspect_server_test.cpp
    ${TAVIX_CORE_TESTS}/catalog_server/rows_server_test.cpp
    ${TAVIX_CORE_TESTS}/catalog_server/hostile_values_server_test.cpp
    ${TAVIX_CORE_TESTS}/catalog_server/postgres_load_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS edit browse catalog/introspect session
  SERVER)
target_include_directories(tavix_core_catalog_server_tests PRIVATE ${TAVIX_CORE_TESTS}/session)

# SQL Server browsing and row changes against the scripted TDS responder.
tavix_core_test(edit_mssql
  SOURCES ${TAVIX_CORE_TESTS}/edit/mssql_rows_test.cpp
  DEPS edit browse
  LIBS tavix_tds_responder)
