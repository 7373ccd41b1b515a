# palette: opening the command palette and typing a 12-character query key by
# key over 10,000 and 50,000 tables (plus commands, themes, 200 profiles and
# 40 history entries), beside the 16 ms frame.
tavix_bench(palette SOURCES ${BENCH_DIR}/palette_bench.cpp LIBS tavix_app_workspace)
target_compile_definitions(bench_palette PRIVATE QT_NO_EMIT)
