# query/model: the query tab's model (no widgets).
tavix_app_module(query/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/run_rules.cpp
    ${TAVIX_MODULE_DIR}/query_tab.cpp
    ${TAVIX_MODULE_DIR}/sync.cpp
    ${TAVIX_MODULE_DIR}/result_edits.cpp
    ${TAVIX_MODULE_DIR}/pane_text.cpp
    ${TAVIX_MODULE_DIR}/editor_actions.cpp
    ${TAVIX_MODULE_DIR}/text_view.cpp
    ${TAVIX_MODULE_DIR}/sql_completion.cpp
    ${TAVIX_MODULE_DIR}/completion_menu.cpp
  DEPS grid/model
  LIBS tavix_core_session tavix_core_sql tavix_core_ddl_common tavix_core_text tavix_core_text_unicode tavix_core_fmt tavix_core_export
    tavix_core_edit tavix_core_catalog tavix_core_complete)

tavix_app_test(query_core
  SOURCES
    ${TAVIX_APP_TESTS}/query/run_rules_test.cpp
    ${TAVIX_APP_TESTS}/query/sync_test.cpp
    ${TAVIX_APP_TESTS}/query/pane_text_test.cpp
    ${TAVIX_APP_TESTS}/query/editor_actions_test.cpp
    ${TAVIX_APP_TESTS}/query/text_view_test.cpp
    ${TAVIX_APP_TESTS}/query/sql_completion_test.cpp
  DEPS query/model)

tavix_app_test(query_core_server
  SOURCES
    ${TAVIX_APP_TESTS}/query/query_tab_server_test.cpp
    ${TAVIX_APP_TESTS}/query/result_edits_server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS query/model
  LIBS tavix_test_support)
target_include_directories(tavix_app_query_core_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session)

tavix_app_test(query_core_mssql
  SOURCES
    ${TAVIX_APP_TESTS}/query/query_tab_mssql_test.cpp
  DEPS query/model
  LIBS tavix_tds_responder tavix_test_support)
