# query: the query tab's widgets.
tavix_app_module(query
  SOURCES
    ${TAVIX_MODULE_DIR}/query_tab_view.cpp
    ${TAVIX_MODULE_DIR}/editor_adapter.cpp
    ${TAVIX_MODULE_DIR}/statement_box.cpp
    ${TAVIX_MODULE_DIR}/messages_list.cpp
    ${TAVIX_MODULE_DIR}/results_pane.cpp
    ${TAVIX_MODULE_DIR}/toolbar.cpp
    ${TAVIX_MODULE_DIR}/text_result.cpp
    ${TAVIX_MODULE_DIR}/completion_popup.cpp
    ${TAVIX_MODULE_DIR}/editor_completion.cpp
  DEPS widgets app query/model grid table keys
  LIBS tavix_core_session)

tavix_app_test(query
  SOURCES
    ${TAVIX_APP_TESTS}/query/query_view_test.cpp
    ${TAVIX_APP_TESTS}/query/completion_view_test.cpp
    ${TAVIX_APP_TESTS}/query/text_result_test.cpp
  DEPS query)
