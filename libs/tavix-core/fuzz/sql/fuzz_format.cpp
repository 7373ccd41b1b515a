// format_impl: no crash, and the text keeps the same literals and comments
// in the same order, as the dialect's own lexical rules read them, so the
// layout never turns code into text or text into code.

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/sql/lex.hpp"

namespace {

std::vector<std::string> literals(std::string_view t, const tavix_core::sql::LexConfig& cfg) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < t.size()) {
    const auto s = tavix_core::sql::skip_literal(t, i, cfg);
    if (s.kind == tavix_core::sql::ScanKind::Nothing) {
      ++i;
      continue;
    }
    out.emplace_back(t.substr(i, s.end - i));
    i = s.end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [dialect, text] = fuzz_sql::input(data, size);
  const std::string formatted = tavix_core::sql::format_impl(text, dialect);
  const auto cfg = tavix_core::sql::lex_config_for(dialect);
  if (literals(text, cfg) != literals(formatted, cfg)) std::abort();
  return 0;
}
