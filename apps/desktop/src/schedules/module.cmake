# schedules: the in-app backup scheduler.
tavix_app_module(schedules
  SOURCES
    ${TAVIX_MODULE_DIR}/scheduler.cpp
  DEPS app
  LIBS tavix_core_config_store)
