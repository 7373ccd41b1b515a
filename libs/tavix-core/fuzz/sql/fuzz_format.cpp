// format_impl: no crash; the text splits into as many statements as before,
// each keeping the same literals and comments in the same order, as the
// dialect's own lexical rules read them, so the layout never turns code into
// text or text into code, nor cuts or joins statements. (Per statement, since
// COPY data lines are no SQL: a quote in them opens nothing.)

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/utf8.hpp"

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
  // Scripts are text: bytes that are no UTF-8, and control characters
  // besides tab and line breaks, only have to survive.
  if (!tavix_core::chars::is_valid_utf8(text)) return 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return 0;
  const auto before = tavix_core::sql::split_for(text, dialect);
  const auto after = tavix_core::sql::split_for(formatted, dialect);
  if (before.size() != after.size()) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i)
    if (literals(before[i].text, cfg) != literals(after[i].text, cfg)) std::abort();
  return 0;
}
