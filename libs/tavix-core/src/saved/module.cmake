# saved: the atomic file writer and the keep-aside of unreadable files.
tavix_core_module(saved
  SOURCES
    ${TAVIX_MODULE_DIR}/write_atomic.cpp
    ${TAVIX_MODULE_DIR}/file_lock.cpp
  DEPS lib config text timefmt)

tavix_core_test(saved
  SOURCES
    ${TAVIX_CORE_TESTS}/saved/write_atomic_test.cpp
    ${TAVIX_CORE_TESTS}/saved/file_lock_test.cpp
  DEPS saved)
