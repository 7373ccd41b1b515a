# catalog: loading the catalog of a 5,000-table × 30-column schema on each
# test server, beside the servers' own command-line clients reading the same
# catalog statements.
tavix_bench(catalog SOURCES ${BENCH_DIR}/catalog_bench.cpp LIBS tavix_core_catalog_introspect tavix_core_session)
