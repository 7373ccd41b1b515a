# backup/swap: the temporary and set-aside names of Replace and the atomic swap-in.
tavix_core_module(backup/swap
  SOURCES
    ${TAVIX_MODULE_DIR}/names.cpp
    ${TAVIX_MODULE_DIR}/swap.cpp
  DEPS lib sql text timefmt backup/types backup/db backup/safety
  PRIVATE tavix_openssl_calls)

tavix_core_test(backup/swap
  SOURCES ${TAVIX_CORE_TESTS}/backup/swap/names_test.cpp
  DEPS backup/swap)

tavix_core_test(backup/swap_server
  SOURCES ${TAVIX_CORE_TESTS}/backup/swap/swap_test.cpp
  DEPS backup/swap backup/db config
  SERVER)
