# dump_dialog: the "Dump to SQL File" dialog: its model and widget.
tavix_app_module(dump_dialog
  SOURCES
    ${TAVIX_MODULE_DIR}/dump_dialog.cpp
  DEPS dump_dialog/model app keys widgets theme export_dialog
  LIBS tavix_core_dump tavix_core_session tavix_core_timefmt tavix_core_fmt)

tavix_app_test(dump_dialog
  SOURCES
    ${TAVIX_APP_TESTS}/dump_dialog/model_test.cpp
    ${TAVIX_APP_TESTS}/dump_dialog/view_test.cpp
  DEPS dump_dialog)

# Dumps against the test servers, with a scripted save prompt.
tavix_app_test(dump_dialog/server
  SOURCES
    ${TAVIX_APP_TESTS}/dump_dialog/server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS dump_dialog
  LIBS tavix_test_support)
target_include_directories(tavix_app_dump_dialog_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# Both dialogs over sample data, for screenshots.
add_executable(tavix_export_gallery ${TAVIX_APP_TESTS}/dump_dialog/gallery_main.cpp)
target_link_libraries(tavix_export_gallery PRIVATE tavix_flags tavix_app_dump_dialog)
set_target_properties(tavix_export_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
