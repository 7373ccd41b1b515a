# chrome: the status bar's per-frame work over 20 tabs of 100,000 x 10 rows
# beside the 16 ms frame, and a writer's append rate while the bar polls at
# 60 Hz beside the same writer alone.
tavix_bench(chrome SOURCES ${BENCH_DIR}/main.cpp LIBS tavix_app_workspace)
target_compile_definitions(bench_chrome PRIVATE QT_NO_EMIT)
