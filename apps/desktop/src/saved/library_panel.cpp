/*
 * Runs the library side panel of a query tab, with its History and Saved segments, and the Library
 * object that keeps one side per tab. The shared preferences hold the open flag, the segment and
 * the scope; handlers change them first and then call render, which rebuilds the visible segment
 * from them. A timer calls poll to catch changes made elsewhere. Actions on an entry go back to
 * the tab through its TabRef, which can outlive the tab, so they check alive() before touching the
 * editor.
 */
#include "saved/library_panel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

#include <fmt/format.h>

#include "app/foreground.hpp"
#include "keys/label.hpp"
#include "saved/dialog_parts.hpp"
#include "saved/history_list.hpp"
#include "saved/library_prefs.hpp"
#include "saved/library_side.hpp"
#include "saved/library_text.hpp"
#include "saved/links.hpp"
#include "saved/save_dialog.hpp"
#include "saved/saved.hpp"
#include "saved/tabs_registry.hpp"
#include "tavix/saved/saved_store.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::saved::library {

using tavix_core::history::HistoryEntry;
using theme::PaletteEntry;
using widgets::Paint;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

void fill(QWidget* w, PaletteEntry entry) {
  // A plain child widget does not paint its Window colour unless auto fill is on.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Paint(entry).resolve(widgets::palette_now()));
  w->setPalette(p);
}

}  // namespace

QWidget* segment_head(QWidget* view) {
  auto* head = new QWidget(view);
  // render_history casts this layout back to QVBoxLayout, so the type has to stay the same.
  auto* column = new QVBoxLayout(head);
  column->setContentsMargins(8, 0, 8, 8);
  column->setSpacing(6);
  return head;
}

Library::Library(Saved& saved, std::shared_ptr<tavix_core::history::History> history)
    : saved_(saved), history_(std::move(history)) {}

Library::~Library() = default;

std::shared_ptr<tavix_core::history::History> Library::history() const {
  // A history passed to the constructor takes precedence; without one the shared history is used.
  return history_ ? history_ : tavix_core::history::SHARED.get();
}

LibraryPanel::LibraryPanel(Saved& saved, std::shared_ptr<TabRef> owner, QWidget* parent)
    : QWidget(parent), tab(std::move(owner)), store(saved.links.store()), saved_(saved) {
  setObjectName("library-panel");
  // Copied once, so the panel can still filter its history and fill a save request after the tab
  // has gone.
  tab_id = tab->id();
  conn_id = tab->connection_id();
  conn_name = tab->connection_name();
  fill(this, PaletteEntry::BgPanel);

  auto* column = plain_column(this);
  auto* header = new QWidget(this);
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(8, 8, 8, 8);
  hr->setSpacing(6);
  auto* segments = widgets::segs(header);
  auto* h = widgets::seg_sized("lib-h", "History", true, 30, segments);
  auto* s = widgets::seg_sized("lib-s", "Saved", false, 30, segments);
  segments->add(h);
  segments->add(s);
  hr->addWidget(segments, 1);
  auto* close = widgets::ibtn("lib-close", "x", header);
  close->setToolTip(qs("Close  " + keys::label("cmd-y")));
  hr->addWidget(close);
  column->addWidget(header);
  connect(h, &QAbstractButton::clicked, this, [this] {
    // The preference is set first because both focus_search and render read the segment from it.
    saved_.library.prefs.set([](Prefs& p) { p.seg = "history"; });
    focus_search();
    render();
  });
  connect(s, &QAbstractButton::clicked, this, [this] {
    saved_.library.prefs.set([](Prefs& p) { p.seg = "saved"; });
    focus_search();
    render();
  });
  connect(close, &QAbstractButton::clicked, this, [this] {
    // Goes by id, as the open flag belongs to the whole library and the sides are looked up by
    // tab.
    if (tab->alive()) saved_.library.toggle(tab_id);
  });

  // Made before the pages because render_history moves this box into its own head.
  history_search = new QLineEdit(this);
  history_search->setObjectName("lib-history-search");
  history_search->setPlaceholderText("Search history");
  history_search->addAction(widgets::tinted_icon("search", PaletteEntry::TextDim), QLineEdit::LeadingPosition);
  saved_search = new QLineEdit(this);
  saved_search->setObjectName("lib-saved-search");
  saved_search->setPlaceholderText("Search name, SQL, folder, tags");
  connect(history_search, &QLineEdit::textChanged, this, [this] { render(); });
  connect(saved_search, &QLineEdit::textChanged, this, [this] { render(); });

  auto* stack = new QStackedWidget(this);
  stack->setObjectName("lib-body");
  // The order is fixed: render selects page 0 for history and page 1 for saved.
  stack->addWidget(render_history());
  stack->addWidget(render_saved());
  body_ = stack;
  column->addWidget(stack, 1);

  poll_ = saved_.links.timers().every(std::chrono::milliseconds(400), [this] {
    poll();
    return true;
  });
}

