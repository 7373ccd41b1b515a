# ai_panel: the assistant panel of a query tab, its registry and the settings cache.
tavix_app_module(ai_panel
  SOURCES
    ${TAVIX_MODULE_DIR}/settings_cache.cpp
    ${TAVIX_MODULE_DIR}/reply_canvas.cpp
    ${TAVIX_MODULE_DIR}/panel_widget.cpp
    ${TAVIX_MODULE_DIR}/registry.cpp
    ${TAVIX_MODULE_DIR}/settings_dialog.cpp
  DEPS ai_panel/model saved/model query widgets keys theme app
  LIBS tavix_core_ai_context tavix_core_ai_client tavix_core_ai_provider tavix_core_session)

tavix_app_test(ai_panel
  SOURCES
    ${TAVIX_APP_TESTS}/ai_panel/panel_widget_test.cpp
    ${TAVIX_APP_TESTS}/ai_panel/settings_dialog_test.cpp
    ${TAVIX_APP_TESTS}/widgets/gallery.cpp
  DEPS ai_panel
  LIBS tavix_ai_server tavix_test_support)
target_include_directories(tavix_app_ai_panel_tests PRIVATE ${TAVIX_APP_TESTS}/widgets)
