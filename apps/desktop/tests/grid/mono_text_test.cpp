// Monospace lines drawn as glyph runs: the same pixels as shaped text where
// the font has every character, shaped text where it lacks one, and the
// slice of characters asked for.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "grid/mono_text.hpp"

namespace tavix::grid {
namespace {

QFont mono_font() {
  QFont f(QStringLiteral("monospace"));
  f.setPixelSize(12);
  return f;
}

QImage blank() {
  QImage image(420, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

constexpr QPointF kOrigin(4, 16);

// The slice drawn by glyph runs.
QImage by_runs(MonoText& mono, std::string_view line, std::size_t first, std::size_t count, float advance,
               std::size_t* chars = nullptr) {
  QImage image = blank();
  QPainter p(&image);
  p.setPen(Qt::white);
  const std::size_t n = mono.draw(p, kOrigin, line, first, count, advance);
  if (chars) *chars = n;
  return image;
}

// The same slice shaped by QPainter.
QImage by_text(const QString& slice) {
  QImage image = blank();
  QPainter p(&image);
  p.setPen(Qt::white);
  p.setFont(mono_font());
  p.drawText(kOrigin, slice);
  return image;
}

bool inked(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qRed(image.pixel(x, y)) > 0) return true;
  return false;
}

TEST(MonoText, GlyphRunsPaintWhatShapedTextPaints) {
  struct Case {
    const char* what;
    std::string line;
    std::size_t first, count;
    const char* shown;  // the slice as shaped text draws it
    std::size_t chars;
  };
  const Case cases[] = {
      {"a whole ASCII line", "| 42 | it's -- {x} |", 0, 100, "| 42 | it's -- {x} |", 20},
      {"scrolled and cut", "+----+------+", 3, 6, "--+---", 13},
      {"accents and an ellipsis", "| caf\xC3\xA9 | na\xC3\xAFve\xE2\x80\xA6 |", 2, 40,
       "caf\xC3\xA9 | na\xC3\xAFve\xE2\x80\xA6 |", 17},
      {"past the end", "abc", 5, 10, "", 3},
  };
  MonoText mono;
  mono.set_font(mono_font());
  const auto advance = static_cast<float>(QFontMetricsF(mono_font()).horizontalAdvance(QLatin1Char('m')));
  for (const Case& c : cases) {
    std::size_t chars = 0;
    const QImage runs = by_runs(mono, c.line, c.first, c.count, advance, &chars);
    EXPECT_EQ(runs, by_text(QString::fromUtf8(c.shown))) << c.what;
    EXPECT_EQ(chars, c.chars) << c.what;
  }
  EXPECT_EQ(mono.fallbacks(), 0U);
}

TEST(MonoText, ACharacterTheFontLacksIsShapedWithAFallbackFont) {
  MonoText mono;
  mono.set_font(mono_font());
  const float advance = 7;
  // U+0378 is unassigned: no font has it.
  const std::string line = "ab\xCD\xB8 cd";
  const QImage runs = by_runs(mono, line, 1, 10, advance);
  EXPECT_EQ(mono.fallbacks(), 1U);
  EXPECT_EQ(runs, by_text(QString::fromUtf8("b\xCD\xB8 cd")));
  // Slices without it still go by glyph runs, and a new font starts over.
  by_runs(mono, line, 4, 2, advance);
  EXPECT_EQ(mono.fallbacks(), 1U);
  QFont bigger = mono_font();
  bigger.setPixelSize(20);
  mono.set_font(bigger);
  EXPECT_EQ(mono.fallbacks(), 0U);
  EXPECT_TRUE(inked(by_runs(mono, "cd", 0, 2, 12)));
}

}  // namespace
}  // namespace tavix::grid
