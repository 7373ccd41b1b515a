# workspace: the main window's root view, its state and its chrome.

tavix_app_module(workspace
  SOURCES
    ${TAVIX_MODULE_DIR}/conn.cpp
    ${TAVIX_MODULE_DIR}/state.cpp
    ${TAVIX_MODULE_DIR}/chrome_items.cpp
    ${TAVIX_MODULE_DIR}/chrome_style.cpp
    ${TAVIX_MODULE_DIR}/title_bar.cpp
    ${TAVIX_MODULE_DIR}/tab_strip.cpp
    ${TAVIX_MODULE_DIR}/workspace.cpp
    ${TAVIX_MODULE_DIR}/connect.cpp
    ${TAVIX_MODULE_DIR}/objects.cpp
    ${TAVIX_MODULE_DIR}/sidebar_view.cpp
    ${TAVIX_MODULE_DIR}/tabs.cpp
    ${TAVIX_MODULE_DIR}/seams.cpp
    ${TAVIX_MODULE_DIR}/saved_glue.cpp
    ${TAVIX_MODULE_DIR}/modal_rules.cpp
    ${TAVIX_MODULE_DIR}/modal_layer.cpp
    ${TAVIX_MODULE_DIR}/modals.cpp
    ${TAVIX_MODULE_DIR}/status.cpp
    ${TAVIX_MODULE_DIR}/status_bar.cpp
    ${TAVIX_MODULE_DIR}/hud.cpp
    ${TAVIX_MODULE_DIR}/actions.cpp
    ${TAVIX_MODULE_DIR}/inspector_panel.cpp
    ${TAVIX_MODULE_DIR}/inspector.cpp
    ${TAVIX_MODULE_DIR}/palette.cpp
    ${TAVIX_MODULE_DIR}/palette_view.cpp
    ${TAVIX_MODULE_DIR}/palette_run.cpp
    ${TAVIX_MODULE_DIR}/command_palette.cpp
    ${TAVIX_MODULE_DIR}/rail.cpp
    ${TAVIX_MODULE_DIR}/settings_view.cpp
    ${TAVIX_MODULE_DIR}/rail_settings.cpp
    ${TAVIX_MODULE_DIR}/openers.cpp
    ${TAVIX_MODULE_DIR}/bench.cpp
    ${TAVIX_MODULE_DIR}/bench_runner.cpp
    ${TAVIX_MODULE_DIR}/window_bounds.cpp
  DEPS widgets menus keys about query welcome sidebar saved ai_panel schedules backup perf erd dump_dialog export_dialog server join_builder inspector designer table
  LIBS tavix_core_session tavix_core_catalog_introspect tavix_core_config_store tavix_core_sql tavix_core_json tavix_core_fmt
    tavix_core_perf tavix_core_saved tavix_core_history tavix_core_complete tavix_core_text)

tavix_app_test(workspace
  SOURCES
    ${TAVIX_APP_TESTS}/workspace/state_test.cpp
    ${TAVIX_APP_TESTS}/workspace/workspace_test.cpp
    ${TAVIX_APP_TESTS}/workspace/chrome_test.cpp
    ${TAVIX_APP_TESTS}/workspace/modal_test.cpp
    ${TAVIX_APP_TESTS}/workspace/status_test.cpp
    ${TAVIX_APP_TESTS}/workspace/actions_test.cpp
    ${TAVIX_APP_TESTS}/workspace/inspector_panel_test.cpp
    ${TAVIX_APP_TESTS}/workspace/palette_test.cpp
    ${TAVIX_APP_TESTS}/workspace/rail_settings_test.cpp
    ${TAVIX_APP_TESTS}/workspace/bench_test.cpp
    ${TAVIX_APP_TESTS}/workspace/theme_change_test.cpp
    ${TAVIX_APP_TESTS}/workspace/window_bounds_test.cpp
    ${TAVIX_APP_TESTS}/workspace/dialog_layout_test.cpp
  DEPS workspace)
# The join builder's in-memory catalog.
target_include_directories(tavix_app_workspace_tests PRIVATE ${TAVIX_APP_TESTS}/join_builder
  ${TAVIX_APP_TESTS}/grid ${TAVIX_APP_TESTS}/erd ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# The workspace without a developer runner, as every release build has it.
tavix_app_test(workspace_dev_off
  SOURCES ${TAVIX_APP_TESTS}/workspace/dev_start_off_test.cpp
  DEPS workspace)
target_include_directories(tavix_app_workspace_dev_off_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# Connecting to the test servers and the SQL Server responder.
tavix_app_test(workspace_server
  SOURCES
    ${TAVIX_APP_TESTS}/workspace/connect_server_test.cpp
    ${TAVIX_APP_TESTS}/workspace/openers_server_test.cpp
    ${TAVIX_APP_TESTS}/workspace/bench_server_test.cpp
  DEPS workspace
  LIBS tavix_tds_responder)
# The developer hooks through the workspace, where the build has them.
if(TAVIX_DEV_HOOKS)
  target_link_libraries(tavix_app_workspace_server_tests PRIVATE tavix_app_dev)
  target_link_libraries(tavix_app_workspace_tests PRIVATE tavix_app_dev)
endif()

# A window for looking at the dialogs, the status bar and the HUD.
add_executable(tavix_workspace_gallery ${TAVIX_APP_TESTS}/workspace/gallery_main.cpp)
target_link_libraries(tavix_workspace_gallery PRIVATE tavix_flags tavix_app_workspace)
target_compile_definitions(tavix_workspace_gallery PRIVATE QT_NO_EMIT)
target_include_directories(tavix_workspace_gallery PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)
set_target_properties(tavix_workspace_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
