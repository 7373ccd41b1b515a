# backup/runs: dump folder names, time stamps, run logs and history records.
tavix_core_module(backup/runs
  SOURCES ${TAVIX_MODULE_DIR}/runs.cpp
  DEPS lib config timefmt backup/job backup/history)

tavix_core_test(backup/runs
  SOURCES ${TAVIX_CORE_TESTS}/backup/runs/runs_test.cpp
  DEPS backup/runs)
