# lib: the error type, the runtime, strict JSON, local time.
tavix_core_module(lib
  SOURCES
    ${TAVIX_MODULE_DIR}/error.cpp
    ${TAVIX_MODULE_DIR}/error_convert.cpp
    ${TAVIX_MODULE_DIR}/error_friendly.cpp
    ${TAVIX_MODULE_DIR}/os_error.cpp
  # The engine enumeration sits in config/ but below everything else.
  HEADERS tavix/config/driver.hpp
  DEPS text
  PUBLIC fmt::fmt tavix_asio)

tavix_core_test(lib
  SOURCES
    ${TAVIX_CORE_TESTS}/lib/error_test.cpp
    ${TAVIX_CORE_TESTS}/lib/error_convert_test.cpp
    ${TAVIX_CORE_TESTS}/lib/error_friendly_test.cpp
  DEPS lib)
