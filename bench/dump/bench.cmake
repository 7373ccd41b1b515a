# dump: a keyed table of 1,000,000 rows per test server dumped by the SQL
# dump beside pg_dump --inserts and mariadb-dump --extended-insert, and on
# MariaDB its former page queries and one streamed read on a raw Connector/C
# connection as context.
tavix_bench(dump
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_core_dump tavix_core_session tavix_core_config tavix_test_support PkgConfig::MARIADB)
