# menus: the menu model, its Qt form and the application-level menu handlers.
tavix_app_module(menus
  SOURCES
    ${TAVIX_MODULE_DIR}/model.cpp
    ${TAVIX_MODULE_DIR}/qt_menus.cpp
    ${TAVIX_MODULE_DIR}/menus.cpp
  DEPS keys app)

tavix_app_test(menus
  SOURCES
    ${TAVIX_APP_TESTS}/menus/model_test.cpp
    ${TAVIX_APP_TESTS}/menus/menus_test.cpp
  DEPS menus)
