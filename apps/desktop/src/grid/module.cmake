# grid: the result grid's painter and widget.
tavix_app_module(grid
  SOURCES
    ${TAVIX_MODULE_DIR}/paint.cpp
    ${TAVIX_MODULE_DIR}/mono_text.cpp
    ${TAVIX_MODULE_DIR}/grid_view.cpp
    ${TAVIX_MODULE_DIR}/editor_overlay.cpp
  DEPS grid/model theme keys widgets export_dialog app)

tavix_app_test(grid_view
  SOURCES
    ${TAVIX_APP_TESTS}/grid/paint_test.cpp
    ${TAVIX_APP_TESTS}/grid/mono_text_test.cpp
    ${TAVIX_APP_TESTS}/grid/grid_view_test.cpp
    ${TAVIX_APP_TESTS}/grid/editor_overlay_test.cpp
  DEPS grid)

add_executable(tavix_grid_gallery
  ${TAVIX_APP_TESTS}/grid/gallery_main.cpp
  ${TAVIX_APP_TESTS}/widgets/gallery.cpp)
target_include_directories(tavix_grid_gallery PRIVATE ${TAVIX_APP_TESTS}/widgets)
target_link_libraries(tavix_grid_gallery PRIVATE tavix_flags tavix_app_grid Qt6::Test)
set_target_properties(tavix_grid_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
