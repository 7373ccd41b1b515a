// mask_literals_for: no crash, same length, only literal and comment bytes
// change (to spaces); the parameter scan over it never crashes.

#include <cstdlib>

#include "fuzz_input.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [dialect, text] = fuzz_sql::input(data, size);
  const std::string masked = tavix_core::sql::mask_literals_for(text, dialect);
  if (masked.size() != text.size()) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i)
    if (masked[i] != text[i] && (masked[i] != ' ' || static_cast<unsigned char>(text[i]) >= 0x80)) std::abort();
  const auto names = tavix_core::sql::params_in(masked);
  tavix_core::sql::ParamValues values;
  for (const auto& n : names) values.emplace_back(n, "1");
  const std::string bound = tavix_core::sql::bind_in(text, masked, values);
  if (names.empty() && bound != text) std::abort();
  return 0;
}
