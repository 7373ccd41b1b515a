# welcome/model: the model of welcome (no widgets).
tavix_app_module(welcome/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/list_model.cpp
    ${TAVIX_MODULE_DIR}/form_model.cpp
  LIBS tavix_core_config_store tavix_core_session)
