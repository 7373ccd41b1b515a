# sidebar/model: the model of sidebar (no widgets).
tavix_app_module(sidebar/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/tree.cpp
    ${TAVIX_MODULE_DIR}/tree_model.cpp
  LIBS tavix_core_catalog tavix_core_sql tavix_core_fmt tavix_core_session)
