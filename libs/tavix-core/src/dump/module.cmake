# dump: the SQL dump of one table or a whole database into one script,
# written under a partial name and published by rename.
tavix_core_module(dump
  SOURCES
    ${TAVIX_MODULE_DIR}/dump.cpp
    ${TAVIX_MODULE_DIR}/dump_file.cpp
    ${TAVIX_MODULE_DIR}/my_functions.cpp
    ${TAVIX_MODULE_DIR}/pg_objects.cpp
    ${TAVIX_MODULE_DIR}/script.cpp
  DEPS export catalog/introspect ddl/postgres driver/mysql json platform session runtime sql timefmt text)

# g++ 12 pairs asio's coroutine-frame operator new and delete wrongly when it
# inlines them into large coroutines (a known false positive).
target_compile_options(tavix_core_dump PRIVATE -Wno-mismatched-new-delete)

tavix_core_test(dump
  SOURCES ${TAVIX_CORE_TESTS}/dump/script_test.cpp ${TAVIX_CORE_TESTS}/dump/dump_file_test.cpp
  DEPS dump)

tavix_core_test(dump_server
  SOURCES
    ${TAVIX_CORE_TESTS}/dump/dump_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS dump export catalog/introspect session
  SERVER)
target_include_directories(tavix_core_dump_server_tests PRIVATE ${TAVIX_CORE_TESTS}/session)
