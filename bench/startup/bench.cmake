# startup: spawn to the start-up line, to the first frame and to an idle
# process, and the CPU of the first second, against a bare Qt Widgets window.
if(TARGET tavix)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
  add_executable(bench_startup_bare ${BENCH_DIR}/bare_window.cpp)
  target_link_libraries(bench_startup_bare PRIVATE tavix_flags Qt6::Widgets)
  # Named apart from the benchmarks: scripts/bench runs every bench_* file.
  set_target_properties(bench_startup_bare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    OUTPUT_NAME startup_bare_window)

  # Preloaded into both programs: reports their first frame.
  add_library(bench_startup_probe SHARED ${BENCH_DIR}/paint_probe.cpp)
  target_link_libraries(bench_startup_probe PRIVATE tavix_flags Qt6::Gui ${CMAKE_DL_LIBS})
  set_target_properties(bench_startup_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    OUTPUT_NAME startup_paint_probe)

  tavix_bench(startup SOURCES ${BENCH_DIR}/startup_bench.cpp)
  add_dependencies(bench_startup tavix bench_startup_bare bench_startup_probe)
  target_compile_definitions(bench_startup PRIVATE
    TAVIX_APP_BINARY="$<TARGET_FILE:tavix>" TAVIX_BARE_BINARY="$<TARGET_FILE:bench_startup_bare>"
    TAVIX_PAINT_PROBE="$<TARGET_FILE:bench_startup_probe>")
endif()
