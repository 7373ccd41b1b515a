# erd: the diagram model built from the catalog, automatic layout, connector
# routes, stored diagram files, and Mermaid and DBML text.
tavix_core_module(erd
  SOURCES
    ${TAVIX_MODULE_DIR}/model.cpp
    ${TAVIX_MODULE_DIR}/name_filter.cpp
    ${TAVIX_MODULE_DIR}/layout.cpp
    ${TAVIX_MODULE_DIR}/layout_component.cpp
    ${TAVIX_MODULE_DIR}/route.cpp
    ${TAVIX_MODULE_DIR}/text.cpp
    ${TAVIX_MODULE_DIR}/saved.cpp
  DEPS lib catalog text json saved config)

tavix_core_test(erd
  SOURCES
    ${TAVIX_CORE_TESTS}/erd/model_test.cpp
    ${TAVIX_CORE_TESTS}/erd/layout_test.cpp
    ${TAVIX_CORE_TESTS}/erd/route_test.cpp
    ${TAVIX_CORE_TESTS}/erd/text_test.cpp
    ${TAVIX_CORE_TESTS}/erd/saved_test.cpp
    ${TAVIX_CORE_TESTS}/erd/dbml_check_test.cpp
  DEPS erd)

tavix_core_test(erd/server
  SOURCES
    ${TAVIX_CORE_TESTS}/erd/erd_server_test.cpp
    ${TAVIX_CORE_TESTS}/session/session_test_support.cpp
  DEPS erd catalog/introspect session
  SERVER)
target_include_directories(tavix_core_erd_server_tests PRIVATE ${TAVIX_CORE_TESTS}/session)
