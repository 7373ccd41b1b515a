# Full verification and sealing of a generated zstd dump at 1, 4 and all
# threads against `zstd -dc` and `sha256sum` run in parallel with xargs -P;
# sample mode on that dump and on one ten times larger.
tavix_bench(verify
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_core_backup_verify tavix_dumpkit)