LibraryPanel::~LibraryPanel() = default;

QWidget* LibraryPanel::render_history() {
  auto* view = new QWidget(this);
  view->setObjectName("lib-history-view");
  auto* column = plain_column(view);
  auto* head = segment_head(view);
  auto* hc = static_cast<QVBoxLayout*>(head->layout());
  auto* scopes = widgets::segs(head);
  struct Scope {
    const char* id;
    const char* label;
    const char* value;
  };
  // Each id is "hs-" plus the value stored as the scope; render depends on this to find the active
  // button.
  for (const Scope& sc :
       {Scope{"hs-tab", "This tab", "tab"}, Scope{"hs-conn", "Connection", "conn"}, Scope{"hs-all", "All", "all"}}) {
    auto* b = widgets::seg_sized(sc.id, sc.label, false, 30, scopes);
    scopes->add(b);
    connect(b, &QAbstractButton::clicked, this, [this, value = std::string(sc.value)] {
      saved_.library.prefs.set([&](Prefs& p) { p.scope = value; });
      render();
    });
  }
  hc->addWidget(scopes);
  history_search->setParent(head);
  history_search->setFixedHeight(30);
  hc->addWidget(history_search);
  column->addWidget(head);

  auto* scroll = new QScrollArea(view);
  scroll->setObjectName("lib-history");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  auto* ic = plain_column(inner);
  list_ = new HistoryList(inner);
  // The list and the empty message share the column and render shows one of them; the stretch
  // below keeps either at the top.
  ic->addWidget(list_);
  auto* empty = empty_state("clock", "", inner);
  empty->setObjectName("lib-history-empty");
  ic->addWidget(empty);
  ic->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  column->addWidget(footer("Click inserts at cursor · double-click replaces · right-click for more", view));

  list_->on_click = [this](const HistoryEntry& e) { insert_at_cursor(e.sql); };
  list_->on_double_click = [this](const HistoryEntry& e) { replace_editor(e.sql); };
  list_->on_menu = [this](const HistoryEntry& e, QPoint at) {
    // popup returns at once, so the menu lives on the heap and deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setObjectName("lib-history-menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    history_menu(*menu, e);
    menu->popup(at);
  };
  return view;
}

void LibraryPanel::render() {
  ++renders_;
  const Prefs p = saved_.library.prefs.current();
  const bool saved = p.seg == "saved";
  if (auto* h = findChild<widgets::Button*>("lib-h")) h->set_look(widgets::seg_look(!saved, 30));
  if (auto* s = findChild<widgets::Button*>("lib-s")) s->set_look(widgets::seg_look(saved, 30));
  auto* stack = static_cast<QStackedWidget*>(body_);
  stack->setCurrentIndex(saved ? 1 : 0);
  // The history part below is skipped while Saved is showing; switching back renders it anew.
  if (saved) {
    refresh_saved();
    return;
  }

  // id + 3 skips "hs-", so "hs-conn" is compared as "conn" with the stored scope.
  for (const char* id : {"hs-tab", "hs-conn", "hs-all"})
    if (auto* b = findChild<widgets::Button*>(id)) b->set_look(widgets::seg_look(p.scope == std::string(id + 3), 30));
  const std::string day = today();
  std::vector<HistoryRow> rows;
  for (auto& e : history_entries()) {
    HistoryRow r;
    r.meta = meta_text(e, day, p.scope == "all");
    r.preview = preview_text(e.sql);
    r.tooltip = tooltip_text(e);
    // The entry is moved last, since the three texts above are made from it.
    r.entry = std::move(e);
    rows.push_back(std::move(r));
  }
  // Taken before the rows are moved into the list.
  const bool none = rows.empty();
  list_->set_rows(std::move(rows));
  list_->setVisible(!none);
  if (auto* empty = findChild<QWidget*>("lib-history-empty")) {
    empty->setVisible(none);
    // The message depends on the search text and the scope, so it is set again on each render.
    if (auto* text = empty->findChild<QLabel*>("lib-empty-text"))
      text->setText(qs(empty_text(history_search->text().toStdString(), p.scope)));
  }
}

