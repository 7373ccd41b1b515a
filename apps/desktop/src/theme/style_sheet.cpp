/*
 * Turns a theme configuration into a QPalette and into style sheet text. The sheet is made in two
 * steps: sheet_rules lists the rules with %T marks in their selectors, then an app_style_sheet
 * overload writes them out, with nothing at the marks for one configuration or a property selector
 * there for several. The merged sheet compares the configurations by position, so it relies on
 * sheet_rules giving the same rules, with as many declarations in each, whatever its arguments.
 * Nothing is kept between calls.
 */
#include "theme/style_sheet.hpp"

#include <algorithm>
#include <cstring>

namespace tavix::theme {

QPalette qt_palette(const ThemeConfig& t) {
  QPalette p;
  auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
  set(QPalette::Window, t.color("background"));
  set(QPalette::WindowText, t.color("foreground"));
  set(QPalette::Base, t.color("table.background"));
  set(QPalette::AlternateBase, t.color("table.even.background"));
  set(QPalette::Text, t.color("foreground"));
  set(QPalette::BrightText, t.color("primary.foreground"));
  set(QPalette::Button, t.color("secondary.background"));
  set(QPalette::ButtonText, t.color("secondary.foreground"));
  set(QPalette::Highlight, t.color("table.active.background"));
  set(QPalette::HighlightedText, t.color("foreground"));
  set(QPalette::ToolTipBase, t.color("popover.background"));
  set(QPalette::ToolTipText, t.color("popover.foreground"));
  set(QPalette::PlaceholderText, t.color("muted.foreground"));
  set(QPalette::Link, t.color("link"));
  set(QPalette::LinkVisited, t.color("link"));
  set(QPalette::Light, t.color("secondary.hover.background"));
  set(QPalette::Midlight, t.color("secondary.background"));
  set(QPalette::Mid, t.color("border"));
  set(QPalette::Dark, t.color("input.border"));
  set(QPalette::Shadow, QColor(0, 0, 0));
  // Has to follow the calls above: they write every colour group, the disabled one included, and
  // would overwrite these three roles.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, t.color("muted.foreground"));
  return p;
}

// For example red 0x4f, green 0x8c, blue 0xff gives "#4f8cff" at alpha 255 and "#994f8cff" at
// alpha 0x99.
QString qss_color(const QColor& c) {
  // Hex: the sheet's parser reads it as one token, where rgba() is a
  // function of four arguments read again whenever a rule is used. Qt puts
  // the alpha first (#AARRGGBB), and only where it is not opaque.
  static constexpr char kDigits[] = "0123456789abcdef";
  // Ten chars, as sizeof counts the literal's terminator; at most nine are written. No terminator
  // is stored, so the length has to be passed when the QString is made.
  char text[sizeof "#aarrggbb"];
  char* at = text;
  *at++ = '#';
  auto put = [&at](int value) {
    // Keeps both digit indexes within 0 to 15. The high half goes first: 0x4f gives 4, then 15,
    // which is "4f".
    const int v = std::clamp(value, 0, 255);
    *at++ = kDigits[v >> 4];
    *at++ = kDigits[v & 0xF];
  };
  // Alpha has to be put before red, since the parser tells the two forms apart by length and takes
  // the first pair of the longer one as alpha.
  if (c.alpha() != 255) put(c.alpha());
  put(c.red());
  put(c.green());
  put(c.blue());
  return QString::fromLatin1(text, static_cast<qsizetype>(at - text));
}

namespace {

// A finished rule, braces and declarations included, kept where other rules have only selectors.
// It has no %T, so it cannot be tied to one configuration. The functions below recognise it by its
// address, not its text, so the list must hold this very array.
constexpr char kCorner[] = "QAbstractScrollArea::corner { background: transparent; }\n";

}  // namespace

// Colours are resolved to text here, so the result no longer needs the configuration. The
// arguments may change values but not the number or order of rules and declarations, because the
// merged sheet looks up the same rule and declaration index in each list.
SheetRules sheet_rules(const ThemeConfig& t, bool ring, double px_to_pt) {
  auto c = [&t](const char* key) { return qss_color(t.color(key)); };
  // Three decimals and the unit: 12 px at 96 DPI has a factor of 72 / 96 = 0.75 and gives
  // "9.000pt".
  auto pt = [px_to_pt](double px) { return QString::number(px * px_to_pt, 'f', 3) + QStringLiteral("pt"); };
  auto d = [](const char* text) { return QString::fromLatin1(text); };
  // Gives "name: value" without a semicolon; add_rule appends that.
  auto dv = [](const char* name, const QString& value) { return QLatin1String(name) + QStringLiteral(": ") + value; };
  // Without a ring the focus rule repeats the normal border colour, so the rule stays in the list
  // and its position holds for either setting. The width is 1px both ways, so gaining focus does
  // not move the contents.
  const QString focus = ring ? c("ring") : c("input.border");
  const QString radius = QString::number(t.radius) + QStringLiteral("px");
  const QString popover_bg = c("popover.background");
  const QString popover_fg = c("popover.foreground");
  const QString border = QStringLiteral("1px solid ") + c("border");
  const QString muted = c("muted.foreground");
  const QString hover = c("list.hover.background");
  const QString fg = c("foreground");
  const QString track = c("scrollbar.background");
  return {
      {"QLineEdit%T, QPlainTextEdit%T, QTextEdit%T, QAbstractSpinBox%T, QComboBox%T",
       {dv("background-color", c("tab_bar.segmented.background")), dv("color", fg),
        dv("border", QStringLiteral("1px solid ") + c("input.border")), dv("border-radius", radius),
        dv("selection-background-color", c("selection.background")), dv("selection-color", fg)}},
      {"QLineEdit%T, QAbstractSpinBox%T, QComboBox%T", {d("padding: 0 8px")}},
      {"QLineEdit%T:focus, QPlainTextEdit%T:focus, QTextEdit%T:focus, QAbstractSpinBox%T:focus, QComboBox%T:focus",
       {dv("border", QStringLiteral("1px solid ") + focus)}},
      {"QLineEdit%T:disabled, QPlainTextEdit%T:disabled, QTextEdit%T:disabled", {dv("color", muted)}},
      {"QComboBox QAbstractItemView%T",
       {dv("background-color", popover_bg), dv("color", popover_fg), dv("border", border),
        dv("selection-background-color", hover)}},
      // Scroll bars: a transparent track and a rounded thumb, no arrows.
      {"QScrollBar%T:vertical", {dv("background", track), d("width: 10px"), d("margin: 0"), d("border: none")}},
      {"QScrollBar%T:horizontal", {dv("background", track), d("height: 10px"), d("margin: 0"), d("border: none")}},
      {"QScrollBar%T::handle",
       {dv("background", c("scrollbar.thumb.background")), d("border-radius: 3px"), d("margin: 2px")}},
      {"QScrollBar%T::handle:vertical", {d("min-height: 24px")}},
      {"QScrollBar%T::handle:horizontal", {d("min-width: 24px")}},
      {"QScrollBar%T::handle:hover, QScrollBar%T::handle:pressed",
       {dv("background", c("scrollbar.thumb.hover.background"))}},
      {"QScrollBar%T::add-line, QScrollBar%T::sub-line",
       {d("width: 0"), d("height: 0"), d("border: none"), d("background: none")}},
      {"QScrollBar%T::add-page, QScrollBar%T::sub-page", {d("background: none")}},
      // Only in the plain sheet; the sheet of several has it once, first.
      {kCorner, {}},
      // A label that states a problem (property `bad`).
      {"QLabel%T[bad=\"true\"]", {dv("color", c("danger.background"))}},
      {"QToolTip%T",
       {dv("background-color", popover_bg), dv("color", popover_fg), dv("border", border), d("padding: 3px 6px"),
        dv("font-size", pt(12))}},
      {"QMenu%T",
       {dv("background-color", popover_bg), dv("color", popover_fg), dv("border", border), d("padding: 4px")}},
      {"QMenu%T::item", {d("padding: 4px 20px 4px 10px"), d("border-radius: 4px")}},
      {"QMenu%T::item:selected", {dv("background-color", hover)}},
      {"QMenu%T::item:disabled", {dv("color", muted)}},
      {"QMenu%T::separator", {d("height: 1px"), dv("background", c("border")), d("margin: 4px 6px")}},
      {"*[tavix=\"overlay\"]%T", {dv("background-color", c("overlay"))}},
  };
}

namespace {

// The selectors with `tag` at each %T.
void add_selectors(QString& s, const char* selectors, const QString& tag) {
  // With the tag [tavix_theme="1"], "QMenu%T::item" becomes QMenu[tavix_theme="1"]::item. The mark
  // sits before the sub-control or state because an attribute selector belongs to the widget. An
  // empty tag just removes the marks.
  for (const char* at = selectors; *at;) {
    const char* mark = std::strstr(at, "%T");
    // After the last mark the remaining text is copied whole; selectors without a mark pass
    // through unchanged.
    if (!mark) {
      s += QLatin1String(at);
      break;
    }
    s += QLatin1String(at, mark - at);
    s += tag;
    at = mark + 2;
  }
}

// "selectors { a; b; }" of the declarations `pick` keeps.
template <class Pick>
void add_rule(QString& s, const SheetRule& rule, const QString& tag, Pick pick) {
  // The tag may be empty. `pick` gets a declaration's index, not its text, so one set of flags can
  // serve the same rule in several configurations.
  add_selectors(s, rule.selectors, tag);
  s += QStringLiteral(" { ");
  for (std::size_t i = 0; i < rule.declarations.size(); ++i) {
    if (!pick(i)) continue;
    s += rule.declarations[i];
    s += QStringLiteral("; ");
  }
  s += QStringLiteral("}\n");
}

}  // namespace

QString app_style_sheet(const SheetRules& rules) {
  QString s;
  for (const SheetRule& rule : rules) {
    // Compares addresses. The corner text already has its braces, so passing it through add_rule
    // would append a second, empty block.
    if (rule.selectors == kCorner)
      s += QLatin1String(kCorner);
    else
      add_rule(s, rule, QString(), [](std::size_t) { return true; });
  }
  return s;
}

QString app_style_sheet(const ThemeConfig& t, bool ring, double px_to_pt) {
  return app_style_sheet(sheet_rules(t, ring, px_to_pt));
}

// The pointers must not be null, and each list must have the shape of the first.
QString app_style_sheet(const std::vector<const SheetRules*>& all) {
  QString s = QLatin1String(kCorner);
  // Has to come before all[0] is read below.
  if (all.empty()) return s;
  std::vector<QString> tags;
  tags.reserve(all.size());
  for (std::size_t k = 0; k < all.size(); ++k) tags.push_back(QStringLiteral("[%1=\"%2\"]").arg(kThemeProperty).arg(k));
  // A declaration that every configuration shares is written once, for any
  // tagged widget: `[p]` weighs as much as `[p="N"]`, and it stands where
  // each configuration's rule stood, so the order in which rules apply to a
  // widget is that of its configuration's own sheet.
  const QString any = QStringLiteral("[%1]").arg(kThemeProperty);
  const SheetRules& first = *all[0];
  // `r` indexes every configuration's list, not just the first one's.
  for (std::size_t r = 0; r < first.size(); ++r) {
    const SheetRule& rule = first[r];
    if (rule.selectors == kCorner) continue;
    // One flag for each declaration position, cleared as soon as one configuration differs from
    // the first. With a single configuration nothing differs, so its whole sheet goes under
    // [tavix_theme].
    std::vector<bool> shared(rule.declarations.size(), true);
    bool some_shared = false, some_own = false;
    for (std::size_t i = 0; i < shared.size(); ++i) {
      for (const SheetRules* rules : all) shared[i] = shared[i] && (*rules)[r].declarations[i] == rule.declarations[i];
      (shared[i] ? some_shared : some_own) = true;
    }
    // A rule can be written in both forms. For QMenu, "padding: 4px" is fixed and goes here, while
    // a popover colour that differs between configurations goes into the tagged rules below. Each
    // declaration lands in exactly one of the two.
    if (some_shared) add_rule(s, rule, any, [&](std::size_t i) { return shared[i]; });
    if (some_own)
      for (std::size_t k = 0; k < all.size(); ++k)
        add_rule(s, (*all[k])[r], tags[k], [&](std::size_t i) { return !shared[i]; });
  }
  return s;
}

}  // namespace tavix::theme
