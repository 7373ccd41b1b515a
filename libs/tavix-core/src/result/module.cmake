# result: result sets stored by column, cell text, search and sort order.
tavix_core_module(result
  SOURCES
    ${TAVIX_MODULE_DIR}/cell_text.cpp
    ${TAVIX_MODULE_DIR}/column_data.cpp
    ${TAVIX_MODULE_DIR}/result_set.cpp
    ${TAVIX_MODULE_DIR}/row_batch.cpp
    ${TAVIX_MODULE_DIR}/search_sort.cpp
  DEPS lib platform text text/unicode)

tavix_core_test(result
  SOURCES
    ${TAVIX_CORE_TESTS}/result/cell_text_test.cpp
    ${TAVIX_CORE_TESTS}/result/column_data_test.cpp
    ${TAVIX_CORE_TESTS}/result/concurrency_test.cpp
    ${TAVIX_CORE_TESTS}/result/result_set_test.cpp
    ${TAVIX_CORE_TESTS}/result/search_sort_test.cpp
  DEPS result)

tavix_core_test(result_first_id
  SOURCES ${TAVIX_CORE_TESTS}/result/first_id_test.cpp
  DEPS result)