void LibraryPanel::focus_search() {
  (saved_.library.prefs.current().seg == "saved" ? saved_search : history_search)->setFocus();
}

// Compares the revisions of the history and the saved store with those last drawn and renders only
// when one differs. The store is synced first so that its revision is up to date.
void LibraryPanel::poll() {
  const std::uint64_t h = saved_.library.history()->revision();
  store->sync();
  const std::uint64_t s = store->revision();
  if (h == seen_history_rev && s == seen_saved_rev) return;
  // Returns before the revisions are noted, so a change made while the library is closed stays
  // pending. If 7 was drawn and the history reaches 9 meanwhile, the first poll after opening
  // still sees a difference and renders.
  if (!saved_.library.prefs.current().open) return;
  seen_history_rev = h;
  seen_saved_rev = s;
  render();
}

std::vector<HistoryEntry> LibraryPanel::history_entries() const {
  // The namespace is needed because the member of the same name hides the free function.
  return library::history_entries(*saved_.library.history(), history_search->text().toStdString(),
                                  saved_.library.prefs.current().scope, conn_id, saved_.tabs.runs_of(tab_id));
}

void LibraryPanel::history_menu(QMenu& menu, const HistoryEntry& entry) {
  // The menu's actions run later, when the panel may be gone, so they hold a QPointer to it. The
  // SQL is copied because the entry may sit in the list's rows, which a poll can replace while the
  // menu is open.
  QPointer<LibraryPanel> self(this);
  const std::string sql = entry.sql;
  auto item = [&](const char* label, std::function<void(LibraryPanel&)> act) {
    QObject::connect(menu.addAction(label), &QAction::triggered, &menu, [self, act = std::move(act)] {
      if (self) act(*self);
    });
  };
  item("Insert at Cursor", [sql](LibraryPanel& p) { p.insert_at_cursor(sql); });
  item("Replace Editor", [sql](LibraryPanel& p) { p.replace_editor(sql); });
  item("Run", [sql](LibraryPanel& p) {
    if (p.tab->alive()) p.tab->run_statements({sql});
  });
  item("Open in New Tab", [sql](LibraryPanel& p) { p.saved().open_new_tab(sql, std::nullopt, false); });
  menu.addSeparator();
  item("Save to Folder…", [sql](LibraryPanel& p) {
    SaveRequest r;
    r.sql = sql;
    r.connection_id = p.conn_id;
    r.connection_name = p.conn_name;
    // The database is read from the tab at the moment of saving and is empty once the tab has
    // closed; the connection comes from the copies made in the constructor.
    r.database = p.tab->alive() ? p.tab->database() : std::string();
    open_save(p.saved().links, std::move(r), p.window());
  });
  item("Add to Favourites", [sql](LibraryPanel& p) {
    auto q = tavix_core::saved::SavedQuery::create(one_line(sql, 40), sql, "Favourites");
    q.favorite = true;
    // The name comes from the SQL itself, so running this twice on one entry would ask for the
    // same name; unique_name settles it within the folder before the insert.
    q.name = p.store->unique_name(q.name, "Favourites", std::nullopt);
    auto stored = p.store->upsert(q);
    // The toast shows the name the store returned, or the store's error when the insert failed.
    widgets::toast(p.window(),
                   stored ? qs(fmt::format("Added “{}” to Favourites", stored->name)) : qs(stored.error().text()));
    p.render();
  });
  item("Copy SQL", [sql](LibraryPanel& p) {
    QGuiApplication::clipboard()->setText(qs(sql));
    widgets::toast(p.window(), "SQL copied");
  });
}

