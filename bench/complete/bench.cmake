# complete: completion latency on a large catalog and editor text, beside
# the 16 ms frame budget.
tavix_bench(complete SOURCES ${BENCH_DIR}/complete_bench.cpp LIBS tavix_core_complete tavix_core_sql)
