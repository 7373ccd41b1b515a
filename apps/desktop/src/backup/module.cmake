# backup: the Backup tab: the view's state and its plain form.
tavix_app_module(backup
  SOURCES
    ${TAVIX_MODULE_DIR}/render.cpp
    ${TAVIX_MODULE_DIR}/problems.cpp
    ${TAVIX_MODULE_DIR}/dump_card.cpp
    ${TAVIX_MODULE_DIR}/view/restore_look.cpp
    ${TAVIX_MODULE_DIR}/view/history_list.cpp
    ${TAVIX_MODULE_DIR}/view/restore_options.cpp
    ${TAVIX_MODULE_DIR}/view/restore_form.cpp
    ${TAVIX_MODULE_DIR}/view/frame.cpp
    ${TAVIX_MODULE_DIR}/editor.cpp
    ${TAVIX_MODULE_DIR}/row_summary.cpp
    ${TAVIX_MODULE_DIR}/schedules_page.cpp
    ${TAVIX_MODULE_DIR}/when.cpp
    ${TAVIX_MODULE_DIR}/view/inputs.cpp
    ${TAVIX_MODULE_DIR}/view/dropdown.cpp
    ${TAVIX_MODULE_DIR}/view/picker.cpp
    ${TAVIX_MODULE_DIR}/view/panel_frame.cpp
    ${TAVIX_MODULE_DIR}/view/log_box.cpp
    ${TAVIX_MODULE_DIR}/view/checks_view.cpp
    ${TAVIX_MODULE_DIR}/view/job_view.cpp
    ${TAVIX_MODULE_DIR}/view/scope_list.cpp
    ${TAVIX_MODULE_DIR}/view/backup_form.cpp
    ${TAVIX_MODULE_DIR}/backup_tab.cpp
  DEPS backup/model app widgets theme schedules
  LIBS tavix_core_backup_schedule tavix_core_backup_os_timer tavix_core_backup_backup_run tavix_core_backup_restore_run tavix_core_backup_safety tavix_core_backup_preflight tavix_core_backup_db tavix_core_backup_shell tavix_core_process tavix_core_backup_history tavix_core_config_store tavix_core_session tavix_core_fmt fmt::fmt ICU::uc)

tavix_app_test(backup
  SOURCES
    ${TAVIX_APP_TESTS}/backup/backup_view_test.cpp
    ${TAVIX_APP_TESTS}/backup/restore_look_test.cpp
    ${TAVIX_APP_TESTS}/backup/frame_test.cpp
    ${TAVIX_APP_TESTS}/backup/gallery.cpp
    ${TAVIX_APP_TESTS}/widgets/gallery.cpp
    ${TAVIX_APP_TESTS}/backup/restore_view_test.cpp
    ${TAVIX_APP_TESTS}/backup/autopilot_test.cpp
    ${TAVIX_APP_TESTS}/backup/render_test.cpp
    ${TAVIX_APP_TESTS}/backup/schedules_test.cpp
    ${TAVIX_APP_TESTS}/backup/row_summary_test.cpp
    ${TAVIX_APP_TESTS}/backup/picker_test.cpp
    ${TAVIX_APP_TESTS}/backup/job_view_test.cpp
    ${TAVIX_APP_TESTS}/backup/form_test.cpp
    ${TAVIX_APP_TESTS}/backup/layout_test.cpp
  DEPS backup)
target_compile_definitions(tavix_app_backup_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>"
  FAKE_LAUNCHCTL_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/fake-launchctl"
  FAKE_SYSTEMCTL_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/fake-systemctl")
add_dependencies(tavix_app_backup_tests fake-mysqlsh)

# Tests that switch a server global, and the restores whose preflight reads
# one (local_infile), take the lock of every such test.
tavix_app_test(backup/globals
  SOURCES
    ${TAVIX_APP_TESTS}/backup/local_infile_test.cpp
    ${TAVIX_APP_TESTS}/backup/backup_tab_test.cpp
  DEPS backup
  LOCK mysql_globals)
target_compile_definitions(tavix_app_backup_globals_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>")
add_dependencies(tavix_app_backup_globals_tests fake-mysqlsh)

# The backup tab's four tabs in a fixture state as PNG files (scripts/screenshots).
add_executable(tavix_backup_gallery
  ${TAVIX_APP_TESTS}/backup/gallery_main.cpp
  ${TAVIX_APP_TESTS}/backup/gallery.cpp
  ${TAVIX_APP_TESTS}/widgets/gallery.cpp)
target_link_libraries(tavix_backup_gallery PRIVATE tavix_flags tavix_app_backup)
set_target_properties(tavix_backup_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
