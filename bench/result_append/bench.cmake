# Appending 1,000,000 rows x 10 text columns into a ResultSet, its memory per
# cell, and search / sort_order on the filled set, each against a plain peer.
tavix_bench(result_append
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_core_result)
