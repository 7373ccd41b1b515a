# json: the strict JSON reader (no duplicate keys, "line L column C" errors),
# typed field checks, and the writer of pretty and compact text.
tavix_core_module(json
  SOURCES
    ${TAVIX_MODULE_DIR}/value.cpp
    ${TAVIX_MODULE_DIR}/parse.cpp
    ${TAVIX_MODULE_DIR}/write.cpp
    ${TAVIX_MODULE_DIR}/fields.cpp
    ${TAVIX_MODULE_DIR}/reindent.cpp
  DEPS lib text)

tavix_core_test(json
  SOURCES
    ${TAVIX_CORE_TESTS}/json/parse_test.cpp
    ${TAVIX_CORE_TESTS}/json/write_test.cpp
    ${TAVIX_CORE_TESTS}/json/fields_test.cpp
    ${TAVIX_CORE_TESTS}/json/reindent_test.cpp
  DEPS json)
