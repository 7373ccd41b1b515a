# saved: the atomic file writer, the keep-aside of unreadable files, and the
# saved-query store with its folder tree (saved_queries.json).
tavix_core_module(saved
  SOURCES
    ${TAVIX_MODULE_DIR}/write_atomic.cpp
    ${TAVIX_MODULE_DIR}/stale_temporaries.cpp
    ${TAVIX_MODULE_DIR}/folder_path.cpp
    ${TAVIX_MODULE_DIR}/saved_query.cpp
    ${TAVIX_MODULE_DIR}/saved_store.cpp
    ${TAVIX_MODULE_DIR}/folder_tree.cpp
    ${TAVIX_MODULE_DIR}/operations.cpp
    ${TAVIX_MODULE_DIR}/bundle.cpp
    ${TAVIX_MODULE_DIR}/file_lock.cpp
    ${TAVIX_MODULE_DIR}/read_file.cpp
    ${TAVIX_MODULE_DIR}/salvage.cpp
    ${TAVIX_MODULE_DIR}/merge_write.cpp
  DEPS lib config json text text/unicode timefmt platform)

tavix_core_test(saved
  SOURCES
    ${TAVIX_CORE_TESTS}/saved/write_atomic_test.cpp
    ${TAVIX_CORE_TESTS}/saved/folder_path_test.cpp
    ${TAVIX_CORE_TESTS}/saved/saved_query_test.cpp
    ${TAVIX_CORE_TESTS}/saved/saved_store_test.cpp
    ${TAVIX_CORE_TESTS}/saved/operations_test.cpp
    ${TAVIX_CORE_TESTS}/saved/bundle_test.cpp
    ${TAVIX_CORE_TESTS}/saved/file_lock_test.cpp
    ${TAVIX_CORE_TESTS}/saved/merge_write_test.cpp
  DEPS saved)
