# server/model: the model of server (no widgets).
tavix_app_module(server/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/server_model.cpp
  DEPS app grid/model
  LIBS tavix_core_session tavix_core_fmt)
