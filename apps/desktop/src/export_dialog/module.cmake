# export_dialog: the export dialog's model, its options and columns panels,
# the save job and the dialog's widget.
tavix_app_module(export_dialog
  SOURCES
    ${TAVIX_MODULE_DIR}/export_dialog.cpp
    ${TAVIX_MODULE_DIR}/options_panel.cpp
  DEPS export_dialog/model app keys widgets theme
  LIBS tavix_core_export tavix_core_saved tavix_core_session tavix_core_catalog_introspect tavix_core_sql tavix_core_fmt)

tavix_app_test(export_dialog
  SOURCES
    ${TAVIX_APP_TESTS}/export_dialog/model_test.cpp
    ${TAVIX_APP_TESTS}/export_dialog/view_test.cpp
  DEPS export_dialog)

# The save job against the test servers and the SQL Server responder.
tavix_app_test(export_dialog/server
  SOURCES
    ${TAVIX_APP_TESTS}/export_dialog/server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS export_dialog
  LIBS tavix_test_support)
target_include_directories(tavix_app_export_dialog_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

tavix_app_test(export_dialog/tds
  SOURCES ${TAVIX_APP_TESTS}/export_dialog/tds_test.cpp
  DEPS export_dialog
  LIBS tavix_tds_responder)
