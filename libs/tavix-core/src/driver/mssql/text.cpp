// type_text, unwrap_default and two_part: T-SQL text for the catalog.

#include <fmt/format.h>

#include "tavix/driver/mssql.hpp"
#include "tavix/json/utf8.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::driver::mssql {

// Maps a catalog type to its T-SQL spelling. The name is lowercased first so that the comparisons
// below match any ASCII case; a type without a case of its own comes back as the bare lowercase
// name.
std::string type_text(std::string_view type_name, std::int64_t max_length, std::uint64_t precision,
                      std::uint64_t scale) {
  std::string name(type_name);
  for (char& ch : name) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  // Tests max_length rather than n: for an nvarchar of -1 the halved argument is 0, which would
  // otherwise print as nvarchar(0) instead of nvarchar(max).
  auto length = [&](std::int64_t n) { return max_length < 0 ? std::string("max") : std::to_string(n); };
  if (name == "char" || name == "binary" || name == "varchar" || name == "varbinary") {
    return ::fmt::format("{}({})", name, length(max_length));
  }
  // The catalog counts bytes; N types take two per character.
  if (name == "nchar" || name == "nvarchar") return ::fmt::format("{}({})", name, length(max_length / 2));
  if (name == "time" || name == "datetime2" || name == "datetimeoffset") return ::fmt::format("{}({})", name, scale);
  if (name == "decimal" || name == "numeric") return ::fmt::format("{}({},{})", name, precision, scale);
  if (name == "float") return precision == 53 || precision == 0 ? name : ::fmt::format("float({})", precision);
  return name;
}

namespace {

// True when the parentheses at both ends of `text` are one pair enclosing
// the whole of it (single-quoted parts do not count).
bool enclosed(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  bool quoted = false;
  for (char ch : text.substr(1, text.size() - 2)) {
    if (ch == '\'') {
      // A doubled quote inside a literal toggles twice, so the literal stays open.
      quoted = !quoted;
    } else if (!quoted && ch == '(') {
      ++depth;
    } else if (!quoted && ch == ')') {
      // In (a) + (b) the first inner parenthesis closes the opening one, so the depth falls to -1
      // and nothing is stripped.
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

}  // namespace

// Peels one pair per pass, trimming again so that enclosed sees parentheses at the ends: ((0))
// becomes (0), then 0.
std::string unwrap_default(std::string_view definition) {
  std::string_view text = json::trim_white_space(definition);
  while (enclosed(text)) text = json::trim_white_space(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string two_part(std::string_view name) {
  const auto dot = name.find('.');
  std::string_view schema = "dbo";
  std::string_view table = name;
  // Splits at the first dot only, so a.b.c gives schema a and table b.c. With a leading or
  // trailing dot the whole name is the table, under dbo.
  if (dot != std::string_view::npos && dot != 0 && dot != name.size() - 1) {
    schema = name.substr(0, dot);
    table = name.substr(dot + 1);
  }
  return ::fmt::format("{}.{}", sql::quote_ident_for(Driver::Mssql, schema),
                       sql::quote_ident_for(Driver::Mssql, table));
}

}  // namespace tavix_core::driver::mssql
