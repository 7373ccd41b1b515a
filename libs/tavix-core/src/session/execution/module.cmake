# session/execution: the observable state of a run (Execution) and its
# options; the drivers publish into it, so it sits below them.
tavix_core_module(session/execution
  SOURCES
    ${TAVIX_MODULE_DIR}/execution.cpp
  HEADERS tavix/session/run_options.hpp
  DEPS lib result runtime)
