# config: connection profiles (ConnectionConfig, Environment, SslMode, URLs),
# random ids and the per-user data folder.
tavix_core_module(config
  SOURCES
    ${TAVIX_MODULE_DIR}/connection_config.cpp
    ${TAVIX_MODULE_DIR}/from_url.cpp
    ${TAVIX_MODULE_DIR}/data_dir.cpp
    ${TAVIX_MODULE_DIR}/uuid.cpp
  DEPS lib json text)

tavix_core_test(config
  SOURCES
    ${TAVIX_CORE_TESTS}/config/connection_config_test.cpp
    ${TAVIX_CORE_TESTS}/config/from_url_test.cpp
    ${TAVIX_CORE_TESTS}/config/data_dir_test.cpp
  DEPS config)
