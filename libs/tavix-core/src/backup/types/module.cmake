# backup/types: scopes, dump and restore options, credentials and their JSON forms.
tavix_core_module(backup/types
  SOURCES
    ${TAVIX_MODULE_DIR}/scope.cpp
    ${TAVIX_MODULE_DIR}/options.cpp
  DEPS lib json config)

tavix_core_test(backup/types
  SOURCES ${TAVIX_CORE_TESTS}/backup/types/types_test.cpp
  DEPS backup/types backup/job)
