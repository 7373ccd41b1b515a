# backup/safety: the rules a restore passes before it starts, and restore names.
tavix_core_module(backup/safety
  SOURCES ${TAVIX_MODULE_DIR}/safety.cpp
  DEPS lib text config backup/types)

tavix_core_test(backup/safety
  SOURCES ${TAVIX_CORE_TESTS}/backup/safety/safety_test.cpp
  DEPS backup/safety)
