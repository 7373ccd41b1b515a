/*
 * Styles a QScintilla editor from the active theme and maps syntax capture names to its style
 * numbers. Both functions share one numbering: the name at index i of kSyntaxStyleNames has style
 * i + 1, so reordering that list changes both together. style_editor fills the default style,
 * spreads it to the others and then overrides single styles; without an active theme it leaves the
 * editor untouched.
 */
#include "theme/editor_style.hpp"

#include <Qsci/qsciscintilla.h>

#include <cmath>

#include "theme/registry.hpp"
#include "theme/theme_json.hpp"

namespace tavix::theme {

namespace {

// Scintilla draws opaque colours best: blend alpha colours over the background.
QColor over(const QColor& base, const QColor& top) {
  double a = top.alphaF();
  // The result is opaque: a top channel of 200 at alpha 0.25 over 0 gives 50.
  auto ch = [a](int b, int t) { return static_cast<int>(std::lround(b * (1 - a) + t * a)); };
  return QColor(ch(base.red(), top.red()), ch(base.green(), top.green()), ch(base.blue(), top.blue()));
}

}  // namespace

int editor_style(std::string_view capture) {
  while (!capture.empty()) {
    for (std::size_t i = 0; i < kSyntaxStyleNames.size(); ++i)
      if (kSyntaxStyleNames[i] == capture) return static_cast<int>(i) + 1;
    // An unlisted name falls back to its parent: "a.b.c" is tried whole, then as "a.b", then as
    // "a", before the plain style is used.
    auto dot = capture.rfind('.');
    if (dot == std::string_view::npos) break;
    capture = capture.substr(0, dot);
  }
  return kPlainStyle;
}

void style_editor(QsciScintilla& e) {
  const ToolkitTheme& tk = toolkit();
  const ThemeConfig* t = tk.active();
  if (!t) return;
  using S = QsciScintillaBase;
  QColor bg = t->highlight_color("editor.background");
  QColor fg = t->highlight_color("editor.foreground");

  // Whole pixels, as the grid draws its cells: round(12 x zoom).
  double dpi = e.logicalDpiY() > 0 ? e.logicalDpiY() : 96.0;
  // Converts pixels to points: 13 pixels at 96 dpi are 9.75 points, sent below in hundredths as
  // 975.
  double points = static_cast<double>(std::lround(tk.mono_size)) * 72.0 / dpi;
  QByteArray family = QByteArray::fromStdString(tk.mono_family);

  e.SendScintilla(S::SCI_STYLESETFONT, static_cast<uintptr_t>(S::STYLE_DEFAULT), family.constData());
  e.SendScintilla(S::SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(S::STYLE_DEFAULT),
                  std::lround(points * 100));
  e.SendScintilla(S::SCI_STYLESETFORE, static_cast<unsigned long>(S::STYLE_DEFAULT), fg);
  e.SendScintilla(S::SCI_STYLESETBACK, static_cast<unsigned long>(S::STYLE_DEFAULT), bg);
  // Copies the default style into all the others, so font, size and colours must be set before it,
  // and single styles after it or they would be overwritten.
  e.SendScintilla(S::SCI_STYLECLEARALL);
  for (std::size_t i = 0; i < kSyntaxStyleNames.size(); ++i) {
    const SyntaxColor* s = t->syntax_style(kSyntaxStyleNames[i]);
    // A name the theme has no entry for keeps the default colours.
    if (!s) continue;
    unsigned long style = static_cast<unsigned long>(i) + 1;
    e.SendScintilla(S::SCI_STYLESETFORE, style, over(bg, s->color));
    e.SendScintilla(S::SCI_STYLESETITALIC, style, static_cast<long>(s->italic));
  }

  e.setMarginsBackgroundColor(bg);
  e.setMarginsForegroundColor(t->highlight_color("editor.line_number"));
  QFont margin_font(QString::fromStdString(tk.mono_family));
  margin_font.setPointSizeF(points);
  e.setMarginsFont(margin_font);
  e.SendScintilla(S::SCI_STYLESETFORE, static_cast<unsigned long>(S::STYLE_LINENUMBER),
                  t->highlight_color("editor.line_number"));
  e.SendScintilla(S::SCI_STYLESETBACK, static_cast<unsigned long>(S::STYLE_LINENUMBER), bg);

  e.setCaretForegroundColor(t->color("caret"));
  e.setCaretLineVisible(true);
  e.setCaretLineBackgroundColor(over(bg, t->highlight_color("editor.active_line.background")));
  e.setSelectionBackgroundColor(over(bg, t->color("selection.background")));
  e.setSelectionForegroundColor(fg);
  e.setWhitespaceForegroundColor(over(bg, t->highlight_color("editor.invisible")));
}

}  // namespace tavix::theme
