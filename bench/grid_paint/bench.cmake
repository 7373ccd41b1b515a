# grid_paint: frames of the result grid painted offscreen into a QImage
# while a writer appends a million rows, while scrolling the finished result
# and over a 1 MB cell; beside a QTableView over the same result, and the
# grid's heap beside a QStandardItemModel copy.
tavix_bench(grid_paint SOURCES ${BENCH_DIR}/grid_paint_bench.cpp LIBS tavix_app_grid fmt::fmt Qt6::Widgets)
target_compile_definitions(bench_grid_paint PRIVATE QT_NO_EMIT)
