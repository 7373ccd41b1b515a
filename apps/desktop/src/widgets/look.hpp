#pragma once
// The fixed looks of the shared widgets as plain values: sizes, paddings,
// radii and which palette entries or caller colours they paint with.

#include <QColor>

#include <cstdint>
#include <string_view>

#include "tavix/config/driver.hpp"
#include "theme/color.hpp"
#include "theme/palette.hpp"

namespace tavix_core::config {
enum class Environment : std::uint8_t;
}

namespace tavix::widgets {

using tavix_core::Driver;
using theme::Hsla;
using theme::PaletteEntry;

/// A colour to paint with: nothing, a palette entry (read when painting, so
/// it follows theme changes) or a fixed colour.
class Paint {
 public:
  Paint() = default;
  Paint(PaletteEntry entry) : kind_(Kind::Entry), entry_(entry) {}  // NOLINT: implicit by design
  Paint(Hsla color) : kind_(Kind::Fixed), color_(color) {}          // NOLINT

  bool is_none() const { return kind_ == Kind::None; }
  /// The colour under a palette; transparent when nothing.
  QColor resolve(const theme::Palette& palette) const;
  /// The same colour with its alpha multiplied (a palette entry becomes fixed).
  Paint with_alpha(float alpha, const theme::Palette& palette) const;

  friend bool operator==(const Paint&, const Paint&) = default;

 private:
  enum class Kind : std::uint8_t { None, Entry, Fixed };
  Kind kind_ = Kind::None;
  PaletteEntry entry_ = PaletteEntry::Text;
  Hsla color_{};
};

/// The look of a box widget. Lengths in logical pixels; a border is 1 px on
/// all sides when its paint is set; hover and pressed only replace what they
/// name (a none paint keeps the background).
struct Look {
  int height = 0;  // 0: from the content
  int width = 0;   // 0: from the content
  int pad_x = 0;
  int pad_y = 0;
  int gap = 0;
  float radius = 0;
  Paint border;
  Paint background;
  float background_alpha = 1;  // multiplies the background's alpha
  Paint text;
  float font_px = 0;
  int weight = 400;
  Paint hover_background;
  Paint pressed_background;
  float hover_opacity = 1;
  float pressed_opacity = 1;
  int icon_px = 0;
  Paint icon;
  bool centred = false;
  bool pointer = false;  // the pointing-hand cursor

  friend bool operator==(const Look&, const Look&) = default;
};

/// The looks of the builders of widgets.hpp.
Look kbd_look();
Look ibtn_look();
Look obtn_look();
Look sbtn_look(Paint background, Paint text);
Look tbtn_look(Paint icon);
Look badge_look(Paint color);
/// One segment of a segmented control `height` high (the segment is 6 less).
Look seg_look(bool selected, int height);
Look segs_look();
Look section_look();

/// The engine's icon name and colour.
std::string_view engine_icon(Driver engine);
Hsla engine_color(Driver engine);
/// The palette entry of a connection environment's marker.
PaletteEntry env_entry(tavix_core::config::Environment environment);

/// The engine tile of a size: corner radius, icon size and colours.
struct TileLook {
  float radius = 0;
  int icon_px = 0;
  Hsla background;
  Hsla icon;
};
TileLook db_tile_look(Driver engine, int size);

}  // namespace tavix::widgets
