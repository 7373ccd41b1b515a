# backup/job: jobs, their progress record and log, stop requests, the job list.
tavix_core_module(backup/job
  SOURCES
    ${TAVIX_MODULE_DIR}/job_state.cpp
    ${TAVIX_MODULE_DIR}/job.cpp
  DEPS lib json config runtime backup/types)

tavix_core_test(backup/job
  SOURCES ${TAVIX_CORE_TESTS}/backup/job/job_test.cpp
  DEPS backup/job)
