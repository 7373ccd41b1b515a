#pragma once
// The diagram as one standalone SVG document: the tables of an export set,
// their groups, relationships and markers, and every note, in diagram units
// and the theme's colours. Qt-free; UI thread (it reads the tab).

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "theme/palette.hpp"

namespace tavix::erd {
class ErdTab;
}

namespace tavix::erd::export_ {

/// Cardinality glyphs at a relationship end.
enum class Marker : std::uint8_t { ExactlyOne = 0, ZeroOrOne = 1, OneOrMany = 2, ZeroOrMany = 3 };

/// Text for XML: "&", "<", ">" and the double quote as entities; C0 controls
/// other than tab, LF and CR, U+FFFE, U+FFFF and ill-formed UTF-8 become
/// U+FFFD, so the document stays well-formed.
std::string esc(std::string_view text);

/// "#RRGGBB" of a palette colour: HSL to RGB, channels rounded.
std::string color(const theme::Hsla& c);

/// A stored colour as written: kept when it is "#" and six hex digits, else
/// the colour the canvas reads from it.
std::string stored_color(std::string_view text);

/// Appends one glyph at (x, y), extending right (dir +1) or left (-1).
void marker(std::string& out, Marker kind, std::string_view stroke, std::string_view fill, float x, float y, float dir);

/// The document of the tab's current frame; `subset` limits the tables.
std::string svg(const ErdTab& tab, const std::optional<std::set<std::size_t>>& subset, const theme::Palette& palette,
                std::string_view mono);

}  // namespace tavix::erd::export_
