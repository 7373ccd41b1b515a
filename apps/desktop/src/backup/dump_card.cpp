/*
 * Builds the two widgets shown for dumps: a card summarising one dump folder and a column of check
 * boxes for its databases. Neither keeps state of its own: the caller passes in what is current or
 * chosen, and a click only hands a path or a name back through a callback. The size label of each
 * check box comes from the per-table sizes in the dump's own description.
 */
#include "backup/dump_card.hpp"

#include <QBoxLayout>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;

render::Box* dump_card(std::size_t position, std::optional<std::filesystem::path> path, const QString& title,
                       const QString& subtitle, std::optional<std::uint64_t> bytes, bool complete, bool current,
                       std::function<void(std::filesystem::path)> on_open, QWidget* parent) {
  widgets::Look look;
  look.height = 58;
  look.pad_x = 12;
  look.gap = 10;
  look.radius = 8;
  look.border = current ? E::Accent : E::Border;
  look.background = current ? E::Accent : E::BgElevated;
  look.background_alpha = current ? 0.08f : 1.0f;
  // The current card gets neither pointer nor hover colour, and nor does a card without a path.
  look.pointer = !current && path.has_value();
  if (look.pointer) look.hover_background = E::BgHover;
  auto* card = new render::Box(true, look, parent);
  card->setMinimumWidth(345);
  card->setObjectName(widgets::element_id("dump-card", path ? position + 1 : 0));
  card->add(widgets::icon("archive", current ? E::Accent : E::TextMuted, 18));
  widgets::Look col;
  col.gap = 2;
  auto* text = new render::Box(false, col);
  text->add(new render::Line(title, 13, E::Text, 500));
  text->add(new render::Line(subtitle, 11.5f, E::TextDim));
  text->setMinimumWidth(0);
  card->add(text, true);
  widgets::Look right;
  right.gap = 4;
  auto* end = new render::Box(false, right);
  end->box_layout()->setAlignment(Qt::AlignRight);
  end->add(widgets::badge(complete ? "VERIFIED" : "INCOMPLETE", complete ? E::Success : E::Danger));
  // An unknown size leaves this line empty instead of showing a zero.
  end->add(new render::Line(bytes ? QString::fromStdString(tavix_core::fmt::bytes(*bytes)) : QString(), 11.5f,
                            E::TextMuted));
  card->add(end);
  // The path is copied into the handler, so the card does not depend on the caller's data. An
  // empty `on_open` is allowed and makes the click do nothing.
  if (path)
    QObject::connect(card, &render::Box::clicked, card, [path = *path, on_open] {
      if (on_open) on_open(path);
    });
  return card;
}

std::string dump_schema_label(const tavix_core::backup::dump_info::DumpSchema& schema) {
  std::uint64_t total = 0;
  for (const auto& t : schema.tables) {
    // One unknown table drops the whole total, since a partial sum would understate the database:
    // sizes 10, unknown and 5 give "name ()", not 15.
    if (!t.bytes) return fmt::format("{} ()", schema.name);
    total += *t.bytes;
  }
  return fmt::format("{} ({})", schema.name, tavix_core::fmt::bytes(total));
}

std::vector<render::CheckBox*> dump_details(const tavix_core::backup::dump_info::DumpInfo& dump,
                                            const std::set<std::string>& chosen,
                                            std::function<void(std::string)> on_toggle, QWidget* parent) {
  std::vector<render::CheckBox*> rows;
  for (std::size_t i = 0; i < dump.schemas.size(); ++i) {
    const auto& s = dump.schemas[i];
    auto* row = render::check_box(widgets::element_id("inc", i), QString::fromStdString(dump_schema_label(s)),
                                  chosen.contains(s.name), true, parent);
    // The handler passes the name without the new state, so the receiver has to flip its own set.
    // The name is copied because `s` refers into `dump`.
    QObject::connect(row, &render::Box::clicked, row, [name = s.name, on_toggle] {
      if (on_toggle) on_toggle(name);
    });
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tavix::backup
