# backup/shell: finding MySQL Shell and probing its version, reading its
# failures, the job scripts, output parsing and the runner.
tavix_core_module(backup/shell
  SOURCES
    ${TAVIX_MODULE_DIR}/locate.cpp
    ${TAVIX_MODULE_DIR}/capture.cpp
    ${TAVIX_MODULE_DIR}/info.cpp
    ${TAVIX_MODULE_DIR}/classify.cpp
    ${TAVIX_MODULE_DIR}/script.cpp
    ${TAVIX_MODULE_DIR}/parse.cpp
    ${TAVIX_MODULE_DIR}/run.cpp
  DEPS lib runtime text json config process platform backup/types backup/job)

tavix_core_test(backup/shell
  SOURCES
    ${TAVIX_CORE_TESTS}/backup/shell/shell_test.cpp
    ${TAVIX_CORE_TESTS}/backup/shell/classify_test.cpp
    ${TAVIX_CORE_TESTS}/backup/shell/script_test.cpp
    ${TAVIX_CORE_TESTS}/backup/shell/parse_test.cpp
    ${TAVIX_CORE_TESTS}/backup/shell/run_test.cpp
  DEPS backup/shell)
target_compile_definitions(tavix_core_backup_shell_tests PRIVATE FAKE_MYSQLSH_PATH="$<TARGET_FILE:fake-mysqlsh>")
add_dependencies(tavix_core_backup_shell_tests fake-mysqlsh)
