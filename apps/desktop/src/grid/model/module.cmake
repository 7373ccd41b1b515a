# grid/model: the result grid's model (no widgets).
tavix_app_module(grid/model NO_WIDGETS
  SOURCES
    ${TAVIX_MODULE_DIR}/edits.cpp
    ${TAVIX_MODULE_DIR}/col_edit.cpp
    ${TAVIX_MODULE_DIR}/row_subset.cpp
    ${TAVIX_MODULE_DIR}/data_grid.cpp
    ${TAVIX_MODULE_DIR}/staging.cpp
    ${TAVIX_MODULE_DIR}/editors.cpp
    ${TAVIX_MODULE_DIR}/commit_outcome.cpp
    ${TAVIX_MODULE_DIR}/navigation.cpp
    ${TAVIX_MODULE_DIR}/pointer.cpp
    ${TAVIX_MODULE_DIR}/sort_search.cpp
    ${TAVIX_MODULE_DIR}/copying.cpp
    ${TAVIX_MODULE_DIR}/menu.cpp
  DEPS keys app
  LIBS tavix_core_result tavix_core_fmt tavix_core_export tavix_core_session tavix_core_sql tavix_core_json
    tavix_core_edit tavix_core_catalog tavix_core_timefmt)

tavix_app_test(grid
  SOURCES
    ${TAVIX_APP_TESTS}/grid/data_grid_test.cpp
    ${TAVIX_APP_TESTS}/grid/edits_test.cpp
    ${TAVIX_APP_TESTS}/grid/editors_test.cpp
    ${TAVIX_APP_TESTS}/grid/navigation_test.cpp
    ${TAVIX_APP_TESTS}/grid/copying_test.cpp
    ${TAVIX_APP_TESTS}/grid/menu_test.cpp
    ${TAVIX_APP_TESTS}/grid/row_subset_test.cpp
  DEPS grid/model)

tavix_app_test(grid_server
  SOURCES
    ${TAVIX_APP_TESTS}/grid/copy_as_server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS grid/model
  LIBS tavix_test_support)
target_include_directories(tavix_app_grid_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session)
