# about/model: the model of about (no widgets).
tavix_app_module(about/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/info.cpp
  DEPS app keys
  LIBS tavix_core_backup_shell tavix_core_text)
