/*
 * Draws a completion menu as a fixed-width list inside the window. It keeps no selection logic:
 * sync copies the items and current index from the model, and clicks are passed on as row indexes
 * for the owner to act on.
 */
#include "query/completion_popup.hpp"

#include <QVBoxLayout>

#include "widgets/palette_now.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::query {

// Value, and a kind outside the enum, get the fallback icon after the switch.
const char* kind_icon(model::ItemKind kind) {
  switch (kind) {
    case model::ItemKind::Snippet:
      return "combine";
    case model::ItemKind::Field:
      return "columns-3";
    case model::ItemKind::Struct:
      return "table";
    case model::ItemKind::Variable:
      return "type";
    case model::ItemKind::Module:
      return "database";
    case model::ItemKind::Function:
      return "braces";
    case model::ItemKind::Keyword:
      return "code";
    case model::ItemKind::Value:
      break;
  }
  return "circle-dot";
}

CompletionPopup::CompletionPopup(QWidget* parent) : QFrame(parent), rows_(new widgets::PopupRows(this)) {
  setObjectName("completion-popup");
  // The frame, the list and its viewport all refuse focus. A click that took focus from the editor
  // would send it FocusOut, on which EditorCompletion closes the list.
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(kWidth);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, widgets::Paint(theme::PaletteEntry::BgElevated).resolve(widgets::palette_now()));
  setPalette(pal);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(rows_);
  rows_->setFocusPolicy(Qt::NoFocus);
  rows_->viewport()->setFocusPolicy(Qt::NoFocus);
  rows_->set_max_height(kRows * widgets::PopupRows::kRowHeight);
  connect(rows_, &widgets::PopupRows::clicked, this, &CompletionPopup::clicked);
  hide();
}

// The order matters: the rows must be in place before adjustSize, since the owner reads height()
// next to position the popup, and before set_current, whose index refers to the new rows.
void CompletionPopup::sync(const model::CompletionMenu& menu) {
  std::vector<widgets::PopupRow> rows;
  rows.reserve(menu.items().size());
  for (const auto& item : menu.items()) {
    widgets::PopupRow row;
    row.label = QString::fromStdString(item.label);
    if (item.detail) row.detail = QString::fromStdString(*item.detail);
    row.icon = kind_icon(item.kind);
    rows.push_back(std::move(row));
  }
  rows_->set_rows(std::move(rows));
  adjustSize();
  rows_->set_current(static_cast<int>(menu.current()));
}

}  // namespace tavix::query
