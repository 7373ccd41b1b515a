/*
 * Turns each builder's arguments into one new widget: icon names become QString, colours stay as
 * Paint, and a look function fixes the appearance. Buttons go through with_id, which sets their
 * objectName, while chips, separators, dots and icons get no id here. Nothing is kept between
 * calls, so a widget made without a parent is the caller's to own.
 */
#include "widgets/widgets.hpp"

#include <QLayout>

namespace tavix::widgets {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Hands back the pointer with its own type, so a builder can construct, name and return a Button
// in one expression.
template <class W>
W* with_id(W* w, const QString& id) {
  w->setObjectName(id);
  return w;
}

}  // namespace

// The index goes in as given, without an offset: "row" and 0 give "row-0".
QString element_id(std::string_view name, std::size_t index) {
  return qs(name) + QLatin1Char('-') + QString::number(index);
}

Chip* kbd(const QString& text, QWidget* parent) { return new Chip(kbd_look(), text, parent); }

Button* ibtn(const QString& id, std::string_view icon, QWidget* parent) {
  return with_id(new Button(ibtn_look(), qs(icon), QString(), parent), id);
}

Button* obtn(const QString& id, const QString& label, QWidget* parent) {
  return with_id(new Button(obtn_look(), QString(), label, parent), id);
}

Button* sbtn(const QString& id, const QString& label, Paint background, Paint text, QWidget* parent) {
  return with_id(new Button(sbtn_look(background, text), QString(), label, parent), id);
}

Button* tbtn(const QString& id, std::string_view icon, const QString& label, Paint icon_color, QWidget* parent) {
  return with_id(new Button(tbtn_look(icon_color), qs(icon), label, parent), id);
}

Chip* badge(const QString& text, Paint color, QWidget* parent) { return new Chip(badge_look(color), text, parent); }

Button* seg_sized(const QString& id, const QString& label, bool selected, int height, QWidget* parent) {
  return with_id(new Button(seg_look(selected, height), QString(), label, parent), id);
}

Segments* segs(QWidget* parent) { return new Segments(parent); }

// The mapping can lengthen the text: "Straße" becomes "STRASSE".
Chip* section(const QString& title, QWidget* parent) { return new Chip(section_look(), title.toUpper(), parent); }

Separator* vsep(QWidget* parent) { return new Separator(parent); }

Dot* dot(Paint color, int diameter, QWidget* parent) { return new Dot(color, diameter, parent); }

IconView* icon(std::string_view name, Paint color, int size, QWidget* parent) {
  return new IconView(qs(name), color, size, parent);
}

IconView* db_icon(Driver engine, int size, QWidget* parent) {
  return new IconView(qs(engine_icon(engine)), engine_color(engine), size, parent);
}

EngineTile* db_tile(Driver engine, int size, QWidget* parent) { return new EngineTile(engine, size, parent); }

}  // namespace tavix::widgets
