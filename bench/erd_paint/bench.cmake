# erd_paint: frames of the diagram canvas painted offscreen into a QImage at
# several zooms, with and without a hub lit, and the tab's layout pass cold
# and warm, on the seeded 500-table schema (and one of 5,000 for growth),
# against the frame and pass budgets; on the 500-table schema also a pointer
# move (alone and with its repaint) and a frame of dragging 20 tables; on both
# the first frame after each zoom change or jump, and a fit animation.
tavix_bench(erd_paint SOURCES ${BENCH_DIR}/erd_paint_bench.cpp LIBS bench_erd_schema tavix_app_erd fmt::fmt)
