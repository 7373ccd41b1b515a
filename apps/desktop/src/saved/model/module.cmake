# saved/model: SQL colouring for the read-only views of saved and generated SQL.
tavix_app_module(saved/model NO_WIDGETS
  SOURCES ${TAVIX_MODULE_DIR}/highlight.cpp)

tavix_app_test(saved_library
  SOURCES ${TAVIX_APP_TESTS}/saved/highlight_test.cpp
  DEPS saved/model)
