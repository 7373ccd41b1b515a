# perf: frame statistics, benchmark records (bench.jsonl) and resident memory.
tavix_core_module(perf
  SOURCES
    ${TAVIX_MODULE_DIR}/frame_stats.cpp
    ${TAVIX_MODULE_DIR}/bench_record.cpp
    ${TAVIX_MODULE_DIR}/resident.cpp
  DEPS json config timefmt platform)

tavix_core_test(perf
  SOURCES
    ${TAVIX_CORE_TESTS}/perf/perf_test.cpp
  DEPS perf)
