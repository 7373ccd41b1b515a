# dump_dialog/model: the model of dump_dialog (no widgets).
tavix_app_module(dump_dialog/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/dump_model.cpp
  DEPS app keys export_dialog
  LIBS tavix_core_dump tavix_core_session tavix_core_timefmt tavix_core_fmt)
