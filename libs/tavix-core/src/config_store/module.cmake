# config_store: the connection store (connections.json, groups, passwords).
tavix_core_module(config_store
  SOURCES
    ${TAVIX_MODULE_DIR}/store_file.cpp
    ${TAVIX_MODULE_DIR}/connection_store.cpp
  DEPS config json saved secret text timefmt)

tavix_core_test(config_store
  SOURCES ${TAVIX_CORE_TESTS}/config_store/connection_store_test.cpp
  DEPS config_store)
