# browse: table browsing requests (filters, raw condition, sort, row window)
# turned into SQL, and the session's paged reads and filtered counts.
tavix_core_module(browse
  SOURCES
    ${TAVIX_MODULE_DIR}/browse.cpp
    ${TAVIX_MODULE_DIR}/run.cpp
  DEPS catalog sql text session runtime result)

# g++ 12 pairs asio's coroutine-frame operator new and delete wrongly when it
# inlines them into large coroutines (a known false positive).
target_compile_options(tavix_core_browse PRIVATE -Wno-mismatched-new-delete)

tavix_core_test(browse
  SOURCES ${TAVIX_CORE_TESTS}/browse/browse_test.cpp
  DEPS browse)
