#include "theme/style_sheet.hpp"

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
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString app_style_sheet(const ThemeConfig& t, bool ring, double px_to_pt) {
  auto c = [&t](const char* key) { return qss_color(t.color(key)); };
  auto pt = [px_to_pt](double px) { return QString::number(px * px_to_pt, 'f', 3) + QStringLiteral("pt"); };
  QString focus = ring ? c("ring") : c("input.border");
  QString s;
  s += QStringLiteral(
           "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {"
           " background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
           " selection-background-color: %5; selection-color: %2; }\n"
           "QLineEdit, QAbstractSpinBox, QComboBox { padding: 0 8px; }\n"
           "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {"
           " border: 1px solid %6; }\n"
           "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %7; }\n")
           .arg(c("tab_bar.segmented.background"), c("foreground"), c("input.border"), QString::number(t.radius),
                c("selection.background"), focus, c("muted.foreground"));
  s += QStringLiteral(
           "QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3;"
           " selection-background-color: %4; }\n")
           .arg(c("popover.background"), c("popover.foreground"), c("border"), c("list.hover.background"));
  // Scroll bars: a transparent track and a rounded thumb, no arrows.
  s += QStringLiteral(
           "QScrollBar:vertical { background: %1; width: 10px; margin: 0; border: none; }\n"
           "QScrollBar:horizontal { background: %1; height: 10px; margin: 0; border: none; }\n"
           "QScrollBar::handle { background: %2; border-radius: 3px; margin: 2px; }\n"
           "QScrollBar::handle:vertical { min-height: 24px; }\n"
           "QScrollBar::handle:horizontal { min-width: 24px; }\n"
           "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }\n"
           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
           "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
           "QAbstractScrollArea::corner { background: transparent; }\n")
           .arg(c("scrollbar.background"), c("scrollbar.thumb.background"), c("scrollbar.thumb.hover.background"));
  s += QStringLiteral(
           "QToolTip { background-color: %1; color: %2; border: 1px solid %3; padding: 3px 6px;"
           " font-size: %4; }\n")
           .arg(c("popover.background"), c("popover.foreground"), c("border"), pt(12));
  s += QStringLiteral(
           "QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 4px; }\n"
           "QMenu::item { padding: 4px 20px 4px 10px; border-radius: 4px; }\n"
           "QMenu::item:selected { background-color: %4; }\n"
           "QMenu::item:disabled { color: %5; }\n"
           "QMenu::separator { height: 1px; background: %3; margin: 4px 6px; }\n")
           .arg(c("popover.background"), c("popover.foreground"), c("border"), c("list.hover.background"),
                c("muted.foreground"));
  s += QStringLiteral("*[tavix=\"overlay\"] { background-color: %1; }\n").arg(c("overlay"));
  return s;
}

}  // namespace tavix::theme
