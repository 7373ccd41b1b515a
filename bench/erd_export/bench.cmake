# erd_export: the SVG document of the seeded 500-table, 800-key schema,
# built on the UI thread, against the 16.7 ms frame; the PNG job beside
# rsvg-convert at the same scale, and its peak added memory beside the buffer.
tavix_bench(erd_export SOURCES ${BENCH_DIR}/erd_export_bench.cpp LIBS bench_erd_schema tavix_app_erd fmt::fmt)
