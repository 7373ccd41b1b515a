# server_poll: Session::status and Session::processlist over 1,000 calls with
# 10 and 80 extra idle sessions on each test server, taking turns with the
# same statements on a raw libpq / Connector/C connection (latency and CPU a
# call); and the UI side of one refresh of 5,000 processes beside the 16 ms
# frame.
if(TARGET tavix_app_server)
  tavix_bench(server_poll SOURCES ${BENCH_DIR}/server_poll_bench.cpp
    LIBS tavix_app_server tavix_core_session PostgreSQL::PostgreSQL PkgConfig::MARIADB fmt::fmt)
  target_compile_definitions(bench_server_poll PRIVATE QT_NO_EMIT)
endif()
