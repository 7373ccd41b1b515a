# driver/mod: the engine-neutral connection kinds, TextRows and the
# statement-run contract every engine's runner follows.
tavix_core_module(driver/mod
  SOURCES
    ${TAVIX_MODULE_DIR}/statement_run.cpp
    ${TAVIX_MODULE_DIR}/text_rows.cpp
  HEADERS tavix/driver/conn.hpp tavix/driver/statement_run.hpp tavix/driver/text_rows.hpp
  DEPS lib text config result runtime session/execution history)

tavix_core_test(driver/mod
  SOURCES
    ${TAVIX_CORE_TESTS}/driver/mod/statement_run_test.cpp
    ${TAVIX_CORE_TESTS}/driver/mod/text_rows_test.cpp
  DEPS driver/mod)
