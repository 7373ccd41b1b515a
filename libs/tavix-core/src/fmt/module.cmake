# fmt: counts, sizes and durations as text (namespace tavix_core::fmt).
tavix_core_module(fmt
  SOURCES
    ${TAVIX_MODULE_DIR}/fmt.cpp
  PRIVATE fmt::fmt)

tavix_core_test(fmt
  SOURCES
    ${TAVIX_CORE_TESTS}/fmt/fmt_test.cpp
  DEPS fmt)
