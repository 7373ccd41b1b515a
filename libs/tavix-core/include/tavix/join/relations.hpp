#pragma once
// Join inference: how two tables of a catalog can be joined, from declared
// foreign keys and from matching column and table names. Pure functions of
// the catalog; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/catalog/catalog.hpp"

namespace tavix_core::join {

/// Where a relation comes from.
enum class RelationKind : std::uint8_t {
  Outgoing = 0,   ///< a foreign key of the subject table
  Incoming = 1,   ///< a foreign key of another table that references the subject
  NameMatch = 2,  ///< inferred from column and table names
};

using ColumnPair = std::pair<std::string, std::string>;

/// One way to join the subject table `from` to the table `to`.
struct Relation {
  std::string from;
  std::string to;
  /// Column pairs in order: the subject table's column first.
  std::vector<ColumnPair> pairs;
  /// The foreign key's name; empty for name matches.
  std::string constraint;
  RelationKind kind = RelationKind::NameMatch;

  /// One line such as "FK customer_id → customers" or "name match id".
  std::string hint() const;

  friend bool operator==(const Relation&, const Relation&) = default;
};

/// The relations of table `table`: declared foreign keys first (outgoing and
/// incoming, in catalog order), then name matches from its columns, then name
/// matches from other tables' columns. Recomputed on every call.
std::vector<Relation> relations(const Catalog& catalog, std::string_view table);

/// Pairs of equally named columns of `a` and `b` that look like join columns
/// (an id-like name, or both carrying a key marker; never "id").
std::vector<ColumnPair> same_named(const Catalog& catalog, std::string_view a, std::string_view b);

/// Lower-case words of the part after the last ".": order_items and
/// OrderItems give order, items.
std::vector<std::string> words(std::string_view name);

/// Lower-case singular form (categories → category, boxes → box, class → class).
std::string singular(std::string_view text);

/// (snake stem, compact stem): order_items gives order_item and orderitem.
std::pair<std::string, std::string> table_stems(std::string_view table);

/// The stem of an id-like column name as written: the name less a final
/// "id" (either case) and the "_" before it, when 2 bytes or more remain
/// (Customer_ID → Customer), or none.
std::optional<std::string_view> raw_id_stem(std::string_view column);

/// raw_id_stem lower-cased (customer_id → customer), or none.
std::optional<std::string> id_stem(std::string_view column);

/// The table's single primary-key column, else its column named id (any
/// case), else none.
std::optional<std::string> key_col(const Catalog& catalog, std::string_view table);

}  // namespace tavix_core::join
