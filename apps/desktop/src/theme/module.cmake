# theme: built-in themes, appearance state, the Qt theme layer.
tavix_app_module(theme
  SOURCES
    ${TAVIX_MODULE_DIR}/install.cpp)
