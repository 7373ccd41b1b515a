# backup/system: keeping the machine awake during a job; free disk space.
tavix_core_module(backup/system
  SOURCES
    ${TAVIX_MODULE_DIR}/keep_awake.cpp
    ${TAVIX_MODULE_DIR}/free_space.cpp
  DEPS lib process)

tavix_core_test(backup/system
  SOURCES ${TAVIX_CORE_TESTS}/backup/system/keep_awake_test.cpp
  DEPS backup/system)
