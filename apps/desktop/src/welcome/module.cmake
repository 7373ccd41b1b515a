# welcome: the connection list.
tavix_app_module(welcome
  SOURCES
    ${TAVIX_MODULE_DIR}/welcome.cpp
  DEPS widgets
  LIBS tavix_core_config_store)
