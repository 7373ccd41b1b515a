# export: a PostgreSQL table of 1,000,000 rows x 10 columns exported to CSV
# by a console SELECT and the streaming writer, beside psql's \copy to CSV;
# then the writer alone per format, each in a process of its own.
tavix_bench(export
  SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_core_export tavix_core_session tavix_core_config tavix_test_support)
# With the application built, the export dialog's All rows save joins the run.
if(TARGET tavix_app_export_dialog)
  target_link_libraries(bench_export PRIVATE tavix_app_export_dialog)
  target_compile_definitions(bench_export PRIVATE TAVIX_BENCH_SAVE_JOB)
endif()
