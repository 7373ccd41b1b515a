// split_for and statement_at_for: no crash; each statement's text equals its
// byte range (on PostgreSQL, where the range holds a backslash, the text psql
// sends: never longer than the range); ranges are ordered and never overlap.

#include <cstdlib>
#include <string_view>

#include "fuzz_input.hpp"
#include "tavix/sql/split.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [dialect, text] = fuzz_sql::input(data, size);
  const auto statements = tavix_core::sql::split_for(text, dialect);
  std::size_t last = 0;
  for (const auto& s : statements) {
    if (s.start < last || s.start >= s.end || s.end > text.size()) std::abort();
    const std::string_view range = std::string_view(text).substr(s.start, s.end - s.start);
    const bool psql_text = dialect == tavix_core::Driver::Postgres && range.find('\\') != std::string_view::npos;
    if (psql_text ? s.text.size() > range.size() : s.text != range) std::abort();
    if (s.repeat < 1 || s.repeat > tavix_core::sql::kMaxRepeat) std::abort();
    last = s.end;
  }
  const std::size_t cursor = size > 1 ? data[1] % (text.size() + 1) : 0;
  const auto at = tavix_core::sql::statement_at_for(text, cursor, dialect);
  if (at.has_value() != !statements.empty()) std::abort();
  return 0;
}
