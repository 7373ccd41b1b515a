#pragma once
// Drawing a relationship: which column references which, the proposed names,
// the key type check, the popover's state and place, and the edit that
// "Add relationship" stages. Plain C++.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "erd/model/designer.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/erd/model.hpp"

namespace tavix::erd::designer {

/// The open new-relationship popover.
struct FkPop {
  std::string child_table, child_column, parent_table, parent_column;
  std::string on_update = "CASCADE", on_delete = "RESTRICT";
  std::string child_type, parent_type;
  std::optional<std::string> mismatch, type_fix, column_to_add;
  /// The constraint name input's text.
  std::string name;
  /// Window point where it opened.
  std::pair<float, float> anchor{300, 200};
  bool add_index = true;
  bool apply_fix = false;

  /// "Add relationship" may stage: the types fit, or the offered fix is on.
  bool can_add() const { return !mismatch || (apply_fix && type_fix); }
};

/// How long a proposed name may be: characters, or bytes on PostgreSQL.
struct NameLimit {
  std::size_t max = 64;
  bool bytes = false;
};
NameLimit name_limit(const tavix_core::ddl::Dialect& dialect);
/// The longest start of `text` within `max` characters (or bytes), never
/// cutting a character.
std::string cut_name(const std::string& text, std::size_t max, bool bytes);

/// The singular of a table name ("categories" → "category", "users" → "user").
std::string stem(const std::string& table);
/// "{stem}_{column}" for a column referencing `ref_table.ref_column`, with
/// "_2", "_3", ... when `child` has that name (ASCII case ignored).
std::string column_proposal(const std::string& ref_table, const std::string& ref_column,
                            const tavix_core::erd::ErdTable& child);
/// "fk_{table}_{column}" within the limit, with "_2", "_3", ... while the
/// model has that constraint name (ASCII case ignored); the base is cut so
/// that the suffixed name fits too.
std::string constraint_name(const std::string& table, const std::string& column, const tavix_core::erd::ErdModel& model,
                            NameLimit limit);

/// Whether a referencing column's type fits the referenced one.
struct KeyCheck {
  std::optional<std::string> mismatch;
  /// The type offered for the referencing column (none on a key column).
  std::optional<std::string> fix;
};
KeyCheck key_check(const tavix_core::ddl::Dialect& dialect, const std::string& child_type,
                   const std::string& parent_type, bool child_is_primary);

/// The popover for a drop of column `sc` of table `st` onto table `tt` (and
/// its column `tc`), or the toast that refuses it.
std::variant<FkPop, std::string> open_link(const tavix_core::erd::ErdModel& model,
                                           const tavix_core::ddl::Dialect& dialect, std::size_t st, std::size_t sc,
                                           std::size_t tt, std::optional<std::size_t> tc,
                                           std::pair<float, float> anchor);

/// The popover's top-left corner inside a canvas at (cx, cy) of w × h, for a
/// popover `height` high (at least 330: taller ones keep their foot inside).
std::pair<float, float> popover_place(std::pair<float, float> anchor, float cx, float cy, float w, float h,
                                      float height = 330);

/// The edit "Add relationship" stages on the referencing table.
Edit link_edit(const FkPop& pop, const tavix_core::ddl::Dialect& dialect);

}  // namespace tavix::erd::designer
