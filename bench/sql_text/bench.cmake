# SQL text services: split, mask and format throughput against a bare byte
# scan, python3-sqlparse and pgformatter.
tavix_bench(sql_text
  SOURCES ${BENCH_DIR}/main.cpp ${BENCH_DIR}/inputs.cpp
  LIBS tavix_core_sql)
