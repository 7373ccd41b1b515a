#pragma once
// The measured layout of one table's card: which columns it lists, its
// badge, colour and size for a detail level. Pure functions over a text
// width callback; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "erd/model/overlay.hpp"
#include "tavix/erd/model.hpp"
#include "theme/color.hpp"

namespace tavix::erd {

/// Text kinds of the card: 0 column name, 1 key column name, 2 table name,
/// 3 and above monospace (types, badge).
enum TextKind : std::uint8_t { kName = 0, kKeyName = 1, kTitle = 2, kMono = 3 };

/// Width of a text in the font of a kind.
using TextWidth = std::function<float(const std::string& text, std::uint8_t kind)>;

/// Row count and kind of one table as the object list reports it.
struct TableStat {
  std::uint64_t rows = 0;
  bool is_view = false;
};

struct CardGeom {
  /// Column indices listed, in column order.
  std::vector<std::size_t> rows;
  /// "view", "~{rows}" or empty.
  std::string badge;
  /// Columns summarised by the extra row; 0: no such row.
  std::size_t hidden = 0;
  theme::Hsla color;
  float width = 0;
  float height = 0;
  /// X of the type column from the card's left edge.
  float type_x = 0;
  /// The extra row is the expandable "+{} more" row.
  bool overflow = false;
  /// The designer's add-column row ends the card.
  bool add_row = false;
  bool is_view = false;
};

/// What a card's measurement reads besides its table.
struct CardInputs {
  /// 0 all, 1 keys, 2 names.
  std::uint8_t detail = 0;
  bool designer = false;
  const std::set<std::string>* expanded = nullptr;
  const std::map<std::string, TableStat>* stats = nullptr;
  const Overlay* overlay = nullptr;
  /// Stored card colours ("#RRGGBB") by table name.
  const std::map<std::string, std::string>* colors = nullptr;
};

/// Measured text widths of one table's card, kept between measurements of
/// the same model; a negative width is not measured yet.
struct TableWidths {
  float title = -1;
  /// Per column: the name in its kind; the type label in monospace plus
  /// the nullable marker's room.
  std::vector<float> names;
  std::vector<float> types;
};

/// The card of one table.
CardGeom card_geom(const tavix_core::erd::ErdTable& table, const CardInputs& in, const TextWidth& text_w);
/// The same, reading and filling the table's kept widths: texts measured
/// before are not asked of `text_w` again.
CardGeom card_geom(const tavix_core::erd::ErdTable& table, const CardInputs& in, const TextWidth& text_w,
                   TableWidths& widths);

/// The stored colour of the table, else the palette colour of its name's
/// prefix (the part before the first "_" or "-").
theme::Hsla card_color(std::string_view name, const std::map<std::string, std::string>& colors);

/// A type as cards show it: lower case, more than 26 characters cut to 24
/// and "…".
std::string type_label(std::string_view type_text);

/// "all", "keys" or "names".
std::string_view detail_text(std::uint8_t detail);
/// 1 for exactly "keys", 2 for exactly "names", else 0.
std::uint8_t detail_from(std::string_view text);

}  // namespace tavix::erd
