# backup/shell: finding MySQL Shell and probing its version.
tavix_core_module(backup/shell
  SOURCES
    ${TAVIX_MODULE_DIR}/locate.cpp
    ${TAVIX_MODULE_DIR}/info.cpp
  DEPS lib runtime text)

tavix_core_test(backup/shell
  SOURCES ${TAVIX_CORE_TESTS}/backup/shell/shell_test.cpp
  DEPS backup/shell)
