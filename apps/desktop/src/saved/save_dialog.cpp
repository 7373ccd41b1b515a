/*
 * Shows the form for saving a query and hands its contents to SaveForm, which holds the choices
 * and does the saving. Buttons and check rows change form_ and then call render, which copies the
 * form's state back to the widgets; the four text fields are read only on commit. A failed commit
 * leaves the dialog open with the error, a successful one closes it and shows a toast on the
 * window. save_dialog gathers the request from a tab, and open_save puts up the dialog.
 */
#include "saved/save_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "saved/check_row.hpp"
#include "saved/dialog_parts.hpp"
#include "saved/links.hpp"
#include "saved/saved.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/text/utf8.hpp"
#include "theme/ui.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::saved {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

SaveDialog::SaveDialog(SaveForm form, QWidget* window) : QDialog(window), form_(std::move(form)), window_(window) {
  setObjectName("save-dialog");
  setWindowTitle(qs(form_.title()));
  setWindowModality(Qt::WindowModal);
  // The dialog frees itself once closed, so no one else may delete it or use it afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(560);
  style_dialog(this);

  // The form's starting values are put into the fields once; render leaves those fields alone, so
  // typed text survives a failed save.
  const SaveInputs in = form_.initial();
  name_ = line_input("sd-name", "e.g. Revenue by country", in.name, this);
  folder_ = line_input("sd-folder", "Top level  (type a path, use / to nest)", in.folder, this);
  description_ = line_input("sd-description", "Optional: what it's for", in.description, this);
  tags_ = line_input("sd-tags", "Optional: comma-separated", in.tags, this);
  // Return in any of the four fields saves, just like the Save button.
  for (QLineEdit* input : {name_, folder_, description_, tags_})
    connect(input, &QLineEdit::returnPressed, this, [this] { commit(); });

  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->addWidget(labelled("Name", name_));

  auto* folder_row = new QWidget(this);
  auto* fr = new QHBoxLayout(folder_row);
  fr->setContentsMargins(0, 0, 0, 0);
  fr->setSpacing(6);
  folder_->addAction(widgets::tinted_icon("folder", PaletteEntry::TextDim), QLineEdit::LeadingPosition);
  fr->addWidget(folder_, 1);
  auto* choose = widgets::obtn("sd-folders", "Choose", folder_row);
  connect(choose, &QAbstractButton::clicked, this, [this] { open_folders(); });
  fr->addWidget(choose);
  column->addWidget(labelled("Folder", folder_row));
  column->addWidget(labelled("Description", description_));
  column->addWidget(labelled("Tags", tags_));

  auto* segments = widgets::segs(this);
  global_ = widgets::seg_sized("sd-global", "All connections", !form_.scope_connection, 36, segments);
  conn_ = widgets::seg_sized("sd-conn", qs(form_.scope_label()), form_.scope_connection, 36, segments);
  segments->add(global_);
  segments->add(conn_);
  // The click changes only the form; render then sets the look of both segments, so the two can't
  // disagree.
  connect(global_, &QAbstractButton::clicked, this, [this] {
    form_.scope_connection = false;
    render();
  });
  connect(conn_, &QAbstractButton::clicked, this, [this] {
    form_.scope_connection = true;
    render();
  });
  auto* scope = new QWidget(this);
  auto* sr = new QHBoxLayout(scope);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->addWidget(segments);
  sr->addStretch(1);
  column->addWidget(labelled("Scope", scope));

  auto* checks = new QWidget(this);
  auto* cr = new QVBoxLayout(checks);
  cr->setContentsMargins(0, 0, 0, 0);
  cr->setSpacing(2);
  // Built unchecked; the render call at the end of the constructor sets the real state.
  database_ = check_row("sd-db", qs(form_.database_label()), false, false, checks);
  connect(database_, &CheckRowView::clicked, this, [this] {
    form_.remember_database = !form_.remember_database;
    render();
  });
  cr->addWidget(database_);
  // The row exists only for an already saved query, so other code must test as_new_ before using
  // it.
  if (form_.existing()) {
    as_new_ = check_row("sd-new", "Save as a new query (keep the original)", false, false, checks);
    connect(as_new_, &CheckRowView::clicked, this, [this] {
      form_.save_as_new = !form_.save_as_new;
      render();
    });
    cr->addWidget(as_new_);
  }
  column->addWidget(labelled("", checks));

  auto* preview = new QPlainTextEdit(this);
  preview->setObjectName("sd-sql");
  preview->setReadOnly(true);
  preview->setLineWrapMode(QPlainTextEdit::NoWrap);
  preview->setMaximumHeight(110);
  // Keeps the keyboard focus among the inputs; the preview is only for looking at.
  preview->setFocusPolicy(Qt::NoFocus);
  QString lines;
  for (const auto& line : preview_lines(form_.request().sql)) {
    if (!lines.isEmpty()) lines += QLatin1Char('\n');
    lines += qs(line);
  }
  preview->setPlainText(lines);
  // The colours are resolved here and written into the style sheet, so a palette change while the
  // dialog is open doesn't reach the preview. HexArgb keeps their alpha.
  const auto& palette = widgets::palette_now();
  preview->setFont(font_px(11.5F, preview, true));
  preview->setStyleSheet(QString("QPlainTextEdit#sd-sql { color: %1; background: %2; border: 1px solid %3; "
                                 "border-radius: 6px; padding: 8px; }")
                             .arg(Paint(PaletteEntry::TextMuted).resolve(palette).name(QColor::HexArgb),
                                  Paint(PaletteEntry::BgInput).resolve(palette).name(QColor::HexArgb),
                                  Paint(PaletteEntry::Border).resolve(palette).name(QColor::HexArgb)));
  column->addWidget(preview);

  if (auto note = param_note(form_.request().sql)) {
    auto* params = new QLabel(qs(*note), this);
    params->setObjectName("sd-params");
    color_label(params, PaletteEntry::TextDim, 11);
    column->addWidget(params);
  }

  // Always part of the layout, but render hides it while there is no error.
  error_ = new QLabel(this);
  error_->setObjectName("sd-error");
  error_->setWordWrap(true);
  color_label(error_, PaletteEntry::Danger, 12);
  column->addWidget(error_);

  auto* footer = new QWidget(this);
  auto* fl = new QHBoxLayout(footer);
  fl->setContentsMargins(0, 4, 0, 0);
  fl->setSpacing(8);
  footer_ = text_in("", 11, PaletteEntry::TextDim, footer);
  footer_->setObjectName("sd-footer");
  fl->addWidget(footer_);
  fl->addStretch(1);
  auto* cancel = widgets::obtn("sd-cancel", "Cancel", footer);
  cancel->setFixedHeight(36);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  fl->addWidget(cancel);
  save_ = widgets::sbtn("sd-save", "Save", PaletteEntry::Accent, theme::hsla(0xFFFFFF), footer);
  save_->setFixedHeight(36);
  connect(save_, &QAbstractButton::clicked, this, [this] { commit(); });
  fl->addWidget(save_);
  column->addWidget(footer);

  // Must come after all widgets are made, because it writes to nearly all of them.
  render();
  name_->setFocus();
}

