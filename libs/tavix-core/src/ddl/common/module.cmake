# ddl/common: the table design model, the server description and the text
# helpers every DDL dialect shares. Pure values and functions.
tavix_core_module(ddl/common
  SOURCES
    ${TAVIX_MODULE_DIR}/common.cpp
    ${TAVIX_MODULE_DIR}/design.cpp
    ${TAVIX_MODULE_DIR}/server_info.cpp
  DEPS lib text)

tavix_core_test(ddl/common
  SOURCES ${TAVIX_CORE_TESTS}/ddl/common/common_test.cpp
  DEPS ddl/common)
