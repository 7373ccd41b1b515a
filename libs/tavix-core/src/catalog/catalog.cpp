/*
 * Answers lookups on loaded schema records: the members of an enum or set column parsed from its
 * type text, a table's columns, and the foreign keys that point at a table.
 */
#include "tavix/catalog/catalog.hpp"

namespace tavix_core {

std::vector<std::string> ColumnInfo::enum_values() const {
  std::string_view t = column_type;
  std::size_t open = 0;
  if (t.size() > 5 && t.substr(0, 5) == "enum(")
    open = 5;
  else if (t.size() > 4 && t.substr(0, 4) == "set(")
    open = 4;
  else
    return {};
  if (t.back() != ')') return {};
  std::string_view body = t.substr(open, t.size() - open - 1);

  std::vector<std::string> out;
  std::string member;
  bool inside = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char ch = body[i];
    if (!inside) {
      if (ch == '\'') {
        inside = true;
        member.clear();
      }
      continue;
    }
    if (ch == '\'') {
      // A doubled quote inside a member stands for one quote: enum('a','it''s') gives a and it's.
      // The second quote is skipped so that it doesn't close the member.
      if (i + 1 < body.size() && body[i + 1] == '\'') {
        member.push_back('\'');
        ++i;
      } else {
        out.push_back(member);
        inside = false;
      }
      continue;
    }
    member.push_back(ch);
  }
  return out;
}

const std::vector<ColumnInfo>& Catalog::columns(std::string_view table) const {
  static const std::vector<ColumnInfo> kNone;
  auto it = table_columns.find(table);
  return it == table_columns.end() ? kNone : it->second;
}

std::vector<const ForeignKey*> Catalog::referencing(std::string_view table) const {
  std::vector<const ForeignKey*> out;
  // The pointers lead into `foreign_keys` and hold until that list changes; keys into another
  // schema's table of the same name are left out.
  for (const auto& fk : foreign_keys)
    if (fk.ref_table == table && fk.ref_schema == database) out.push_back(&fk);
  return out;
}

}  // namespace tavix_core
