# ddl_load: reading a 30-column table's design (5 indexes, 3 foreign keys)
# on MariaDB, catalog cache warm and cold, beside the same statements back to
# back on one raw Connector/C connection, and (TAVIX_BENCH_DDL_BIG=1) inside a
# 5,000-table schema.
tavix_bench(ddl_load SOURCES ${BENCH_DIR}/ddl_load_bench.cpp
  LIBS tavix_core_ddl_load tavix_core_session PkgConfig::MARIADB)
