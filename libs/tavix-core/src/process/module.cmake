# process: child processes with pipes, signals and reaping; the processor count.
tavix_core_module(process
  SOURCES
    ${TAVIX_MODULE_DIR}/child.cpp
    ${TAVIX_MODULE_DIR}/processors.cpp
  DEPS lib runtime platform)

tavix_core_test(process
  SOURCES ${TAVIX_CORE_TESTS}/process/child_test.cpp
  DEPS process)
