# saved: the saved-query side of a workspace (the registry of open query
# tabs, the links from query tabs to saved queries, the library panels), the
# Save Query dialog and the library's small dialogs.
tavix_app_module(saved
  SOURCES
    ${TAVIX_MODULE_DIR}/tabs_file.cpp
    ${TAVIX_MODULE_DIR}/tabs_registry.cpp
    ${TAVIX_MODULE_DIR}/restore.cpp
    ${TAVIX_MODULE_DIR}/links.cpp
    ${TAVIX_MODULE_DIR}/saved.cpp
    ${TAVIX_MODULE_DIR}/query_tab_ref.cpp
    ${TAVIX_MODULE_DIR}/actions.cpp
    ${TAVIX_MODULE_DIR}/save_form.cpp
    ${TAVIX_MODULE_DIR}/dialog_parts.cpp
    ${TAVIX_MODULE_DIR}/save_dialog.cpp
    ${TAVIX_MODULE_DIR}/small_dialogs.cpp
    ${TAVIX_MODULE_DIR}/check_row.cpp
    ${TAVIX_MODULE_DIR}/drag.cpp
    ${TAVIX_MODULE_DIR}/library_prefs.cpp
    ${TAVIX_MODULE_DIR}/library_text.cpp
    ${TAVIX_MODULE_DIR}/history_list.cpp
    ${TAVIX_MODULE_DIR}/library_side.cpp
    ${TAVIX_MODULE_DIR}/library_panel.cpp
    ${TAVIX_MODULE_DIR}/saved_rows.cpp
    ${TAVIX_MODULE_DIR}/saved_list.cpp
    ${TAVIX_MODULE_DIR}/library_saved.cpp
  DEPS app widgets keys query query/model grid/model saved/model
  LIBS tavix_core_saved tavix_core_sql tavix_core_session tavix_core_history tavix_core_fmt)

tavix_app_test(saved
  SOURCES
    ${TAVIX_APP_TESTS}/saved/save_form_test.cpp
    ${TAVIX_APP_TESTS}/saved/links_test.cpp
    ${TAVIX_APP_TESTS}/saved/dialogs_test.cpp
    ${TAVIX_APP_TESTS}/saved/tabs_test.cpp
    ${TAVIX_APP_TESTS}/saved/library_test.cpp
    ${TAVIX_APP_TESTS}/saved/library_panel_test.cpp
    ${TAVIX_APP_TESTS}/saved/saved_rows_test.cpp
    ${TAVIX_APP_TESTS}/saved/saved_segment_test.cpp
  DEPS saved)

tavix_app_test(saved_server
  SOURCES
    ${TAVIX_APP_TESTS}/saved/run_saved_server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS saved query/model
  LIBS tavix_test_support)
target_include_directories(tavix_app_saved_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session
  ${CMAKE_SOURCE_DIR}/apps/desktop/tests/query)

# A window for looking at the dialogs.
add_executable(tavix_saved_gallery ${TAVIX_APP_TESTS}/saved/gallery_main.cpp)
target_link_libraries(tavix_saved_gallery PRIVATE tavix_flags tavix_app_saved tavix_app_workspace tavix_app_theme)
set_target_properties(tavix_saved_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
