# export: export formats and remembered preferences, the streaming result
# writer (CSV, TSV, JSON, JSON lines, Markdown, HTML, XLSX, SQL statements),
# the boxed text table, and the request the export dialog takes.
find_package(ZLIB REQUIRED)

tavix_core_module(export
  SOURCES
    ${TAVIX_MODULE_DIR}/options.cpp
    ${TAVIX_MODULE_DIR}/sql_format.cpp
    ${TAVIX_MODULE_DIR}/text_formats.cpp
    ${TAVIX_MODULE_DIR}/text_table.cpp
    ${TAVIX_MODULE_DIR}/writer.cpp
    ${TAVIX_MODULE_DIR}/xlsx.cpp
  DEPS lib config result sql json saved text fmt
  PUBLIC fmt::fmt
  PRIVATE ZLIB::ZLIB)

tavix_core_test(export
  SOURCES
    ${TAVIX_CORE_TESTS}/export/options_test.cpp
    ${TAVIX_CORE_TESTS}/export/writer_test.cpp
    ${TAVIX_CORE_TESTS}/export/xlsx_tools_test.cpp
  DEPS export
  LIBS ZLIB::ZLIB)

# Generated statements run on the test servers.
tavix_core_test(export_server
  SOURCES
    ${TAVIX_CORE_TESTS}/export/export_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS export session catalog/introspect
  SERVER)
target_include_directories(tavix_core_export_server_tests PRIVATE ${TAVIX_CORE_TESTS}/session)
