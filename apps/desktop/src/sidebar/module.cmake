# sidebar: the database picker and object tree of the active connection.
tavix_app_module(sidebar
  SOURCES
    ${TAVIX_MODULE_DIR}/sidebar.cpp
  DEPS sidebar/model widgets
  LIBS tavix_core_catalog tavix_core_sql tavix_core_fmt tavix_core_session)

tavix_app_test(sidebar
  SOURCES
    ${TAVIX_APP_TESTS}/sidebar/tree_test.cpp
  DEPS sidebar)

# The sidebar of a connection to the sample shop on the test servers.
tavix_app_test(sidebar_server
  SOURCES
    ${TAVIX_APP_TESTS}/sidebar/sidebar_server_test.cpp
  DEPS workspace)
target_include_directories(tavix_app_sidebar_server_tests PRIVATE ${TAVIX_APP_TESTS}/workspace)
