# welcome: the connection list and the connection editor.
tavix_app_module(welcome
  SOURCES
    ${TAVIX_MODULE_DIR}/editor.cpp
    ${TAVIX_MODULE_DIR}/welcome.cpp
  DEPS welcome/model widgets
  LIBS tavix_core_config_store tavix_core_session)

tavix_app_test(welcome
  SOURCES
    ${TAVIX_APP_TESTS}/welcome/model_test.cpp
    ${TAVIX_APP_TESTS}/welcome/welcome_test.cpp
  DEPS welcome
  LIBS tavix_core_secret)

# The list inside the workspace (the menus' entry, the window icon).
tavix_app_test(welcome_workspace
  SOURCES
    ${TAVIX_APP_TESTS}/welcome/workspace_entry_test.cpp
  DEPS workspace)
target_include_directories(tavix_app_welcome_workspace_tests PRIVATE ${TAVIX_APP_TESTS}/workspace)
