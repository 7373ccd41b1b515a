# theme_change: a live theme change, a zoom step and the first switch to each
# built-in theme with ten query tabs, the inspector and the Settings dialog
# open, against the 100 ms limit.
tavix_bench(theme_change SOURCES ${BENCH_DIR}/main.cpp LIBS tavix_app_workspace)
target_compile_definitions(bench_theme_change PRIVATE QT_NO_EMIT)
