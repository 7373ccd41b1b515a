# designer: the table designer: its model, the frame and the shared controls.


tavix_app_module(designer
  SOURCES
    ${TAVIX_MODULE_DIR}/tasks.cpp
    ${TAVIX_MODULE_DIR}/bits.cpp
    ${TAVIX_MODULE_DIR}/controls.cpp
    ${TAVIX_MODULE_DIR}/designer_view.cpp
    ${TAVIX_MODULE_DIR}/frame_view.cpp
    ${TAVIX_MODULE_DIR}/registry.cpp
    ${TAVIX_MODULE_DIR}/options_view.cpp
    ${TAVIX_MODULE_DIR}/columns_view.cpp
    ${TAVIX_MODULE_DIR}/column_row.cpp
    ${TAVIX_MODULE_DIR}/column_detail.cpp
    ${TAVIX_MODULE_DIR}/keys_view.cpp
  DEPS designer/model widgets theme
  LIBS tavix_core_session tavix_core_catalog_introspect tavix_core_runtime)

tavix_app_test(designer
  SOURCES
    ${TAVIX_APP_TESTS}/designer/model_test.cpp
    ${TAVIX_APP_TESTS}/designer/apply_test.cpp
    ${TAVIX_APP_TESTS}/designer/frame_test.cpp
    ${TAVIX_APP_TESTS}/designer/view_test.cpp
    ${TAVIX_APP_TESTS}/designer/column_rules_test.cpp
    ${TAVIX_APP_TESTS}/designer/columns_view_test.cpp
    ${TAVIX_APP_TESTS}/designer/key_rules_test.cpp
    ${TAVIX_APP_TESTS}/designer/keys_view_test.cpp
    ${TAVIX_APP_TESTS}/designer/dev_hooks_seam_test.cpp
    ${TAVIX_APP_TESTS}/designer/layout_test.cpp
  DEPS designer)

# The designer on a real session of the test servers, through a host stand-in.
tavix_app_test(designer_server
  SOURCES
    ${TAVIX_APP_TESTS}/designer/server_test.cpp
    ${TAVIX_APP_TESTS}/designer/columns_server_test.cpp
    ${TAVIX_APP_TESTS}/designer/keys_server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS designer)
target_include_directories(tavix_app_designer_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# Opening a tab's designer through the workspace.
tavix_app_test(designer_open
  SOURCES ${TAVIX_APP_TESTS}/designer/open_test.cpp
  DEPS workspace)
target_include_directories(tavix_app_designer_open_tests PRIVATE ${TAVIX_APP_TESTS}/workspace)

# The designer's states as PNG files.
add_executable(tavix_designer_gallery
  ${TAVIX_APP_TESTS}/designer/gallery_main.cpp
  ${TAVIX_APP_TESTS}/widgets/gallery.cpp)
target_include_directories(tavix_designer_gallery PRIVATE ${TAVIX_APP_TESTS}/widgets ${TAVIX_APP_TESTS}/designer ${TAVIX_APP_TESTS}/support)
target_link_libraries(tavix_designer_gallery PRIVATE tavix_flags tavix_app_designer tavix_app_widgets Qt6::Test)
set_target_properties(tavix_designer_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
