# grid_commit: staging and committing 10,000 updated rows and 1,000 inserts
# through a grid on MariaDB, beside a bare Connector/C loop sending the same
# statements in one transaction; and select-all Delete and Set NULL staged
# on a 1,000,000-row result.
tavix_bench(grid_commit SOURCES ${BENCH_DIR}/main.cpp
  LIBS tavix_app_grid_model tavix_core_edit tavix_core_session tavix_core_config tavix_test_support PkgConfig::MARIADB fmt::fmt)
