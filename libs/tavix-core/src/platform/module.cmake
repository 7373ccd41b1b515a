# platform: the system calls whose macOS and Linux forms differ.
tavix_core_module(platform
  SOURCES ${TAVIX_MODULE_DIR}/os.cpp ${TAVIX_MODULE_DIR}/file_sync.cpp)

tavix_core_test(platform
  SOURCES ${TAVIX_CORE_TESTS}/platform/os_test.cpp ${TAVIX_CORE_TESTS}/platform/file_sync_test.cpp
  DEPS platform)
