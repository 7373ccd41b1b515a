#pragma once
// Completion in the query tab's editor: the engine's ranked candidates for
// the statement at the cursor as editor items, over the catalog the session
// has already cached for the tab's database. Never queries the server.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/complete/complete.hpp"

namespace tavix_core {
class Session;
}

namespace tavix::query::model {

/// A place in the editor: a zero-based line and a character within it,
/// counted in UTF-16 code units. A line ends at "\n", "\r\n" or a lone "\r".
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

/// What accepting an item does: `range` becomes `new_text`.
struct CompletionEdit {
  Position start;
  Position end;
  std::string new_text;
  friend bool operator==(const CompletionEdit&, const CompletionEdit&) = default;
};

/// The editor's item kinds, numbered as editors number them.
enum class ItemKind : std::uint8_t {
  Function = 3,
  Field = 5,
  Variable = 6,
  Module = 9,
  Value = 12,
  Keyword = 14,
  Snippet = 15,
  Struct = 22,
};

/// The editor kind of an engine candidate's kind.
ItemKind item_kind(tavix_core::complete::CompletionKind kind);

/// One entry of the completion list.
struct CompletionItem {
  std::string label;
  ItemKind kind = ItemKind::Keyword;
  std::optional<std::string> detail;
  /// The engine's rank as four or more digits, so sorting keeps its order.
  std::string sort_text;
  /// The typed word, the same for every item of one list, so filtering by
  /// it keeps every item.
  std::string filter_text;
  CompletionEdit edit;
  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

/// The positions of ascending byte offsets of `text` in one pass; an offset
/// inside a character counts that character as passed.
std::vector<Position> positions_of(std::string_view text, const std::vector<std::size_t>& offsets);

/// The byte offset within one line's bytes of a character position (UTF-16
/// units); past the end gives the line's length.
std::size_t byte_in_line(std::string_view line, std::uint32_t character);

/// The tab's completion provider: reads the session, the tab's database and
/// its list of databases through cells it shares with the tab. UI thread.
class SqlCompletion {
 public:
  /// At most this many items per request.
  static constexpr std::size_t kMaxItems = 80;

  /// A null session completes in the MySQL dialect without a catalog.
  SqlCompletion(std::shared_ptr<tavix_core::Session> session, std::shared_ptr<const std::string> database,
                std::shared_ptr<const std::vector<std::string>> databases);

  /// The items for byte offset `offset` of the editor's text (the one copy
  /// of it per request), best first; empty when the engine has nothing. No
  /// server round trip.
  std::vector<CompletionItem> completions(std::string text, std::size_t offset) const;

  /// Whether text just inserted opens completion: it ends with a letter or
  /// digit of any script, ".", "_" or "`".
  static bool is_completion_trigger(std::size_t offset, std::string_view inserted);

 private:
  std::shared_ptr<tavix_core::Session> session_;
  std::shared_ptr<const std::string> database_;
  std::shared_ptr<const std::vector<std::string>> databases_;
};

}  // namespace tavix::query::model