// Puts a control behind a label of fixed width, which lines up the controls of all rows. An empty
// label still takes its 92 pixels, so the check rows start below the inputs. Adding the control to
// the layout makes the row its parent.
QWidget* SaveDialog::labelled(const char* label, QWidget* control) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* text = text_in(label, 12.5F, PaletteEntry::TextMuted, row);
  text->setFixedWidth(92);
  layout->addWidget(text);
  layout->addWidget(control, 1);
  return row;
}

SaveInputs SaveDialog::inputs() const {
  return SaveInputs{text_of(name_), text_of(folder_), text_of(description_), text_of(tags_)};
}

// The one place where form state reaches the widgets: every handler that changes form_ has to call
// it. It is safe to repeat, as it sets values and adds no widgets.
void SaveDialog::render() {
  global_->set_look(widgets::seg_look(!form_.scope_connection, 36));
  conn_->set_look(widgets::seg_look(form_.scope_connection, 36));
  // A dimmed row shows as unchecked even when remember_database is true; the choice itself is kept
  // and shows again once the row is no longer dimmed.
  database_->set(qs(form_.database_label()), form_.remember_database && !form_.database_dimmed(),
                 form_.database_dimmed());
  if (as_new_) as_new_->set("Save as a new query (keep the original)", form_.save_as_new, false);
  error_->setVisible(form_.error.has_value());
  error_->setText(form_.error ? qs(*form_.error) : QString());
  footer_->setText(qs(form_.footer()));
  save_->setText(qs(form_.save_label()));
  // Read again on each render, so the menu of open_folders offers the folders known at the last
  // one.
  folder_items_ = folder_menu(form_.store().folders());
  // The error line may have appeared or gone. The width is fixed at 560, so only the height
  // follows.
  adjustSize();
}

