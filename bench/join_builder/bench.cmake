# join_builder: the picker's rank per keystroke over 5,000 tables beside the
# 16 ms frame, one region count end to end beside psql and mariadb running
# the same SQL, and the time from the count's limit to its statement being
# gone on the server.
tavix_bench(join_builder SOURCES ${BENCH_DIR}/join_builder_bench.cpp LIBS tavix_app_join_builder)
# Qt's emit macro clashes with Asio (as in the app).
target_compile_definitions(bench_join_builder PRIVATE QT_NO_EMIT)
