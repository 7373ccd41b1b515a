# timefmt: local time and RFC 3339 time stamps (Howard Hinnant's date/tz).
find_package(date REQUIRED GLOBAL)

tavix_core_module(timefmt
  SOURCES
    ${TAVIX_MODULE_DIR}/timefmt.cpp
  PRIVATE date::date-tz fmt::fmt)

tavix_core_test(timefmt
  SOURCES
    ${TAVIX_CORE_TESTS}/timefmt/timefmt_test.cpp
  DEPS timefmt)
