# designer/model: the table designer's model, without a window.
tavix_app_module(designer/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/designer.cpp
    ${TAVIX_MODULE_DIR}/inputs.cpp
    ${TAVIX_MODULE_DIR}/apply.cpp
    ${TAVIX_MODULE_DIR}/frame.cpp
    ${TAVIX_MODULE_DIR}/column_rules.cpp
    ${TAVIX_MODULE_DIR}/key_rules.cpp
  LIBS tavix_core_ddl_load tavix_core_catalog tavix_core_sql tavix_core_config fmt::fmt)
