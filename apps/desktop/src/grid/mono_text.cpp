/*
 * Draws a slice of a UTF-8 line by looking up one glyph per character and placing it at a multiple
 * of the advance. draw() gets its glyphs from glyph(), whose caches belong to the font given to
 * set_font(), so set_font() has to come first. One character without a glyph sends the whole slice
 * to drawText.
 */
#include "grid/mono_text.hpp"

#include <QPainter>

#include "tavix/text/utf8.hpp"

namespace tavix::grid {

void MonoText::set_font(const QFont& font) {
  // The flag is needed because the first font may equal the default-constructed font_, and raw_
  // would then stay unset.
  if (has_font_ && font == font_) return;
  font_ = font;
  raw_ = QRawFont::fromFont(font);
  has_font_ = true;
  ascii_.fill(kUnknown);
  other_.clear();
  fallbacks_ = 0;
  run_ = QGlyphRun();
  run_.setRawFont(raw_);
}

quint32 MonoText::glyph(char32_t c) {
  if (c < 128 && ascii_[c] != kUnknown) return ascii_[c];
  if (c >= 128)
    if (auto it = other_.constFind(c); it != other_.cend()) return *it;
  quint32 g = 0;
  if (raw_.isValid() && raw_.supportsCharacter(c)) {
    // One character, as UTF-16 (one or two units).
    const char32_t one[] = {c};
    const QString s = QString::fromUcs4(one, 1);
    quint32 out[2] = {0, 0};
    int n = 2;
    if (!raw_.glyphIndexesForChars(s.constData(), static_cast<int>(s.size()), out, &n) || n < 1) out[0] = 0;
    g = out[0];
  }
  if (c < 128) {
    ascii_[c] = g;
  } else {
    // A full cache is emptied as a whole. Missing glyphs are stored too, as 0, so the font is not
    // asked about them each time.
    if (other_.size() >= kMaxCached) other_.clear();
    other_.insert(c, g);
  }
  return g;
}

std::size_t MonoText::draw(QPainter& p, QPointF origin, std::string_view line, std::size_t first, std::size_t count,
                           float advance) {
  glyphs_.clear();
  positions_.clear();
  std::size_t k = 0, from_byte = line.size(), to_byte = line.size();
  bool missing = false;
  for (std::size_t i = 0; i < line.size(); ++k) {
    const std::size_t at = i;
    const char32_t c = tavix_core::chars::next_code_point(line, i);
    if (k < first) continue;
    if (k == first) from_byte = at;
    if (k >= first + count) {
      if (to_byte == line.size()) to_byte = at;
      continue;  // counting the line's characters
    }
    // A space can be left out because positions come from k, not from the glyph before. After a
    // missing glyph only the slice's byte bounds still matter.
    if (c == ' ' || missing) continue;
    const quint32 g = glyph(c);
    if (g == 0) {
      missing = true;
      continue;
    }
    glyphs_.push_back(g);
    positions_.push_back(QPointF(static_cast<double>(k - first) * advance, 0));
  }
  if (missing) {
    ++fallbacks_;
    const std::string_view slice = line.substr(from_byte, to_byte - from_byte);
    p.setFont(font_);
    p.drawText(origin, QString::fromUtf8(slice.data(), static_cast<qsizetype>(slice.size())));
  } else if (!glyphs_.isEmpty()) {
    run_.setGlyphIndexes(glyphs_);
    run_.setPositions(positions_);
    p.drawGlyphRun(origin, run_);
  }
  return k;
}

}  // namespace tavix::grid
