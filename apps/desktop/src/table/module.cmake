# table: pieces shared by the views that show a table's rows, and the table
# data tab's widget.
tavix_app_module(table
  SOURCES
    ${TAVIX_MODULE_DIR}/edit_bar.cpp
    ${TAVIX_MODULE_DIR}/band.cpp
    ${TAVIX_MODULE_DIR}/filter_bar.cpp
    ${TAVIX_MODULE_DIR}/pager.cpp
    ${TAVIX_MODULE_DIR}/table_tab_view.cpp
  DEPS table/model grid designer keys widgets theme)

tavix_app_test(table_view
  SOURCES
    ${TAVIX_APP_TESTS}/table/table_tab_view_test.cpp
  DEPS table)

# Opening table tabs through the workspace.
tavix_app_test(table_open
  SOURCES ${TAVIX_APP_TESTS}/table/open_table_test.cpp
  DEPS workspace)
target_include_directories(tavix_app_table_open_tests PRIVATE ${TAVIX_APP_TESTS}/workspace)

# The tab's widget on the test servers, through the workspace.
tavix_app_test(table_view_server
  SOURCES
    ${TAVIX_APP_TESTS}/table/table_view_server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS workspace)
target_include_directories(tavix_app_table_view_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session
  ${TAVIX_APP_TESTS}/workspace)
