# text: ASCII and UTF-8 byte helpers every module shares (classes, case
# folding, comparisons, decoding, U+FFFD replacement, white space). No
# dependencies, not even ICU: Unicode classes and case mapping are
# text/unicode's.
tavix_core_module(text
  SOURCES
    ${TAVIX_MODULE_DIR}/utf8.cpp)

# ICU only checks the White_Space table against its own.
tavix_core_test(text
  SOURCES
    ${TAVIX_CORE_TESTS}/text/ascii_test.cpp
    ${TAVIX_CORE_TESTS}/text/utf8_test.cpp
  DEPS text
  LIBS ICU::uc)
