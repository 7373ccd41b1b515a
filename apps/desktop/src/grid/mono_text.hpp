#pragma once
// Lines of a monospace font drawn as glyph runs: each character is one glyph
// at a fixed advance, so no line is shaped. Glyph numbers are cached per
// character (bounded); a slice with a character the font lacks is drawn by
// QPainter::drawText instead, which finds a fallback font.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class QPainter;

namespace tavix::grid {

class MonoText {
 public:
  /// Characters other than ASCII whose glyphs are kept at most.
  static constexpr int kMaxCached = 4096;

  /// Draws with `font` from now on (a new font drops the cache).
  void set_font(const QFont& font);
  /// Draws characters [first, first + count) of the UTF-8 `line`: the k-th
  /// of them on the baseline at origin.x() + k × advance. Returns the
  /// characters of the whole line.
  std::size_t draw(QPainter& p, QPointF origin, std::string_view line, std::size_t first, std::size_t count,
                   float advance);
  /// Slices drawn through drawText since the font was set (a character the
  /// font lacks).
  std::uint64_t fallbacks() const { return fallbacks_; }

 private:
  // The glyph of a character; 0 when the font has none.
  quint32 glyph(char32_t c);

  QFont font_;
  QRawFont raw_;
  bool has_font_ = false;
  static constexpr quint32 kUnknown = 0xFFFFFFFF;
  std::array<quint32, 128> ascii_{};
  QHash<char32_t, quint32> other_;
  QList<quint32> glyphs_;
  QList<QPointF> positions_;
  QGlyphRun run_;
  std::uint64_t fallbacks_ = 0;
};

}  // namespace tavix::grid
