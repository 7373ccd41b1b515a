# erd: the diagram tab: its model, card geometry, the canvas painter and the view.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
# librsvg, cairo and GObject load on the first PNG export (png_export.cpp):
# linked, they and some thirty libraries under them would load at every start.
add_library(tavix_rsvg_headers INTERFACE)
target_include_directories(tavix_rsvg_headers SYSTEM INTERFACE ${RSVG_INCLUDE_DIRS})
target_link_libraries(tavix_rsvg_headers INTERFACE ${CMAKE_DL_LIBS})
tavix_app_module(erd
  SOURCES
    ${TAVIX_MODULE_DIR}/canvas/qt_surface.cpp
    ${TAVIX_MODULE_DIR}/canvas/kept_layer.cpp
    ${TAVIX_MODULE_DIR}/canvas/thin_stroke.cpp
    ${TAVIX_MODULE_DIR}/png_export.cpp
    ${TAVIX_MODULE_DIR}/search_list.cpp
    ${TAVIX_MODULE_DIR}/menu_view.cpp
    ${TAVIX_MODULE_DIR}/inline_view.cpp
    ${TAVIX_MODULE_DIR}/toolbar_view.cpp
    ${TAVIX_MODULE_DIR}/erd_view.cpp
    ${TAVIX_MODULE_DIR}/review_panel.cpp
    ${TAVIX_MODULE_DIR}/fk_popover.cpp
    ${TAVIX_MODULE_DIR}/erd_view_export.cpp
  DEPS erd/model widgets theme app keys designer/model
  LIBS tavix_core_erd tavix_core_saved tavix_core_sql tavix_core_ddl_load tavix_core_complete tavix_core_export tavix_core_ddl_mysql tavix_core_ddl_mssql tavix_core_ddl_postgres tavix_core_session tavix_core_catalog_introspect tavix_core_ddl_common tavix_core_fmt fmt::fmt tavix_rsvg_headers)

tavix_app_test(erd
  SOURCES
    ${TAVIX_APP_TESTS}/erd/card_geom_test.cpp
    ${TAVIX_APP_TESTS}/erd/routes_test.cpp
    ${TAVIX_APP_TESTS}/erd/render_test.cpp
    ${TAVIX_APP_TESTS}/erd/rebuild_test.cpp
    ${TAVIX_APP_TESTS}/erd/paint_test.cpp
    ${TAVIX_APP_TESTS}/erd/view_test.cpp
    ${TAVIX_APP_TESTS}/erd/viewport_test.cpp
    ${TAVIX_APP_TESTS}/erd/pointer_test.cpp
    ${TAVIX_APP_TESTS}/erd/overlays_test.cpp
    ${TAVIX_APP_TESTS}/erd/focus_test.cpp
    ${TAVIX_APP_TESTS}/erd/input_test.cpp
    ${TAVIX_APP_TESTS}/erd/svg_test.cpp
    ${TAVIX_APP_TESTS}/erd/export_test.cpp
    ${TAVIX_APP_TESTS}/erd/menu_test.cpp
    ${TAVIX_APP_TESTS}/erd/inline_test.cpp
    ${TAVIX_APP_TESTS}/erd/toolbar_test.cpp
    ${TAVIX_APP_TESTS}/erd/png_test.cpp
    ${TAVIX_APP_TESTS}/erd/thin_stroke_test.cpp
    ${TAVIX_APP_TESTS}/erd/designer_test.cpp
    ${TAVIX_APP_TESTS}/erd/designer_stage_test.cpp
    ${TAVIX_APP_TESTS}/erd/designer_link_test.cpp
    ${TAVIX_APP_TESTS}/erd/designer_apply_test.cpp
    ${TAVIX_APP_TESTS}/erd/review_view_test.cpp
  DEPS erd)

# The view on a real session of each test server.
tavix_app_test(erd/server
  SOURCES
    ${TAVIX_APP_TESTS}/erd/server_test.cpp
    ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests/session/session_test_support.cpp
  DEPS erd)
target_include_directories(tavix_app_erd_server_tests PRIVATE ${CMAKE_SOURCE_DIR}/libs/tavix-core/tests)

# The fixture diagram of a test server as PNG files (scripts/erd-screenshots).
add_executable(tavix_erd_gallery
  ${TAVIX_APP_TESTS}/erd/gallery_main.cpp
  ${TAVIX_APP_TESTS}/widgets/gallery.cpp)
target_include_directories(tavix_erd_gallery PRIVATE ${TAVIX_APP_TESTS}/widgets)
target_link_libraries(tavix_erd_gallery PRIVATE tavix_flags tavix_app_erd tavix_app_widgets Qt6::Test)
set_target_properties(tavix_erd_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Opening diagram tabs through the workspace.
tavix_app_test(erd_open
  SOURCES ${TAVIX_APP_TESTS}/erd/open_test.cpp
  DEPS workspace)
target_include_directories(tavix_app_erd_open_tests PRIVATE ${TAVIX_APP_TESTS}/workspace)
