# designer_typing: 20 characters typed into one column's name input of a
# loaded 1,000-column, 50-index design, each timed from the key event to the
# end of the next paint, against one 120 Hz frame (8.3 ms); and the time to
# the first paint of the Columns section, against 300 ms.
if(TARGET tavix_app_designer)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  tavix_bench(designer_typing SOURCES ${BENCH_DIR}/designer_typing_bench.cpp LIBS tavix_app_designer Qt6::Test)
  target_compile_definitions(bench_designer_typing PRIVATE QT_NO_EMIT)
endif()
