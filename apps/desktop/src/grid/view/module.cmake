# grid/view: the result grid's painter and widget.
tavix_app_module(grid/view
  SOURCES
    ${TAVIX_MODULE_DIR}/paint.cpp
    ${TAVIX_MODULE_DIR}/grid_view.cpp
  DEPS grid theme keys widgets export_dialog app)

tavix_app_test(grid_view
  SOURCES
    ${TAVIX_APP_TESTS}/grid/paint_test.cpp
    ${TAVIX_APP_TESTS}/grid/grid_view_test.cpp
  DEPS grid/view)
