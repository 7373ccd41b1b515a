# The Saved segment's rows for 5,000 queries in 500 folders, all open, and a
# search over them, each beside a 16 ms frame.
tavix_bench(library_tree
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_app_saved)
