# fetch: a stored table of 1,000,000 (and 4,000,000) rows x 10 columns read
# into a ResultSet on each test server, beside the client library's own loop
# as a process of its own and (context only) the engine's command-line
# client; then the older
# server-computed query. One source file per engine (see engines.hpp).
tavix_bench(fetch
  SOURCES ${BENCH_DIR}/main.cpp ${BENCH_DIR}/measure.cpp ${BENCH_DIR}/mysql.cpp ${BENCH_DIR}/postgres.cpp
  LIBS tavix_core_driver_mysql tavix_core_driver_postgres tavix_core_config tavix_core_perf tavix_test_env PostgreSQL::PostgreSQL
       PkgConfig::MARIADB fmt::fmt)
