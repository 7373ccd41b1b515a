// The library panel's Saved segment: the header, the tree or search list,
// the row and folder menus, moves, and export and import.

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fstream>

#include <fmt/format.h>

#include "keys/label.hpp"
#include "saved/dialog_parts.hpp"
#include "saved/library_panel.hpp"
#include "saved/library_prefs.hpp"
#include "saved/links.hpp"
#include "saved/saved.hpp"
#include "saved/saved_list.hpp"
#include "saved/small_dialogs.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/utf8.hpp"
#include "widgets/icons.hpp"
#include "widgets/save_file.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::saved::library {

using tavix_core::saved::SavedQuery;
using theme::PaletteEntry;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The reason of write_atomic's "Couldn't save {path}: {reason}".
std::string reason_of(const std::string& error, const std::filesystem::path& path) {
  // With the path /a/b.json, "Couldn't save /a/b.json: disk full" becomes "disk full"; text
  // without that prefix is returned whole.
  const std::string prefix = fmt::format("Couldn't save {}: ", path.string());
  return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

}  // namespace

// Builds the widgets and their connections but puts no rows in the list. The rows, the empty text
// and the look of the scope buttons come from refresh_saved, which finds the two buttons by the
// names ss-this and ss-all, so those names must match in both methods.
QWidget* LibraryPanel::render_saved() {
  auto* view = new QWidget(this);
  view->setObjectName("lib-saved-view");
  auto* column = plain_column(view);
  auto* head = segment_head(view);
  auto* hc = static_cast<QVBoxLayout*>(head->layout());
  auto* line = new QWidget(head);
  auto* lr = new QHBoxLayout(line);
  lr->setContentsMargins(0, 0, 0, 0);
  lr->setSpacing(4);
  auto* scopes = widgets::segs(line);
  // The selected flags given here are only starting values; refresh_saved sets both looks from the
  // saved_all preference.
  auto* mine = widgets::seg_sized("ss-this", "This connection", true, 30, scopes);
  auto* all = widgets::seg_sized("ss-all", "All", false, 30, scopes);
  scopes->add(mine);
  scopes->add(all);
  lr->addWidget(scopes, 1);
  auto* add = widgets::ibtn("ss-newfolder", "folder-plus", line);
  add->setToolTip("New folder");
  auto* more = widgets::ibtn("ss-more", "ellipsis", line);
  lr->addWidget(add);
  lr->addWidget(more);
  hc->addWidget(line);
  // The search field is a member that outlives a single view. It is moved into the new head
  // instead of being created again, so the typed text carries over.
  saved_search->setParent(head);
  saved_search->setFixedHeight(30);
  saved_search->addAction(widgets::tinted_icon("search", PaletteEntry::TextDim), QLineEdit::LeadingPosition);
  hc->addWidget(saved_search);
  column->addWidget(head);

  connect(mine, &QAbstractButton::clicked, this, [this] {
    saved_.library.prefs.set([](Prefs& p) { p.saved_all = false; });
    render();
  });
  connect(all, &QAbstractButton::clicked, this, [this] {
    saved_.library.prefs.set([](Prefs& p) { p.saved_all = true; });
    render();
  });
  connect(add, &QAbstractButton::clicked, this, [this] {
    // The callback holds the store itself and not the panel, so the prompt can still create the
    // folder after the panel is gone.
    auto target = store;
    text_prompt(window(), "New folder", "Name (use / to nest, e.g. Reports/Monthly)", "", "Create",
                [target](const std::string& text, QWidget*) -> std::optional<std::string> {
                  auto made = target->create_folder(text);
                  // A returned text is the error for the prompt to show; nullopt means success.
                  // The same convention holds for the other prompts here.
                  if (!made) return made.error().text();
                  return std::nullopt;
                });
  });
  connect(more, &QAbstractButton::clicked, this, [this, more] {
    auto* menu = new QMenu(this);
    menu->setObjectName("ss-more-menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu and the file dialogs behind it return at once, so each action checks that the panel
    // still exists when it fires.
    QPointer<LibraryPanel> self(this);
    connect(menu->addAction("Import…"), &QAction::triggered, menu, [self] {
      if (self) self->import_file();
    });
    connect(menu->addAction("Export All…"), &QAction::triggered, menu, [self] {
      if (self) self->export_queries(std::nullopt, "tavix-saved-queries.json");
    });
    menu->popup(more->mapToGlobal(QPoint(0, more->height())));
  });

  auto* scroll = new QScrollArea(view);
  scroll->setObjectName("lib-saved");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  saved_list_ = new SavedList(scroll);
  scroll->setWidget(saved_list_);
  column->addWidget(scroll, 1);
  column->addWidget(footer("Click opens here · right-click for more · drag onto a folder to move", view));

  saved_list_->on_click = [this](std::size_t i) {
    // The row is copied out of the list, so f and q stay valid even if opening the query or
    // redrawing replaces the list's rows.
    const Row row = saved_list_->rows()[i];
    if (const auto* f = std::get_if<FolderRow>(&row)) {
      // erase returns how many entries it removed, which makes this a toggle: 1 means the folder
      // was collapsed and is now open, 0 means it was open and is now added.
      if (!collapsed.erase(f->path)) collapsed.insert(f->path);
    } else {
      const auto& q = std::get<QueryRow>(row).query;
      selected = q.id;
      open_here(q.id);
    }
    render();
  };
  saved_list_->on_menu = [this](std::size_t i, QPoint at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Row row = saved_list_->rows()[i];
    if (const auto* f = std::get_if<FolderRow>(&row)) {
      menu->setObjectName("lib-folder-menu");
      folder_menu(*menu, f->path);
    } else {
      menu->setObjectName("lib-query-menu");
      // The folder list is taken when the menu opens and fills its "Move to" submenu.
      query_menu(*menu, std::get<QueryRow>(row).query, store->folders());
    }
    menu->popup(at);
  };
  saved_list_->on_drop = [this](const std::string& id, const std::string& folder) { move_to(id, folder); };
  return view;
}

// Fills the widgets that render_saved built, from the preferences, the search text, the collapsed
// folders and the store. It needs saved_list_ to be set, so render_saved must have run first.
void LibraryPanel::refresh_saved() {
  const Prefs p = saved_.library.prefs.current();
  if (auto* b = findChild<widgets::Button*>("ss-this")) b->set_look(widgets::seg_look(!p.saved_all, 30));
  if (auto* b = findChild<widgets::Button*>("ss-all")) b->set_look(widgets::seg_look(p.saved_all, 30));
  // An empty conn stands for all connections; otherwise the rows are limited to the panel's own
  // conn_id.
  std::optional<std::string> conn;
  if (!p.saved_all) conn = conn_id;
  const std::string search = saved_search->text().toStdString();
  SavedRows rows = saved_rows(*store, search, conn, collapsed);
  // A query picked in this panel wins; without one, the highlight falls on the saved query the tab
  // is linked to, if there is one.
  std::optional<std::string> highlighted = selected;
  if (!highlighted) highlighted = saved_.links.saved_id_for(tab_id);
  // Taken before the rows are moved into the list, since the vector can't be relied on afterwards.
  const bool none = rows.rows.empty();
  saved_list_->set_rows(std::move(rows.rows), std::move(highlighted), conn_id);
  saved_list_->set_empty(none ? saved_empty_text(search, rows.store_empty, keys::label("shift-cmd-s")) : "");
}

// Used by both the drop handler and the "Move to" items. A failed move is reported and the panel
// is redrawn all the same, so the list shows what the store really holds. The top level has no
// collapsed entry to clear.
void LibraryPanel::move_to(const std::string& id, const std::string& folder) {
  report(store->move_to({id}, folder), window());
  if (!folder.empty()) collapsed.erase(folder);
  render();
}

void LibraryPanel::query_menu(QMenu& menu, const SavedQuery& query, const std::vector<std::string>& folders) {
  QPointer<LibraryPanel> self(this);
  // Connects an action that runs only while the panel exists. The menu is the connection's
  // context, so the connection ends with the menu, and act is moved into the slot because this
  // helper is gone by the time the user clicks.
  auto item = [&](QMenu& into, const QString& label, std::function<void(LibraryPanel&)> act) {
    QAction* a = into.addAction(label);
    QObject::connect(a, &QAction::triggered, &menu, [self, act = std::move(act)] {
      if (self) act(*self);
    });
    return a;
  };
  // The actions capture this copy by value, because the reference passed in may not last until a
  // click.
  const SavedQuery q = query;
  item(menu, "Open in This Tab", [q](LibraryPanel& p) { p.open_here(q.id); });
  item(menu, "Open in New Tab", [q](LibraryPanel& p) { p.saved().open_new_tab(q.sql, q.id, false); });
  // Differs from the item above only in the last argument, which asks for the query to be run as
  // well.
  item(menu, "Run in New Tab", [q](LibraryPanel& p) { p.saved().open_new_tab(q.sql, q.id, true); });
  menu.addSeparator();
  item(menu, "Rename…", [q](LibraryPanel& p) {
    auto target = p.store;
    text_prompt(p.window(), "Rename saved query", "Name", q.name, "Rename",
                [target, id = q.id](const std::string& t, QWidget*) -> std::optional<std::string> {
                  auto done = target->rename(id, t);
                  if (!done) return done.error().text();
                  return std::nullopt;
                });
  });
  item(menu, "Duplicate", [q](LibraryPanel& p) {
    auto copy = p.store->duplicate(q.id);
    if (copy)
      p.selected = copy->id;
    else
      widgets::toast(p.window(), qs(copy.error().text()));
    p.render();
  });
  QMenu* move = menu.addMenu("Move to");
  move->setObjectName("lib-move-menu");
  for (const auto& m : move_items(folders, q.folder)) {
    QAction* a = item(*move, qs(m.label), [id = q.id, folder = m.folder](LibraryPanel& p) { p.move_to(id, folder); });
    a->setCheckable(true);
    a->setChecked(m.checked);
  }
  move->addSeparator();
  item(*move, "New Folder…", [q](LibraryPanel& p) {
    auto target = p.store;
    // The prompt can outlast the panel, so its callback must not keep the reference p; it takes a
    // guarded pointer and the store instead.
    QPointer<LibraryPanel> panel(&p);
    text_prompt(p.window(), "Move to new folder", "Folder (use / to nest)", "", "Move",
                [target, panel, id = q.id](const std::string& t, QWidget*) -> std::optional<std::string> {
                  auto moved = target->move_to({id}, t);
                  if (!moved) return moved.error().text();
                  // Reached only after a successful move. The move itself doesn't depend on the
                  // panel, just the redraw does.
                  if (panel) panel->render();
                  return std::nullopt;
                });
  });
  item(menu, q.favorite ? "Remove from Favourites" : "Add to Favourites", [q](LibraryPanel& p) {
    // Sets the opposite of the value seen when the menu opened, so the outcome matches the label
    // the user clicked even if the query was changed in the meantime.
    report(p.store->set_favorite(q.id, !q.favorite), p.window());
    p.render();
  });
  item(menu, "Copy SQL", [q](LibraryPanel& p) {
    QGuiApplication::clipboard()->setText(qs(q.sql));
    widgets::toast(p.window(), "SQL copied");
  });
  // A list with one id exports just this query, whereas "Export All…" passes no list.
  item(menu, "Export…",
       [q](LibraryPanel& p) { p.export_queries(std::vector<std::string>{q.id}, suggested_file(q.name)); });
  menu.addSeparator();
  item(menu, "Delete…", [q](LibraryPanel& p) { p.delete_query(q.id); });
}

QWidget* LibraryPanel::delete_query(const std::string& id) {
  // Looks the query up again, since it may have been removed while the menu was open.
  auto q = store->get(id);
  if (!q) return nullptr;
  auto* box = new QMessageBox(QMessageBox::Warning, qs(fmt::format("Delete “{}”?", q->name)),
                              "The saved query is removed. Tabs that have it open keep their SQL.", QMessageBox::Cancel,
                              window());
  box->setObjectName("lib-delete-alert");
  // Together with open() this blocks only the panel's window and returns at once, so the deletion
  // happens in the button's slot and not after this method.
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* del = box->addButton("Delete", QMessageBox::DestructiveRole);
  del->setObjectName("lib-delete-ok");
  QPointer<LibraryPanel> self(this);
  auto target = store;
  QPointer<QWidget> window_guard(window());
  // The store is captured as a shared pointer and the window as a guarded one, so a confirmed
  // deletion goes through even when the panel has been destroyed; only the redraw is skipped then.
  connect(del, &QPushButton::clicked, box, [self, target, id, window_guard] {
    report(target->remove(id), window_guard);
    if (self) self->render();
  });
  box->open();
  // The alert deletes itself when it closes, so a caller must not hold on to this pointer without
  // a guard.
  return box;
}

void LibraryPanel::folder_menu(QMenu& menu, const std::string& path) {
  QPointer<LibraryPanel> self(this);
  auto item = [&](const QString& label, std::function<void(LibraryPanel&)> act) {
    QObject::connect(menu.addAction(label), &QAction::triggered, &menu, [self, act = std::move(act)] {
      if (self) act(*self);
    });
  };
  item("New Subfolder…", [path](LibraryPanel& p) {
    // The parent is opened before the prompt appears, so that the new subfolder isn't hidden
    // inside a collapsed folder.
    p.collapsed.erase(path);
    p.render();
    auto target = p.store;
    text_prompt(p.window(), fmt::format("New folder in {}", path), "Name (use / to nest)", "", "Create",
                [target, path](const std::string& t, QWidget*) -> std::optional<std::string> {
                  auto made = target->create_folder(subfolder(path, t));
                  if (!made) return made.error().text();
                  return std::nullopt;
                });
  });
  item("Rename…", [path](LibraryPanel& p) {
    auto target = p.store;
    text_prompt(p.window(), "Rename folder", "Name (use / to nest)", folder_name(path), "Rename",
                [target, path](const std::string& t, QWidget*) -> std::optional<std::string> {
                  // Renaming is a move of the whole folder path: renamed_folder builds the target
                  // from the old path and the typed text, and the store's error, if any, goes back
                  // to the prompt.
                  auto moved = target->move_folder(path, renamed_folder(path, t));
                  if (!moved) return moved.error().text();
                  return std::nullopt;
                });
  });
  item("Export Folder…", [path](LibraryPanel& p) {
    // The ids are collected from the store at the click, so queries added to the folder since the
    // menu opened are included.
    p.export_queries(folder_export_ids(p.store->list(), path), suggested_file(folder_name(path)));
  });
  menu.addSeparator();
  item("Delete Folder…", [path](LibraryPanel& p) {
    delete_folder(p.window(), p.store, path, &p);
    p.render();
  });
}

void LibraryPanel::export_queries(std::optional<std::vector<std::string>> ids, const std::string& suggested) {
  // The bundle is built before the file dialog opens. The exported file therefore holds the
  // queries as they were when the export was chosen, whatever changes while the dialog is up.
  std::string bytes = store->export_bundle(ids);
  QPointer<QWidget> win(window());
  widgets::save_file(
      window(), widgets::home_folder(), suggested, [win, bytes = std::move(bytes)](widgets::SaveAnswer answer) {
        // Without a chosen path nothing is written and no toast appears.
        if (!answer.path) return;
        // Through the atomic writer: a failed export leaves the file it replaces.
        auto written =
            tavix_core::saved::write_atomic(*answer.path, bytes, 0666, tavix_core::saved::Folders::MustExist);
        // Checked after the write, so closing the window loses only the toast and not the export.
        if (!win) return;
        widgets::toast(win,
                       written ? qs(fmt::format("Exported to {}", answer.path->string()))
                               : qs(fmt::format("Export failed: {}", reason_of(written.error().text(), *answer.path))));
      });
}

// Each failure on the way (unreadable file, bad UTF-8, rejected bundle) becomes the text of a
// single toast, and the success message takes the same route.
void LibraryPanel::import_file() {
  QPointer<LibraryPanel> self(this);
  auto target = store;
  widgets::open_file(window(), widgets::home_folder(), "Import", [self, target](widgets::SaveAnswer answer) {
    if (!answer.path) return;
    std::string message;
    auto read = tavix_core::saved::read_data_file(*answer.path);
    // The empty fallback is never imported, because the branch for a missing text comes first.
    const std::string text = read.text.value_or(std::string());
    if (!read.text) {
      message = fmt::format("Couldn't read {}: {}", answer.path->string(), read.problem);
    } else if (!tavix_core::chars::is_valid_utf8(text)) {
      message = fmt::format("Couldn't read {}: stream did not contain valid UTF-8", answer.path->string());
    } else {
      // The import runs before the panel is checked, so the queries reach the store even if the
      // panel was closed during the dialog; the toast and the redraw are then skipped.
      auto added = target->import_bundle(text);
      message = added ? imported_text(*added) : added.error().text();
    }
    if (!self) return;
    widgets::toast(self->window(), qs(message));
    self->render();
  });
}

}  // namespace tavix::saved::library
