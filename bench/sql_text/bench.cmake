# SQL text services: split, mask and format throughput against a bare byte
# scan, libpg-query and sql-formatter (npm, installed by scripts/deps).
tavix_bench(sql_text
  SOURCES ${BENCH_DIR}/main.cpp ${BENCH_DIR}/inputs.cpp
  LIBS tavix_core_sql)
target_compile_definitions(bench_sql_text PRIVATE TAVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
