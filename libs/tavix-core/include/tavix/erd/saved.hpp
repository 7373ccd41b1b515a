#pragma once
// The stored arrangement of one diagram: positions, colours, groups, notes,
// detail level, view and the manual flag, one JSON file per connection
// profile and schema under "{data folder}/diagrams".

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/lib/error.hpp"

namespace tavix_core::erd {

/// A named, coloured group of tables.
struct ErdGroup {
  std::string name;
  std::string color;
  /// Member table names in the order they were added.
  std::vector<std::string> tables;
  friend bool operator==(const ErdGroup&, const ErdGroup&) = default;
};

/// A free-text note on the canvas.
struct ErdNote {
  std::string text;
  float x = 0;
  float y = 0;
  float w = 0;
  std::string color;
  friend bool operator==(const ErdNote&, const ErdNote&) = default;
};

/// The stored state of one diagram; tables are named exactly.
struct ErdSaved {
  /// Table name to the card's top-left world position.
  std::map<std::string, std::pair<float, float>> positions;
  /// Table name to "#RRGGBB".
  std::map<std::string, std::string> colors;
  std::vector<ErdGroup> groups;
  std::vector<ErdNote> notes;
  /// "all", "keys" or "names": the detail of the last full automatic layout.
  std::string detail;
  /// Pan x, pan y and zoom of the last stored view.
  std::optional<std::array<float, 3>> view;
  /// Tables were moved by hand since the last full automatic layout.
  bool manual = false;
  friend bool operator==(const ErdSaved&, const ErdSaved&) = default;
};

/// The file-name part of a text: ASCII letters, digits, "-", "_" and "." kept,
/// every other character one "_". When that changes the text, "~" and the
/// 8 hex digits of the FNV-1a hash of its bytes follow, so that different
/// texts never share a file ("shop db" -> "shop_db~b27d9aad").
std::string safe_file(std::string_view text);

/// "{data folder}/diagrams/{safe profile}__{safe schema}.json"; creates the
/// folder (errors ignored).
std::filesystem::path saved_path(std::string_view profile_id, std::string_view schema);

/// The file's JSON text: seven members in their order, two-blank indents,
/// shortest f32 numbers. Non-finite numbers are never written: such a
/// position is left out, such a view is null, a note's x, y or w become 0, 0
/// or 200.
std::string saved_json(const ErdSaved& state);

/// Reads the file's JSON text strictly: a repeated key, a wrong type, a
/// missing group or note key, wrong array lengths, trailing text or invalid
/// UTF-8 fail with the reason. Unknown keys are skipped. Numbers beyond the
/// float range are handled as the writer handles non-finite ones.
Result<ErdSaved> read_saved_json(std::string_view text);

/// The stored state, or the default state when there is none or it cannot be
/// read. An unreadable file is kept aside (saved::keep_aside, one line on
/// standard error) so the next store does not destroy it. When the file is
/// missing, a file under the older name (without the "~" hash) is read
/// instead and left as it is. What it returns is noted as this process's
/// base of the file (saved::note_seen). Never fails; blocks on the disk.
ErdSaved load_saved(std::string_view profile_id, std::string_view schema);

/// Writes the state under the file's lock, merged per table and per member
/// with what another process wrote since this one loaded it
/// (saved::write_json_merged, 0600); every error is ignored and leaves the
/// old file as it was.
void store_saved(std::string_view profile_id, std::string_view schema, const ErdSaved& state);

}  // namespace tavix_core::erd
