#include "theme/style_sheet.hpp"

#include <algorithm>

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
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, t.color("muted.foreground"));
  return p;
}

QString qss_color(const QColor& c) {
  // Written in one pass: each QString::arg scans and copies the whole text,
  // and start-up writes hundreds of these.
  char text[sizeof "rgba(255, 255, 255, 255)"];
  char* at = text;
  auto put = [&at](const char* part) {
    while (*part) *at++ = *part++;
  };
  auto number = [&at](int value) {
    const int v = std::clamp(value, 0, 255);
    if (v >= 100) *at++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *at++ = static_cast<char>('0' + v / 10 % 10);
    *at++ = static_cast<char>('0' + v % 10);
  };
  put("rgba(");
  number(c.red());
  put(", ");
  number(c.green());
  put(", ");
  number(c.blue());
  put(", ");
  number(c.alpha());
  put(")");
  return QString::fromLatin1(text, static_cast<qsizetype>(at - text));
}

namespace {

// The rules of one configuration; `tag` follows every selector's type part
// (an attribute selector, or nothing for the plain sheet).
QString theme_rules(const ThemeConfig& t, bool ring, double px_to_pt, const QString& tag) {
  auto c = [&t](const char* key) { return qss_color(t.color(key)); };
  auto pt = [px_to_pt](double px) { return QString::number(px * px_to_pt, 'f', 3) + QStringLiteral("pt"); };
  // Each %T is a type selector's end.
  auto sel = [&tag](QString text) { return text.replace(QStringLiteral("%T"), tag); };
  QString focus = ring ? c("ring") : c("input.border");
  QString s;
  s += sel(QStringLiteral("QLineEdit%T, QPlainTextEdit%T, QTextEdit%T, QAbstractSpinBox%T, QComboBox%T {"
                          " background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                          " selection-background-color: %5; selection-color: %2; }\n"
                          "QLineEdit%T, QAbstractSpinBox%T, QComboBox%T { padding: 0 8px; }\n"
                          "QLineEdit%T:focus, QPlainTextEdit%T:focus, QTextEdit%T:focus, QAbstractSpinBox%T:focus, "
                          "QComboBox%T:focus { border: 1px solid %6; }\n"
                          "QLineEdit%T:disabled, QPlainTextEdit%T:disabled, QTextEdit%T:disabled { color: %7; }\n"))
           .arg(c("tab_bar.segmented.background"), c("foreground"), c("input.border"), QString::number(t.radius),
                c("selection.background"), focus, c("muted.foreground"));
  s += sel(QStringLiteral("QComboBox QAbstractItemView%T { background-color: %1; color: %2; border: 1px solid %3;"
                          " selection-background-color: %4; }\n"))
           .arg(c("popover.background"), c("popover.foreground"), c("border"), c("list.hover.background"));
  // Scroll bars: a transparent track and a rounded thumb, no arrows.
  s += sel(QStringLiteral(
               "QScrollBar%T:vertical { background: %1; width: 10px; margin: 0; border: none; }\n"
               "QScrollBar%T:horizontal { background: %1; height: 10px; margin: 0; border: none; }\n"
               "QScrollBar%T::handle { background: %2; border-radius: 3px; margin: 2px; }\n"
               "QScrollBar%T::handle:vertical { min-height: 24px; }\n"
               "QScrollBar%T::handle:horizontal { min-width: 24px; }\n"
               "QScrollBar%T::handle:hover, QScrollBar%T::handle:pressed { background: %3; }\n"
               "QScrollBar%T::add-line, QScrollBar%T::sub-line { width: 0; height: 0; border: none; background: none; "
               "}\n"
               "QScrollBar%T::add-page, QScrollBar%T::sub-page { background: none; }\n"))
           .arg(c("scrollbar.background"), c("scrollbar.thumb.background"), c("scrollbar.thumb.hover.background"));
  if (tag.isEmpty()) s += QStringLiteral("QAbstractScrollArea::corner { background: transparent; }\n");
  // A label that states a problem (property `bad`).
  s += sel(QStringLiteral("QLabel%T[bad=\"true\"] { color: %1; }\n")).arg(c("danger.background"));
  s += sel(QStringLiteral("QToolTip%T { background-color: %1; color: %2; border: 1px solid %3; padding: 3px 6px;"
                          " font-size: %4; }\n"))
           .arg(c("popover.background"), c("popover.foreground"), c("border"), pt(12));
  s += sel(QStringLiteral("QMenu%T { background-color: %1; color: %2; border: 1px solid %3; padding: 4px; }\n"
                          "QMenu%T::item { padding: 4px 20px 4px 10px; border-radius: 4px; }\n"
                          "QMenu%T::item:selected { background-color: %4; }\n"
                          "QMenu%T::item:disabled { color: %5; }\n"
                          "QMenu%T::separator { height: 1px; background: %3; margin: 4px 6px; }\n"))
           .arg(c("popover.background"), c("popover.foreground"), c("border"), c("list.hover.background"),
                c("muted.foreground"));
  s += sel(QStringLiteral("*[tavix=\"overlay\"]%T { background-color: %1; }\n")).arg(c("overlay"));
  return s;
}

}  // namespace

QString app_style_sheet(const ThemeConfig& t, bool ring, double px_to_pt) {
  return theme_rules(t, ring, px_to_pt, QString());
}

QString app_style_sheet(const std::vector<const ThemeConfig*>& configs, bool ring, double px_to_pt) {
  QString s = QStringLiteral("QAbstractScrollArea::corner { background: transparent; }\n");
  for (std::size_t i = 0; i < configs.size(); ++i)
    s += theme_rules(*configs[i], ring, px_to_pt, QStringLiteral("[%1=\"%2\"]").arg(kThemeProperty).arg(i));
  return s;
}

}  // namespace tavix::theme
