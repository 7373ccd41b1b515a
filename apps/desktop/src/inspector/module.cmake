# inspector: the row inspector's rules over the grid model (no widgets).
tavix_app_module(inspector NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/inspector.cpp
  DEPS grid/model
  LIBS tavix_core_json tavix_core_result)

tavix_app_test(inspector
  SOURCES
    ${TAVIX_APP_TESTS}/inspector/inspector_test.cpp
  DEPS inspector)