void SaveDialog::open_folders() {
  auto* menu = new QMenu(this);
  menu->setObjectName("sd-folder-menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const auto& item : folder_items_) {
    QAction* action = menu->addAction(qs(item.label));
    // An item without a path is only a line of text in the menu and can't be chosen.
    if (!item.path) {
      action->setEnabled(false);
      continue;
    }
    // The path is copied into the handler, because folder_items_ is replaced by the next render.
    // Choosing replaces whatever was typed in the field.
    connect(action, &QAction::triggered, this, [this, path = *item.path] { folder_->setText(qs(path)); });
  }
  auto* choose = findChild<QWidget*>("sd-folders");
  // Opens below the button, or at the mouse pointer if the button isn't found. popup returns at
  // once, and the menu deletes itself when it closes.
  menu->popup(choose ? choose->mapToGlobal(QPoint(0, choose->height())) : QCursor::pos());
}

void SaveDialog::commit() {
  // A returned text is the success message; none means the save failed and the form now holds the
  // error for render to show.
  auto toast = form_.commit(inputs());
  if (!toast) {
    render();
    return;
  }
  // Copied before accept because the dialog deletes itself on closing: the lines after it must not
  // touch members. The pointer also turns null if the window has gone.
  QPointer<QWidget> window = window_;
  accept();
  if (window) {
    widgets::toast(window, qs(*toast));
    window->update();
  }
}

SaveDialog* open_save(Links& links, SaveRequest request, QWidget* window) {
  auto* dialog = new SaveDialog(SaveForm(std::move(request), links), window);
  // Shows the dialog without blocking, so the returned pointer is good only while the dialog is
  // open.
  dialog->open();
  dialog->activateWindow();
  return dialog;
}

void save_dialog(Saved& saved, QWidget* window, std::shared_ptr<TabRef> tab) {
  if (!window || !tab) return;
  // Opens after the current event. Window and tab can both close in the meantime, so they are
  // tested again inside.
  QTimer::singleShot(0, window, [&saved, guard = QPointer<QWidget>(window), tab = std::move(tab)] {
    if (!guard || !tab->alive()) return;
    std::string sql = tab->text();
    // Trimmed only for this test; the request gets the editor's text unchanged.
    if (tavix_core::chars::trim_white_space(sql).empty()) {
      widgets::toast(guard, "Nothing to save: the editor is empty.");
      return;
    }
    SaveRequest request;
    request.sql = std::move(sql);
    request.connection_id = tab->connection_id();
    request.connection_name = tab->connection_name();
    request.database = tab->database();
    request.title = tab->title();
    // The form gets the tab itself besides the values copied from it.
    request.tab = tab;
    open_save(saved.links, std::move(request), guard);
  });
}

// A null view still makes a non-null reference, so it passes the first test and is turned away by
// alive() in the deferred step.
void save_dialog(Saved& saved, QWidget* window, query::QueryTabView* tab) { save_dialog(saved, window, ref_of(tab)); }

}  // namespace tavix::saved
