# perf: the frame clock of the main window, the interval histogram and the
# benchmark's latency hold.

tavix_app_module(perf
  SOURCES
    ${TAVIX_MODULE_DIR}/frame_clock.cpp
  DEPS app
  LIBS tavix_core_perf)

tavix_app_test(perf
  SOURCES
    ${TAVIX_APP_TESTS}/perf/frame_clock_test.cpp
  DEPS perf)
