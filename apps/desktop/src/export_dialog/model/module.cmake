# export_dialog/model: the model of export_dialog (no widgets).
tavix_app_module(export_dialog/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/job.cpp
    ${TAVIX_MODULE_DIR}/export_model.cpp
    ${TAVIX_MODULE_DIR}/save_job.cpp
  DEPS app keys
  LIBS tavix_core_export tavix_core_saved tavix_core_session tavix_core_catalog_introspect tavix_core_sql tavix_core_fmt)
