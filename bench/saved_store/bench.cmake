# Saved-query upserts against a bare write, fsync and rename of the same bytes;
# loading a 1,000,000-line history against a raw read; history search against
# memmem over the same texts.
tavix_bench(saved_store
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_core_saved tavix_core_history)
