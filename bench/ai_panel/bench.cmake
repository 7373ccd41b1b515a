# ai_panel: a 64 KB reply with 20 code blocks streamed in 1 KB pieces into an
# offscreen assistant panel; the p99 of one poll's update beside the 16 ms frame.
if(TARGET tavix_app_ai_panel)
  tavix_bench(ai_panel SOURCES ${BENCH_DIR}/ai_panel_bench.cpp LIBS tavix_app_ai_panel)
  target_compile_definitions(bench_ai_panel PRIVATE QT_NO_EMIT)
endif()
