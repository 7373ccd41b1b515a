# sidebar: the database picker and object tree of the active connection.
tavix_app_module(sidebar
  SOURCES
    ${TAVIX_MODULE_DIR}/tree.cpp
    ${TAVIX_MODULE_DIR}/tree_model.cpp
    ${TAVIX_MODULE_DIR}/sidebar.cpp
  DEPS widgets
  LIBS tavix_core_catalog tavix_core_sql tavix_core_fmt tavix_core_session)

tavix_app_test(sidebar
  SOURCES
    ${TAVIX_APP_TESTS}/sidebar/tree_test.cpp
  DEPS sidebar)
