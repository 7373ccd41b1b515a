# erd_designer: what one render of a diagram tab in designer mode derives
# (the staged statements, the findings and the rebuild with the overlay) on
# 300 tables of 20 columns with 20 drafts, beside a plain rebuild of the same
# catalog and the 16 ms frame.
tavix_bench(erd_designer SOURCES ${BENCH_DIR}/erd_designer_bench.cpp LIBS tavix_app_erd fmt::fmt)
# The staged tables load on a stand-in console.
target_include_directories(bench_erd_designer PRIVATE ${CMAKE_SOURCE_DIR}/apps/desktop/tests/support)
