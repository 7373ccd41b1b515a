# backup/folders: where dumps go by default.
tavix_core_module(backup/folders
  SOURCES
    ${TAVIX_MODULE_DIR}/folders.cpp
  DEPS config)
