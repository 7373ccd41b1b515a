# lib: the error type, the runtime, strict JSON, local time.
tavix_core_module(lib
  SOURCES
    ${TAVIX_MODULE_DIR}/error.cpp
    ${TAVIX_MODULE_DIR}/error_convert.cpp
    ${TAVIX_MODULE_DIR}/error_friendly.cpp
    ${TAVIX_MODULE_DIR}/os_error.cpp
    ${TAVIX_MODULE_DIR}/dev_env.cpp
  # The engine enumeration sits in config/ but below everything else.
  HEADERS tavix/config/driver.hpp
  DEPS text
  PUBLIC fmt::fmt tavix_asio)

tavix_core_test(lib
  SOURCES
    ${TAVIX_CORE_TESTS}/lib/error_test.cpp
    ${TAVIX_CORE_TESTS}/lib/error_convert_test.cpp
    ${TAVIX_CORE_TESTS}/lib/error_friendly_test.cpp
    ${TAVIX_CORE_TESTS}/lib/library_test.cpp
  DEPS lib
  LIBS ${CMAKE_DL_LIBS})

# The developer variables' reader, compiled with the hooks and without them.
foreach(variant IN ITEMS "dev_env;-DTAVIX_DEV_HOOKS" "dev_env_off;-UTAVIX_DEV_HOOKS")
  list(GET variant 0 name)
  list(GET variant 1 hooks)
  tavix_core_test(lib_${name}
    SOURCES
      ${TAVIX_MODULE_DIR}/dev_env.cpp
      ${TAVIX_CORE_TESTS}/lib/dev_env_test.cpp
    DEPS text)
  # After the build's own definitions, so that the option does not decide here.
  target_compile_options(tavix_core_lib_${name}_tests PRIVATE ${hooks})
  target_include_directories(tavix_core_lib_${name}_tests PRIVATE ${TAVIX_CORE_INCLUDE})
endforeach()
