// Pairing a draft with its loaded original: renames, unchanged indexes and
// foreign keys.

#include <unordered_set>

#include "tavix/ddl/common.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::common {

namespace {

const std::string& renamed(const RenameMap& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? name : it->second;
}

std::string rule(std::string_view text, bool restrict_is_no_action) {
  std::string r = norm_rule(text);
  if (restrict_is_no_action && r == "RESTRICT") return "NO ACTION";
  return r;
}

}  // namespace

bool same_columns(const std::vector<std::string>& original, const std::vector<std::string>& draft,
                  const RenameMap& map) {
  if (original.size() != draft.size()) return false;
  for (std::size_t i = 0; i < original.size(); ++i)
    if (renamed(map, original[i]) != draft[i]) return false;
  return true;
}

RenameMap renames(const std::vector<ColumnDef>& original, const std::vector<ColumnDef>& draft) {
  std::unordered_set<std::string> names;
  for (const auto& c : original) names.insert(c.name);
  RenameMap out;
  for (const auto& c : draft)
    if (c.original_name && names.contains(*c.original_name)) out[*c.original_name] = c.name;
  return out;
}

bool same_index(const IndexDef& original, const IndexDef& draft, const RenameMap& map) {
  if (original.kind != draft.kind || !chars::iequals(original.method, draft.method)) return false;
  if (original.parts.size() != draft.parts.size()) return false;
  for (std::size_t i = 0; i < original.parts.size(); ++i) {
    const IndexPart& a = original.parts[i];
    const IndexPart& b = draft.parts[i];
    if (renamed(map, a.column) != b.column) return false;
    if (chars::trim_white_space(a.expression) != chars::trim_white_space(b.expression)) return false;
    if (a.descending != b.descending) return false;
  }
  return true;
}

bool same_fk(const ForeignKeyDef& original, const ForeignKeyDef& draft, const RenameMap& map,
             bool restrict_is_no_action) {
  return original.name == draft.name && same_columns(original.columns, draft.columns, map) &&
         chars::iequals(original.ref_table, draft.ref_table) && original.ref_columns == draft.ref_columns &&
         rule(original.on_delete, restrict_is_no_action) == rule(draft.on_delete, restrict_is_no_action) &&
         rule(original.on_update, restrict_is_no_action) == rule(draft.on_update, restrict_is_no_action);
}

}  // namespace tavix_core::ddl::common
