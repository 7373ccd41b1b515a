#pragma once
// The Saved segment's rows and texts as plain values: the folder tree (or the
// flat search result) over the store, and the badges, tooltips, meta lines,
// menu labels, prompt targets, export choices and result sentences.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tavix/saved/saved_query.hpp"
#include "theme/palette.hpp"

namespace tavix_core::saved {
class SavedStore;
}

namespace tavix::saved::library {

struct FolderRow {
  std::string path;
  std::size_t depth = 0;
  std::uint64_t count = 0;
  bool open = true;
  friend bool operator==(const FolderRow&, const FolderRow&) = default;
};

struct QueryRow {
  tavix_core::saved::SavedQuery query;
  std::size_t depth = 0;
  bool flat = false;
  friend bool operator==(const QueryRow&, const QueryRow&) = default;
};

using Row = std::variant<FolderRow, QueryRow>;

/// The rows of one render and whether the store is empty.
struct SavedRows {
  std::vector<Row> rows;
  bool store_empty = false;
};

/// The Saved list: with a search text the flat matches, else the tree of
/// the queries the connection sees (`conn` none: every query). The store's
/// folder list is read once.
SavedRows saved_rows(tavix_core::saved::SavedStore& store, std::string_view search,
                     const std::optional<std::string>& conn, const std::set<std::string>& collapsed);

/// What `walk` answers every folder from, built once per render: the
/// children of each folder, the counts in or below each folder (seen by the
/// connection, and of all connections) and the queries of each folder.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

struct Tree {
  TextMap<std::vector<std::string>> children;
  TextMap<std::uint64_t> seen;
  TextMap<std::uint64_t> all;
  /// The visible queries of each folder, in list order; `walk` moves them
  /// into the rows.
  TextMap<std::vector<tavix_core::saved::SavedQuery*>> queries;
  bool scoped = false;
};
/// The tree over every query of the store; the connection sees its own and
/// those without one (every query when none).
Tree tree_of(const std::vector<std::string>& folders, std::vector<tavix_core::saved::SavedQuery>& every,
             const std::optional<std::string>& conn);

/// Appends the subtree of `parent` (folders first, each followed by its open
/// subtree, then the parent's own queries, favourites first) at `depth`.
/// Each query is moved out of the tree's list.
void walk(const Tree& tree, std::string_view parent, std::size_t depth, const std::set<std::string>& collapsed,
          std::vector<Row>& out);

/// The list's text when it has no rows; `save_key` is the save shortcut's label.
std::string saved_empty_text(std::string_view search, bool store_empty, std::string_view save_key);

/// The connection badge of a query row: none, "this conn", its stored name or "other".
struct Badge {
  std::string text;
  theme::PaletteEntry color = theme::PaletteEntry::TextDim;
  friend bool operator==(const Badge&, const Badge&) = default;
};
std::optional<Badge> badge_for(const tavix_core::saved::SavedQuery& q, std::string_view conn_id);
/// The description, a blank line and the SQL, cut at 800 characters.
std::string saved_tooltip(const tavix_core::saved::SavedQuery& q);
/// The first SQL line, after "{folder} · " in search results.
std::string saved_meta(const tavix_core::saved::SavedQuery& q, bool flat);
/// The last segment of a folder path.
std::string folder_name(std::string_view path);

/// One line of the "Move to" submenu: a label, its folder and the check mark.
struct MoveItem {
  std::string label;
  std::string folder;
  bool checked = false;
  friend bool operator==(const MoveItem&, const MoveItem&) = default;
};
std::vector<MoveItem> move_items(const std::vector<std::string>& folders, std::string_view current);

/// Where a folder goes when renamed to `name`: the name at the top level,
/// else beside the folder.
std::string renamed_folder(std::string_view path, std::string_view name);
/// The path "New Subfolder…" creates.
std::string subfolder(std::string_view path, std::string_view name);

/// The ids of the queries in or below `folder` (all for ""), in store order.
std::vector<std::string> folder_export_ids(const std::vector<tavix_core::saved::SavedQuery>& queries,
                                           std::string_view folder);
/// "{}.tavix-queries.json" with a "/" of the name written "-", so the name
/// cannot lead the file elsewhere.
std::string suggested_file(std::string_view name);
/// "Imported {} saved quer{y|ies}".
std::string imported_text(std::uint64_t count);

}  // namespace tavix::saved::library
