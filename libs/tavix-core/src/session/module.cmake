# session: live sessions, their consoles and the executions that runs publish.
tavix_core_module(session
  SOURCES
    ${TAVIX_MODULE_DIR}/execution.cpp
  DEPS lib result runtime)

tavix_core_test(session
  SOURCES
    ${TAVIX_CORE_TESTS}/session/execution_test.cpp
  DEPS session)

# The process-wide execution counter, in a process of its own.
tavix_core_test(session_first_id
  SOURCES ${TAVIX_CORE_TESTS}/session/first_id_test.cpp
  DEPS session)
