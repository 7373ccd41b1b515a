# text/unicode: Unicode character classes and case mappings over ICU, for the
# modules whose rules go past ASCII.
tavix_core_module(text/unicode
  SOURCES
    ${TAVIX_MODULE_DIR}/unicode.cpp
  DEPS text
  PRIVATE ICU::uc)

tavix_core_test(text/unicode
  SOURCES
    ${TAVIX_CORE_TESTS}/text/unicode_test.cpp
  DEPS text/unicode)
