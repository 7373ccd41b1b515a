# backup/preflight: preflight findings and their synchronous rules.
tavix_core_module(backup/preflight
  SOURCES ${TAVIX_MODULE_DIR}/rules.cpp
  DEPS lib fmt text backup/types backup/db backup/dump_info backup/shell backup/system)

tavix_core_test(backup/preflight
  SOURCES ${TAVIX_CORE_TESTS}/backup/preflight/rules_test.cpp
  DEPS backup/preflight)
