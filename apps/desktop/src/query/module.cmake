# query: the query tab.
tavix_app_module(query
  SOURCES
    ${TAVIX_MODULE_DIR}/query_tab.cpp
  DEPS widgets app
  LIBS tavix_core_session)
