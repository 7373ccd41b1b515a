# table/model: the table data tab's model (no widgets).
tavix_app_module(table/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/table_tab.cpp
    ${TAVIX_MODULE_DIR}/texts.cpp
  DEPS grid/model keys
  LIBS tavix_core_session tavix_core_browse tavix_core_catalog tavix_core_edit tavix_core_sql tavix_core_text tavix_core_fmt)

tavix_app_test(table_core
  SOURCES
    ${TAVIX_APP_TESTS}/table/table_tab_test.cpp
  DEPS table/model)

tavix_app_test(table_core_server
  SOURCES
    ${TAVIX_APP_TESTS}/table/table_tab_server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS table/model
  LIBS tavix_test_support)
target_include_directories(tavix_app_table_core_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session
  ${TAVIX_APP_TESTS}/query)
