/*
 * Builds a bar whose count is fixed at creation, so showing another number takes a new bar; the
 * stretch after the label pushes widgets appended later to the right. Only a count of 1 drops the
 * plural "s".
 */
#include "table/edit_bar.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "widgets/elements.hpp"
#include "widgets/look.hpp"

namespace tavix::table {

QWidget* edit_bar(std::size_t count, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName("edit-bar");
  bar->setFixedHeight(40);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(8);
  widgets::Look look;
  look.text = theme::PaletteEntry::Warning;
  look.font_px = 12;
  look.weight = 500;
  auto* label = new widgets::Chip(look, QString("%1 change%2").arg(count).arg(count == 1 ? "" : "s"), bar);
  label->setObjectName("edit-count");
  row->addWidget(label);
  row->addStretch(1);
  return bar;
}

}  // namespace tavix::table
