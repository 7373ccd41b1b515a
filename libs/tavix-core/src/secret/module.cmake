# secret: the keychain seam (libsecret here) and an in-memory store for tests.
tavix_core_module(secret
  SOURCES
    ${TAVIX_MODULE_DIR}/memory_secret_store.cpp
    ${TAVIX_MODULE_DIR}/libsecret_store.cpp
  DEPS lib
  PRIVATE PkgConfig::LIBSECRET)

tavix_core_test(secret
  SOURCES ${TAVIX_CORE_TESTS}/secret/secret_store_test.cpp
  DEPS secret)

# The real Secret Service: a private D-Bus session with an unlocked gnome-keyring.
add_test(NAME SecretStore.GnomeKeyring
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-keyring $<TARGET_FILE:tavix_core_secret_tests> --gtest_filter=SystemSecretStore.*)
set_tests_properties(SecretStore.GnomeKeyring PROPERTIES LABELS "core" ENVIRONMENT "TAVIX_TEST_KEYRING=1")
