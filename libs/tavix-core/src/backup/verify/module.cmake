# backup/verify: dump verification on scoped worker threads and the SHA-256 manifest.
tavix_core_module(backup/verify
  SOURCES
    ${TAVIX_MODULE_DIR}/files.cpp
    ${TAVIX_MODULE_DIR}/decode.cpp
    ${TAVIX_MODULE_DIR}/verify.cpp
    ${TAVIX_MODULE_DIR}/manifest.cpp
  DEPS lib json text saved backup/types
  PRIVATE PkgConfig::ZSTD ZLIB::ZLIB tavix_openssl_calls)

tavix_core_test(backup/verify
  SOURCES
    ${TAVIX_CORE_TESTS}/backup/verify/verify_test.cpp
    ${TAVIX_CORE_TESTS}/backup/verify/decode_test.cpp
  DEPS backup/verify
  LIBS tavix_dumpkit)
