# saved: the workspace slot and the registry of open query tabs.
tavix_app_module(saved
  SOURCES
    ${TAVIX_MODULE_DIR}/tabs_registry.cpp
  DEPS app)
