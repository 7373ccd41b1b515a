# sidebar: the object filter over 50,000 objects typed key by key, beside the
# 16 ms frame; and a connect to objects shown for a 5,000-table database on
# each test server, against 1 s.
if(TARGET tavix_app_workspace)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  tavix_bench(sidebar SOURCES ${BENCH_DIR}/sidebar_bench.cpp LIBS tavix_app_workspace Qt6::Test)
  # Qt's emit macro clashes with Asio, as in the app.
  target_compile_definitions(bench_sidebar PRIVATE QT_NO_EMIT)
endif()
