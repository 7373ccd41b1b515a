// The row inspector: the active grid's current row in the side panel, its
// chosen field in the value editor, and Apply back into the grid.

#include <QApplication>
#include <QClipboard>
#include <QVBoxLayout>

#include "grid/model/data_grid.hpp"
#include "grid/model/grid_owner.hpp"
#include "inspector/inspector.hpp"
#include "tavix/result/result_set.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/inspector_panel.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

// Gives null when there is no active connection or tab, when the view is already destroyed, or
// when its class is not a GridOwner. An owner may also have no grid to show, so callers must check
// the result.
std::shared_ptr<grid::DataGrid> Workspace::active_grid() const {
  const Conn* conn = active_conn();
  if (!conn) return nullptr;  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
  const auto view = conn->active_view();
  if (!view || !view->view) return nullptr;
  const auto* owner = dynamic_cast<const grid::GridOwner*>(view->view.data());
  return owner ? owner->shown_grid() : nullptr;
}

// Loads the chosen field into the editor. Without a grid or a text it returns early and the editor
// keeps its previous content.
void Workspace::sync_inspector() {
  auto grid = active_grid();
  if (!grid) return;
  auto text = inspector::shown_text(*grid, inspector_field);
  if (!text) return;
  made_editor(inspector_editor, "json", "inspector-editor");
  // The text is set only when it differs, so a sync that changes nothing does not replace the
  // editor's document.
  if (inspector_editor->text_utf8() != *text) inspector_editor->set_text_utf8(*text);
  inspector_shown = std::move(text);
  const bool read_only = !inspector::editable(*grid, inspector_field);
  if (inspector_editor->isReadOnly() != read_only) inspector_editor->setReadOnly(read_only);
  inspector_editor->update();
}

void Workspace::inspector_apply(bool set_null) {
  auto grid = active_grid();
  if (!grid) return;
  made_editor(inspector_editor, "json", "inspector-editor");
  // `inspector_shown` is the text last loaded, passed along with the editor's present text. It
  // moves on only when apply() reports success.
  if (inspector::apply(*grid, inspector_field, inspector_editor->text_utf8(), set_null, inspector_shown))
    inspector_shown = inspector_editor->text_utf8();
  notify();
}

// The first call builds the panel and its connections; later calls only pass it the current row.
void Workspace::render_inspector() {
  if (!inspector_panel_) {
    inspector_panel_ = new InspectorPanel(made_editor(inspector_editor, "json", "inspector-editor"), inspector_);
    auto* layout = new QVBoxLayout(inspector_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inspector_panel_);
    QObject::connect(inspector_panel_, &InspectorPanel::field_clicked, this, [this](std::size_t i) {
      // The field is stored first because sync_inspector() reads it to choose the text.
      inspector_field = i;
      sync_inspector();
      notify();
    });
    QObject::connect(inspector_panel_, &InspectorPanel::copy_clicked, this, [this] {
      // Copies the editor's text, so edits not yet applied are included.
      QApplication::clipboard()->setText(QString::fromStdString(inspector_editor->text_utf8()));
    });
    QObject::connect(inspector_panel_, &InspectorPanel::null_clicked, this, [this] { inspector_apply(true); });
    QObject::connect(inspector_panel_, &InspectorPanel::apply_clicked, this, [this] { inspector_apply(false); });
  }
  InspectorRow row;
  if (auto grid = active_grid()) {
    if (auto fields = grid->current_row()) {
      row.index = grid->sel.cursor.row;
      row.fields = std::move(*fields);
      // A field the user clicked wins over the grid's cursor column. With none chosen and the
      // cursor in column 2, field 2 is highlighted.
      row.highlighted = inspector_field ? inspector_field : std::optional<std::size_t>(grid->sel.cursor.col);
      row.editable = grid->editable;
    }
  }
  inspector_panel_->show_row(row);
}

}  // namespace tavix::app