// Opens a saved query in this tab if reuse_tab allows it, otherwise in a new one. Does nothing
// when the tab has closed or the id is no longer in the store.
void LibraryPanel::open_here(const std::string& saved_id) {
  if (!tab->alive()) return;
  auto q = store->get(saved_id);
  if (!q) return;
  // The stored SQL of the query this tab is linked to, if there is one, lets reuse_tab compare the
  // editor with what was saved. It stays empty for an unlinked tab or when the linked query has
  // been deleted.
  std::optional<std::string> linked_sql;
  if (auto linked = saved_.links.saved_id_for(tab_id))
    if (auto l = store->get(*linked)) linked_sql = l->sql;
  if (reuse_tab(tab->text(), q->sql, linked_sql)) {
    q = store->get(saved_id);
    if (!q) return;
    saved_.links.link(tab_id, q->id);
    load_into_tab(*tab, q->name, q->sql);
    // A query saved without a database leaves the tab's current one alone.
    if (q->database && !q->database->empty()) saved_.links.ensure_database(tab, *q->database);
    return;
  }
  saved_.open_new_tab(q->sql, q->id, false);
  widgets::toast(window(), qs(fmt::format("Opened “{}” in a new tab (this tab has unsaved SQL)", q->name)));
}

void LibraryPanel::replace_editor(const std::string& sql) {
  if (!tab->alive()) return;
  tab->set_text(sql);
  tab->focus_editor();
}

void LibraryPanel::insert_at_cursor(const std::string& sql) {
  if (!tab->alive()) return;
  const std::string text = tab->text();
  // The caret is clamped to the text: with 10 bytes and a cursor at 14 the SQL goes in at 10. The
  // same value goes to insertion and insert_at, so the text is prepared for the place where it
  // lands.
  const std::size_t caret = std::min(tab->cursor(), text.size());
  tab->insert_at(caret, insertion(text, caret, sql));
  tab->focus_editor();
}

// Registers a side for the tab under its id. Entries whose side has been destroyed are dropped
// here, so the map does not grow with closed tabs.
void Library::attach_side(query::QueryTabView* tab) {
  auto* side = new LibrarySide(saved_, tab);
  sides_[side->ref->id()] = side;
  std::erase_if(sides_, [](const auto& kv) { return kv.second.isNull(); });
  // Deferred until the event loop runs; with the side as context, the call is dropped if the side
  // is destroyed first.
  if (prefs.current().open) QTimer::singleShot(0, side, [side] { side->sync(); });
}

LibraryPanel* Library::ensure(std::uint64_t tab_id) {
  auto it = sides_.find(tab_id);
  // The map may still hold a tab whose side is gone, so a null pointer counts as not found.
  if (it == sides_.end() || !it->second) return nullptr;
  return it->second->ensure_panel();
}

// The open flag is shared, so every tab's side is synced, but only the tab that asked gets the
// focus, and only on opening. The old value has to be read before the flip.
void Library::toggle(std::uint64_t tab_id) {
  const bool was_open = prefs.current().open;
  prefs.set([](Prefs& p) { p.open = !p.open; });
  sync_sides();
  if (!was_open)
    if (LibraryPanel* panel = ensure(tab_id)) panel->focus_search();
}

void Library::sync_sides() {
  for (auto& [id, side] : sides_)
    if (side) side->sync();
}

QWidget* footer(const std::string& text, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName("lib-footer");
  // QLabel derives from QFrame, so without the object name the border would also appear on the
  // label inside.
  box->setStyleSheet(QString("QFrame#lib-footer { border-top: 1px solid %1; }")
                         .arg(Paint(PaletteEntry::Border).resolve(widgets::palette_now()).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 6, 10, 6);
  auto* label = new QLabel(qs(text), box);
  label->setWordWrap(true);
  color_label(label, PaletteEntry::TextDim, 10);
  row->addWidget(label);
  return box;
}

QWidget* empty_state(std::string_view icon, const std::string& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 28, 18, 0);
  column->setSpacing(8);
  column->addWidget(widgets::icon(icon, PaletteEntry::TextDim, 26, box), 0, Qt::AlignHCenter);
  auto* label = new QLabel(qs(text), box);
  // render looks the label up by this name to change its text, which is why render_history can
  // pass an empty one.
  label->setObjectName("lib-empty-text");
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  color_label(label, PaletteEntry::TextDim, 12);
  column->addWidget(label);
  return box;
}

}  // namespace tavix::saved::library
