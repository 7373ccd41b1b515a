// Mermaid and DBML text of a diagram model.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tavix/erd/model.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::erd {

namespace {

using Subset = std::optional<std::set<std::size_t>>;

// No subset means the whole diagram, while an empty subset writes no table at all.
bool written(const Subset& subset, std::size_t table) { return !subset || subset->contains(table); }

// True for an empty text as well, which is why the callers that pick bare names test for that
// first.
bool only_of(std::string_view s, std::string_view extra) {
  for (unsigned char c : s)
    if (!chars::is_alnum(c) && extra.find(static_cast<char>(c)) == std::string_view::npos) return false;
  return true;
}

std::string replaced(std::string_view s, char from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c == from)
      out += to;
    else
      out += c;
  return out;
}

// Letters, digits, "-" and "_" may stand bare. Any other name is quoted, with its double quotes
// turned into single ones so they can't end it early.
std::string mermaid_name(std::string_view name) {
  if (!name.empty() && only_of(name, "-_")) return std::string(name);
  return '"' + replaced(name, '"', "'") + '"';
}

// Each character that `map` does not keep becomes one "_" (a non-ASCII
// character as a whole); `map` gives the byte to write, or 0.
template <class Map>
std::string per_character(std::string_view s, Map map) {
  std::string out;
  chars::for_each_utf8(s, [&](std::string_view ch) {
    const char keep = ch.size() == 1 ? map(static_cast<unsigned char>(ch[0])) : 0;
    out += keep ? keep : '_';
    return true;
  });
  return out;
}

// An underscore isn't in the kept set but comes out unchanged, since the replacement is an
// underscore too. "order id" and "order_id" therefore read the same.
std::string mermaid_attribute(std::string_view name) {
  return per_character(name, [](unsigned char c) { return chars::is_alnum(c) ? static_cast<char>(c) : '\0'; });
}

// Keeps a type to a single word: "decimal(10,2)" becomes "decimal(10-2)" and "int unsigned"
// becomes "int_unsigned".
std::string mermaid_type(std::string_view type) {
  return per_character(type, [](unsigned char c) {
    if (c == ',') return '-';
    return chars::is_alnum(c) || c == '_' || c == '(' || c == ')' ? static_cast<char>(c) : '\0';
  });
}

// A DBML string literal: the parser reads backslash escapes inside quotes,
// so a backslash or a line break written as it is would change the text or
// end it early.
std::string dbml_quoted(std::string_view s, std::string_view quote_as) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"')
      out += quote_as;
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + '"';
}

// An empty name is written as a pair of quotes, as nothing at all would break the line. A double
// quote inside a name is escaped to keep it exact, whereas dbml_type swaps it for a single quote.
std::string dbml_name(std::string_view name) {
  if (!name.empty() && only_of(name, "_")) return std::string(name);
  return dbml_quoted(name, "\\\"");
}

// Beyond spaces, commas and single quotes, the parser refuses most other
// punctuation in a bare type (a double quote, a backslash, "-", ":", "{"),
// so those are quoted too.
std::string dbml_type(std::string_view type) {
  const bool bare = std::all_of(type.begin(), type.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return chars::is_alnum(c) || c >= 0x80 || std::string_view("_()[].").find(ch) != std::string_view::npos;
  });
  if (bare) return std::string(type);
  return dbml_quoted(type, "'");
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  return fmt::format("{}", fmt::join(parts, sep));
}

// One column gives "orders.customer_id"; several are put in brackets, as in "orders.(a, b)". Each
// part is quoted on its own, so a dot within a name isn't taken for the separator.
std::string dbml_endpoint(const ErdTable& t, const std::vector<std::string>& columns) {
  std::string out = dbml_name(t.name) + ".";
  if (columns.size() == 1) return out + dbml_name(columns.front());
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const auto& c : columns) names.push_back(dbml_name(c));
  return out + "(" + joined(names, ", ") + ")";
}

// Restrict and no action are left out because they are the usual behaviour of a foreign key. "SET
// NULL" for delete becomes "delete: set null".
void rule_entry(std::vector<std::string>& entries, std::string_view key, std::string_view rule) {
  if (rule.empty() || chars::iequals(rule, "restrict") || chars::iequals(rule, "no action")) return;
  entries.push_back(std::string(key) + ": " + chars::lowered(rule));
}

}  // namespace

// The referenced table stands on the left and the table holding the key on the right. The left
// mark is "|o" if a key column may be null, else "||"; the right one is "o|" for one to one, else
// "o{". A nullable orders.customer_id gives: customers |o--o{ orders : "customer_id".
std::string ErdModel::to_mermaid(const Subset& subset) const {
  std::string out = "erDiagram\n";
  for (const auto& e : edges) {
    // An edge needs both ends in the subset, since naming a table in a relation would bring it
    // into the drawing.
    if (!written(subset, e.from) || !written(subset, e.to)) continue;
    out += "    " + mermaid_name(tables[e.to].name) + " " + (e.optional ? "|o" : "||") + "--" +
           (e.one_to_one ? "o|" : "o{") + " " + mermaid_name(tables[e.from].name) + " : \"" +
           replaced(joined(e.from_columns, ", "), '"', "'") + "\"\n";
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (!written(subset, i)) continue;
    out += "    " + mermaid_name(tables[i].name) + " {\n";
    for (const auto& c : tables[i].columns) {
      std::vector<std::string> marks;
      if (c.pk) marks.emplace_back("PK");
      if (c.fk) marks.emplace_back("FK");
      if (c.unique) marks.emplace_back("UK");
      out += "        " + mermaid_type(c.type_text) + " " + mermaid_attribute(c.name) + (marks.empty() ? "" : " ") +
             joined(marks, ", ") + "\n";
    }
    out += "    }\n";
  }
  return out;
}

// Writes the tables first and then one Ref per edge, from the table holding the key to the one it
// references. ">" means many to one and "-" one to one, as in: Ref fk_c: orders.customer_id >
// customers.id [delete: cascade].
std::string ErdModel::to_dbml(const Subset& subset) const {
  std::string out;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (!written(subset, i)) continue;
    out += "Table " + dbml_name(tables[i].name) + " {\n";
    for (const auto& c : tables[i].columns) {
      std::vector<std::string> settings;
      if (c.pk) settings.emplace_back("pk");
      if (c.auto_increment) settings.emplace_back("increment");
      // A primary key is unique and not null already, so neither setting is repeated for it. An
      // auto-increment key column comes out as [pk, increment].
      if (c.unique && !c.pk) settings.emplace_back("unique");
      if (!c.nullable && !c.pk) settings.emplace_back("not null");
      out += "  " + dbml_name(c.name) + " " + dbml_type(c.type_text) +
             (settings.empty() ? "" : " [" + joined(settings, ", ") + "]") + "\n";
    }
    out += "}\n\n";
  }
  for (const auto& e : edges) {
    if (!written(subset, e.from) || !written(subset, e.to)) continue;
    std::vector<std::string> rules;
    rule_entry(rules, "delete", e.on_delete);
    rule_entry(rules, "update", e.on_update);
    out += "Ref " + dbml_name(e.name) + ": " + dbml_endpoint(tables[e.from], e.from_columns) + " " +
           (e.one_to_one ? "-" : ">") + " " + dbml_endpoint(tables[e.to], e.to_columns) +
           (rules.empty() ? "" : " [" + joined(rules, ", ") + "]") + "\n";
  }
  return out;
}

}  // namespace tavix_core::erd
