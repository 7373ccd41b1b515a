# erd_layout: the automatic layout of a seeded 500-table schema (and of one
# ten times larger) against Graphviz dot on the same boxes and against the
# plain grid, timed and scored by routed crossings and length. The schema
# generator is a library of its own for the other diagram benchmarks.
add_library(bench_erd_schema STATIC ${BENCH_DIR}/erd_schema.cpp)
target_include_directories(bench_erd_schema PUBLIC ${BENCH_DIR})
target_link_libraries(bench_erd_schema PUBLIC tavix_core_erd PRIVATE tavix_flags)
tavix_bench(erd_layout SOURCES ${BENCH_DIR}/erd_layout_bench.cpp LIBS bench_erd_schema fmt::fmt)
