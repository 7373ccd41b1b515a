# history: the query history store (history.jsonl in the data folder).
tavix_core_module(history
  SOURCES
    ${TAVIX_MODULE_DIR}/entry.cpp
    ${TAVIX_MODULE_DIR}/history.cpp
    ${TAVIX_MODULE_DIR}/secret.cpp
  DEPS lib json config saved sql text text/unicode timefmt)

tavix_core_test(history
  SOURCES
    ${TAVIX_CORE_TESTS}/history/history_test.cpp
  DEPS history)
