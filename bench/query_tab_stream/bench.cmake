# query_tab_stream: SELECT of 1,000,000 rows x 10 columns through a query
# tab whose grids are bound but not painted, beside a bare console in the
# same run, on each test server.
tavix_bench(query_tab_stream
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_app_query_model tavix_core_session tavix_core_config tavix_test_support fmt::fmt)
target_compile_definitions(bench_query_tab_stream PRIVATE QT_NO_EMIT)
