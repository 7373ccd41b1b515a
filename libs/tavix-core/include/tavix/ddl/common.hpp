#pragma once
// Text helpers shared by the engine dialects. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavix/ddl/design.hpp"

namespace tavix_core::ddl::common {

// Trimming, lowering and case-blind comparison are chars::trim_white_space,
// chars::lowered and chars::iequals (tavix/text).

/// A copy with a to z raised; every other byte kept.
std::string to_upper(std::string_view text);

/// A foreign-key rule normalised: trimmed, upper case, "_" as " ", and
/// "NO ACTION" when empty ("set_null" gives "SET NULL").
std::string norm_rule(std::string_view rule);

/// The value of one quoted SQL string literal ('..', N'..', n'..' or E'..'
/// with doubled quotes inside), or none when the text is not exactly one.
std::optional<std::string> string_literal(std::string_view text);

/// After trimming and any leading signs: digits and at most one ".", at least
/// one character.
bool is_number(std::string_view text);

/// An unsigned 32-bit decimal: an optional "+" then digits, no overflow.
/// The text is trimmed first.
std::optional<std::uint32_t> parse_u32(std::string_view text);

/// Adds catalogue rows of foreign-key columns to the design: per row the
/// constraint name, the column, the referenced schema, table and column, and
/// the update and delete rules; rows of one constraint name are its column
/// pairs in order. `ref_table(schema, table)` gives the referenced key and
/// `rule(text)` the normalised rule.
template <class Rows, class RefTable, class Rule>
void add_foreign_key_rows(TableDesign& d, const Rows& fks, RefTable&& ref_table, Rule&& rule) {
  for (std::size_t r = 0; r < fks.rows.size(); ++r) {
    const std::string name = fks.s(r, 0);
    ForeignKeyDef* found = nullptr;
    for (auto& fk : d.foreign_keys)
      if (fk.name == name) found = &fk;
    if (found) {
      found->columns.push_back(fks.s(r, 1));
      found->ref_columns.push_back(fks.s(r, 4));
      continue;
    }
    ForeignKeyDef fk;
    fk.id = next_id();
    fk.name = name;
    fk.original_name = name;
    fk.columns = {fks.s(r, 1)};
    fk.ref_table = ref_table(fks.s(r, 2), fks.s(r, 3));
    fk.ref_columns = {fks.s(r, 4)};
    fk.on_update = rule(fks.s(r, 5));
    fk.on_delete = rule(fks.s(r, 6));
    d.foreign_keys.push_back(std::move(fk));
  }
}

}  // namespace tavix_core::ddl::common
