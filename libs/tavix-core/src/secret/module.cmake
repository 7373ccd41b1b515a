# secret: the keychain seam (libsecret here) and an in-memory store for tests.
tavix_core_module(secret
  SOURCES
    ${TAVIX_MODULE_DIR}/memory_secret_store.cpp
    ${TAVIX_MODULE_DIR}/libsecret_store.cpp
  DEPS lib
  PRIVATE tavix_libsecret_headers ${CMAKE_DL_LIBS})

# The real Secret Service: each test runs in a private D-Bus session with
# an unlocked gnome-keyring.
tavix_core_test(secret
  SOURCES ${TAVIX_CORE_TESTS}/secret/secret_store_test.cpp
  DEPS secret
  LAUNCHER ${CMAKE_SOURCE_DIR}/scripts/with-keyring)
