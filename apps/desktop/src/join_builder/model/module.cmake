# join_builder/model: the model of join_builder (no widgets).
tavix_app_module(join_builder/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/count.cpp
    ${TAVIX_MODULE_DIR}/join_builder.cpp
    ${TAVIX_MODULE_DIR}/tasks.cpp
    ${TAVIX_MODULE_DIR}/venn_geometry.cpp
    ${TAVIX_MODULE_DIR}/insert.cpp
    ${TAVIX_MODULE_DIR}/step_edits.cpp
  DEPS app keys query
  LIBS tavix_core_join tavix_core_complete tavix_core_sql tavix_core_text tavix_core_catalog_introspect tavix_core_session tavix_core_ddl_common tavix_core_fmt)
