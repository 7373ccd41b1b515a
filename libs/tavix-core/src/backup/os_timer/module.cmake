# backup/os_timer: the launchd agent (macOS) or systemd user timer (Linux) that
# starts the headless backup runner.
tavix_core_module(backup/os_timer
  SOURCES
    ${TAVIX_MODULE_DIR}/os_timer.cpp
    ${TAVIX_MODULE_DIR}/launchd.cpp
    ${TAVIX_MODULE_DIR}/systemd.cpp
  DEPS lib text config secret export backup/shell platform)

tavix_core_test(backup/os_timer
  SOURCES ${TAVIX_CORE_TESTS}/backup/os_timer/os_timer_test.cpp
    ${TAVIX_CORE_TESTS}/backup/os_timer/systemd_test.cpp
  DEPS backup/os_timer config)
target_compile_definitions(tavix_core_backup_os_timer_tests PRIVATE
  FAKE_LAUNCHCTL_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/fake-launchctl"
  FAKE_SYSTEMCTL_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/fake-systemctl")
