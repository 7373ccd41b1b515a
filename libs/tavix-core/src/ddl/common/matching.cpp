// Pairing a draft with its loaded original: renames, unchanged indexes and
// foreign keys.

#include <algorithm>
#include <unordered_set>

#include "tavix/ddl/common.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::common {

namespace {

// Gives the draft name of an original column, or the name itself if it isn't in the map. The
// result refers to one of the arguments, so both must outlive its use.
const std::string& renamed(const RenameMap& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? name : it->second;
}

// With the flag set, RESTRICT and NO ACTION compare as equal, so switching between them is not
// seen as a change.
std::string rule(std::string_view text, bool restrict_is_no_action) {
  std::string r = norm_rule(text);
  if (restrict_is_no_action && r == "RESTRICT") return "NO ACTION";
  return r;
}

}  // namespace

// Order counts: with a renamed to x, the original list a, b matches x, b but not b, x.
bool same_columns(const std::vector<std::string>& original, const std::vector<std::string>& draft,
                  const RenameMap& map) {
  if (original.size() != draft.size()) return false;
  for (std::size_t i = 0; i < original.size(); ++i)
    if (renamed(map, original[i]) != draft[i]) return false;
  return true;
}

// Maps each surviving original name to its draft name, unchanged names included. A draft column
// whose original_name isn't among the loaded columns is left out.
RenameMap renames(const std::vector<ColumnDef>& original, const std::vector<ColumnDef>& draft) {
  std::unordered_set<std::string> names;
  for (const auto& c : original) names.insert(c.name);
  RenameMap out;
  for (const auto& c : draft)
    if (c.original_name && names.contains(*c.original_name)) out[*c.original_name] = c.name;
  return out;
}

// Whether the draft index equals the original once column renames are applied, so that renaming a
// column alone doesn't count as an index change. The index name is not compared here; a caller
// that cares must check it.
bool same_index(const IndexDef& original, const IndexDef& draft, const RenameMap& map) {
  if (original.kind != draft.kind || !chars::iequals(original.method, draft.method)) return false;
  if (original.parts.size() != draft.parts.size()) return false;
  if (chars::trim_white_space(original.predicate) != chars::trim_white_space(draft.predicate)) return false;
  if (!same_columns(original.include, draft.include, map)) return false;
  for (std::size_t i = 0; i < original.parts.size(); ++i) {
    const IndexPart& a = original.parts[i];
    const IndexPart& b = draft.parts[i];
    if (renamed(map, a.column) != b.column) return false;
    if (chars::trim_white_space(a.expression) != chars::trim_white_space(b.expression)) return false;
    if (a.descending != b.descending) return false;
  }
  return true;
}

// Unlike same_index, this compares the name too. The table's own columns go through the rename
// map, and the referenced table name ignores case.
bool same_fk(const ForeignKeyDef& original, const ForeignKeyDef& draft, const RenameMap& map,
             bool restrict_is_no_action) {
  return original.name == draft.name && same_columns(original.columns, draft.columns, map) &&
         chars::iequals(original.ref_table, draft.ref_table) && original.ref_columns == draft.ref_columns &&
         rule(original.on_delete, restrict_is_no_action) == rule(draft.on_delete, restrict_is_no_action) &&
         rule(original.on_update, restrict_is_no_action) == rule(draft.on_update, restrict_is_no_action);
}

// Stores pointers into original, so that vector must outlive this object and must not be resized
// meanwhile.
ColumnPairs::ColumnPairs(const std::vector<ColumnDef>& original, const std::vector<ColumnDef>& draft) {
  for (const auto& c : original) loaded_.emplace(c.name, &c);
  for (const auto& c : draft)
    if (c.original_name && loaded_.contains(*c.original_name)) kept_[*c.original_name] = true;
}

// Null means the draft column has no loaded counterpart, either because it carries no original
// name or because that name wasn't loaded.
const ColumnDef* ColumnPairs::partner(const ColumnDef& draft) const {
  if (!draft.original_name) return nullptr;
  const auto it = loaded_.find(*draft.original_name);
  return it == loaded_.end() ? nullptr : it->second;
}

// False means no draft column claims this original one any more.
bool ColumnPairs::kept(const ColumnDef& original) const { return kept_.contains(original.name); }

// Orders renames so that each target is free when its turn comes, with names as a running model of
// the table. For a to b and b to c, the second goes first. A swap of a and b needs a detour: a to
// a_tmp, b to a, a_tmp to b.
std::vector<Rename> rename_order(std::vector<Rename> pending, std::vector<std::string> names, bool fold_case) {
  const auto same = [&](std::string_view a, std::string_view b) { return fold_case ? chars::iequals(a, b) : a == b; };
  const auto taken = [&](std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same(n, name); });
  };
  const auto rename = [&](const std::string& from, const std::string& to) {
    for (auto& n : names)
      if (n == from) {
        n = to;
        break;
      }
  };
  // A rename to the name it has already (in the case-blind sense) frees nothing.
  std::vector<Rename> out;
  while (!pending.empty()) {
    // A rename that only changes case under fold_case finds its target held by the column itself,
    // so it is let through without the taken check.
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const Rename& r) { return same(r.first, r.second) || !taken(r.second); });
    if (it != pending.end()) {
      rename(it->first, it->second);
      out.push_back(std::move(*it));
      pending.erase(it);
      continue;
    }
    // Every target is held: move one that holds another's target through a
    // free name. A target held by a column that is not renamed (a duplicate
    // name, which validation reports) is never freed: the rest go as they are.
    const auto holder = std::find_if(pending.begin(), pending.end(), [&](const Rename& r) {
      return std::any_of(pending.begin(), pending.end(), [&](const Rename& o) { return same(o.second, r.first); });
    });
    if (holder == pending.end()) {
      out.insert(out.end(), pending.begin(), pending.end());
      break;
    }
    Rename& first = *holder;
    std::string temp = first.first + "_tmp";
    // Tries a_tmp, then a_tmp2, a_tmp3 and so on until a name is unused.
    for (int n = 2; taken(temp); ++n) temp = first.first + "_tmp" + std::to_string(n);
    rename(first.first, temp);
    out.push_back({first.first, temp});
    // The entry stays pending with its source changed to the temporary name, so a later pass
    // finishes the move to the real target. The name it gave up is now free for the rename that
    // wanted it.
    first.first = temp;
  }
  return out;
}

}  // namespace tavix_core::ddl::common
