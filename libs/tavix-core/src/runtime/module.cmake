# runtime: the process-wide database runtime, TLS set-up and async primitives.
tavix_core_module(runtime
  SOURCES
    ${TAVIX_MODULE_DIR}/runtime.cpp
    ${TAVIX_MODULE_DIR}/tls.cpp
    ${TAVIX_MODULE_DIR}/join_handle.cpp
    ${TAVIX_MODULE_DIR}/async_mutex.cpp
    ${TAVIX_MODULE_DIR}/notify.cpp
    ${TAVIX_MODULE_DIR}/cancel_token.cpp
  DEPS lib
  PUBLIC tavix_asio Threads::Threads
  PRIVATE tavix_openssl_calls)

tavix_core_test(runtime
  SOURCES
    ${TAVIX_CORE_TESTS}/runtime/runtime_test.cpp
    ${TAVIX_CORE_TESTS}/runtime/sync_test.cpp
    ${TAVIX_CORE_TESTS}/runtime/race_test.cpp
    ${TAVIX_CORE_TESTS}/runtime/join_handle_test.cpp
  DEPS runtime
  LIBS OpenSSL::SSL OpenSSL::Crypto)
