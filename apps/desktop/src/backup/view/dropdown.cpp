/*
 * Keeps a list of choices and builds a fresh popup from it on every click. A pick only reports the
 * key through on_pick_; the label and the check mark stay as they are until the owner calls
 * set_label() and set_items().
 */
#include "backup/view/dropdown.hpp"

#include <algorithm>

#include "widgets/popup_list.hpp"

namespace tavix::backup {

Dropdown::Dropdown(const QString& id, int min_width, int max_height, std::function<void(const std::string&)> on_pick,
                   QWidget* parent)
    : widgets::Button(widgets::obtn_look(), QString(), QString(), parent),
      max_height_(max_height),
      on_pick_(std::move(on_pick)) {
  setObjectName(id);
  setMinimumWidth(min_width);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] { open_menu(); });
}

void Dropdown::set_label(const QString& label) {
  if (text() != label) setText(label);
}

void Dropdown::set_items(std::vector<DropdownItem> items) { items_ = std::move(items); }

widgets::PopupList* Dropdown::open_menu() {
  widgets::PopupList::Options o;
  o.search = false;
  // The menu is at least as wide as the button above it.
  o.width = std::max(width(), minimumWidth());
  o.max_height = max_height_;
  auto* popup = new widgets::PopupList(o, this);
  popup->setObjectName(QStringLiteral("menu:%1").arg(objectName()));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  std::vector<widgets::PopupRow> rows;
  for (const auto& item : items_) {
    widgets::PopupRow row;
    row.label = item.label;
    if (item.checked) {
      row.icon = "check";
      row.icon_color = theme::PaletteEntry::Accent;
    }
    rows.push_back(std::move(row));
  }
  popup->set_rows(std::move(rows));
  // The keys are copied: a sync may change the items while the menu is open.
  std::vector<std::string> keys;
  // Built in the same order as the rows, so the chosen row index is also the index of its key.
  for (const auto& item : items_) keys.push_back(item.key);
  QPointer<Dropdown> self = this;
  connect(popup, &widgets::PopupList::chosen, this, [self, keys = std::move(keys)](int index) {
    // An index outside the copied keys, such as -1, is ignored, as is a pick without a callback.
    if (!self || index < 0 || static_cast<std::size_t>(index) >= keys.size() || !self->on_pick_) return;
    self->on_pick_(keys[static_cast<std::size_t>(index)]);
  });
  // menu_ is a QPointer and turns null by itself once the closed popup is deleted.
  menu_ = popup;
  popup->open_below(this);
  return popup;
}

}  // namespace tavix::backup
