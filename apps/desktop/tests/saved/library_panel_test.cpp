// The library panel offscreen: showing and hiding it in every tab, the
// resize handle, the poll, clicks on history rows and the row menu.

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "app/foreground.hpp"
#include "fake_tab.hpp"
#include "keys/dispatch.hpp"
#include "query/query_tab_view.hpp"
#include "saved/actions.hpp"
#include "saved/history_list.hpp"
#include "saved/library_panel.hpp"
#include "saved/library_prefs.hpp"
#include "saved/library_side.hpp"
#include "saved/links.hpp"
#include "saved/saved.hpp"
#include "saved/tabs_registry.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"

namespace {

namespace lib = tavix::saved::library;
namespace core = tavix_core::saved;
using namespace std::chrono_literals;
using tavix::query::QueryTabView;
using tavix_core::history::HistoryEntry;

// The time and connection are fixed, so entries in these tests differ in their SQL alone.
HistoryEntry entry(std::string sql) {
  HistoryEntry e;
  e.at = "2024-03-14 09:05:33";
  e.connection_id = "";
  e.connection = "Shop";
  e.sql = std::move(sql);
  e.origin = "editor";
  return e;
}

// Opens the tabs the panels ask for in a fake workspace.
struct Forward final : tavix::saved::Host {
  // Saved owns the host it is handed, while the fake belongs to a test. This thin wrapper can be
  // deleted freely, but the fake it refers to must outlive it.
  saved_test::FakeHost& to;
  explicit Forward(saved_test::FakeHost& h) : to(h) {}
  std::shared_ptr<tavix::saved::TabRef> new_query(std::string sql) override { return to.new_query(sql); }
  void redraw() override {}
};

// Member order matters. The temporary home comes first, so it exists before the store and history
// open files in it and goes away last. The window comes after saved, so widgets are destroyed
// while the state they were attached to still exists.
struct SavedLibraryPanel : testing::Test {
  tavix_test::TempHome home;
  std::shared_ptr<core::SavedStore> store = core::SavedStore::open_at(home.path() / "saved_queries.json");
  std::shared_ptr<tavix_core::history::History> hist =
      tavix_core::history::History::open(home.path() / "history.jsonl");
  tavix::ui::ManualForeground fg;
  /// Where new tabs open; none: no workspace.
  saved_test::FakeHost* workspace = nullptr;
  // The lambda reads workspace when a host is asked for, not when the fixture is built. A test can
  // therefore set the pointer later, and a null pointer stands for having no workspace.
  tavix::saved::Saved saved{tavix::saved::SavedEnv{store, hist, &fg, [this]() -> std::unique_ptr<tavix::saved::Host> {
                                                     if (!workspace) return nullptr;
                                                     return std::make_unique<Forward>(*workspace);
                                                   }}};
  QWidget window;
  QueryTabView* a = nullptr;
  QueryTabView* b = nullptr;

  void SetUp() override {
    window.resize(1000, 600);
    a = tab(501);
    b = tab(502);
    window.show();
  }
  // The tabs are children of the window. Deleting them here takes them out of its child list, so
  // the window does not delete them a second time, and saved is still alive while they go.
  void TearDown() override {
    delete a;
    delete b;
  }
  QueryTabView* tab(std::uint64_t id) {
    tavix::query::QueryTabInit init;
    init.title = "Query";
    auto* t = new QueryTabView(std::move(init), &window);
    t->setGeometry(0, 0, 1000, 600);
    // The id is set before attach, so the tab already carries the 501 or 502 by which the link
    // checks look it up.
    t->set_entity_id(id);
    tavix::saved::attach(saved, t);
    return t;
  }
  lib::LibrarySide* side(QueryTabView* t) { return t->findChild<lib::LibrarySide*>("lib-side"); }
  // The shortcut goes through the dispatcher with the tab's editor as its target, as a key press
  // there would. Pending events are then processed so that visibility and width have settled
  // before a test reads them. A failed ASSERT leaves this helper only, not the calling test.
  void toggle_from(QueryTabView* t) {
    ASSERT_TRUE(tavix::keys::dispatcher().dispatch(tavix::keys::Action::ToggleLibrary, t->editor()));
    QApplication::processEvents();
  }
  // Toggles only when the library is closed, because a second toggle would hide it again.
  lib::LibraryPanel* shown() {
    if (!saved.library.prefs.current().open) toggle_from(a);
    return side(a)->panel();
  }
};

// Open or closed is one shared preference, while the search texts belong to each tab's own panel.
// The test types a different text in each panel and toggles from the other tab to tell the two
// apart.
TEST_F(SavedLibraryPanel, ToggleHidesEveryPanelAndKeepsTheirSearches) {
  EXPECT_FALSE(side(a)->isVisible());
  toggle_from(a);
  EXPECT_TRUE(saved.library.prefs.current().open);
  // Both tabs have the same geometry, so one covers the other. isVisible still answers true for a
  // covered widget, which is what lets both sides be checked at once.
  ASSERT_TRUE(side(a)->isVisible() && side(b)->isVisible());
  EXPECT_EQ(side(a)->width(), 320);
  EXPECT_EQ(QApplication::focusWidget(), side(a)->panel()->history_search);
  side(a)->panel()->history_search->setText("abc");
  side(b)->panel()->saved_search->setText("xyz");
  toggle_from(b);
  EXPECT_FALSE(side(a)->isVisible() || side(b)->isVisible());
  toggle_from(b);
  EXPECT_TRUE(side(a)->isVisible() && side(b)->isVisible());
  EXPECT_EQ(side(a)->panel()->history_search->text(), "abc");
  EXPECT_EQ(side(b)->panel()->saved_search->text(), "xyz");
  // The close button hides them all again.
  QTest::mouseClick(side(a)->findChild<QWidget*>("lib-close"), Qt::LeftButton);
  EXPECT_FALSE(side(b)->isVisible());
}

TEST_F(SavedLibraryPanel, TheHandleClampsAndWritesWhenTheDragEnds) {
  shown();
  auto* handle = side(a)->findChild<lib::ResizeHandle*>("lib-resize");
  ASSERT_TRUE(handle);
  // The events are sent straight to the handle with local x positions, and the global position is
  // worked out from where the handle is at that moment. Negative x lies to the left, which widens
  // the panel.
  auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(x, 10), handle->mapToGlobal(QPointF(x, 10)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
  };
  send(QEvent::MouseButtonPress, 2, Qt::LeftButton);
  send(QEvent::MouseMove, -50, Qt::LeftButton);
  // The width follows the pointer's place, not the distance since the press. From 320, moving to x
  // = -50 gives 370, whereas counting from the press at x = 2 would give 372.
  EXPECT_EQ(saved.library.prefs.current().width, 370);
  EXPECT_EQ(side(b)->width(), 370);
  send(QEvent::MouseMove, -5000, Qt::LeftButton);
  EXPECT_EQ(saved.library.prefs.current().width, 720);
  send(QEvent::MouseMove, 5000, Qt::LeftButton);
  EXPECT_EQ(saved.library.prefs.current().width, 240);
  // The dragged value is kept aside because reset drops the cached preferences and the next read
  // goes to disk. Getting 320 there shows that the file was not touched; install then puts the
  // value back so the release has 240 to write.
  const lib::Prefs during = saved.library.prefs.current();
  saved.library.prefs.reset();
  EXPECT_EQ(saved.library.prefs.current().width, 320);  // nothing written while dragging
  saved.library.prefs.install(during);
  send(QEvent::MouseButtonRelease, 5000, Qt::NoButton);
  saved.library.prefs.reset();
  EXPECT_EQ(saved.library.prefs.current().width, 240);  // written when the drag ended
}

TEST_F(SavedLibraryPanel, ThePollShowsOtherThreadsAndProcesses) {
  auto* panel = shown();
  // Joining first guarantees that the entry is recorded before the list is checked. The list is
  // still empty then, because a record made on another thread reaches the panel through the poll,
  // not directly.
  std::thread([&] { hist->record(entry("SELECT 'from a worker'"), tavix_core::Driver::Mysql); }).join();
  EXPECT_TRUE(panel->history_list()->rows().empty());
  fg.tick(400ms);
  ASSERT_EQ(panel->history_list()->rows().size(), 1U);
  EXPECT_EQ(panel->history_list()->rows()[0].entry.sql, "SELECT 'from a worker'");

  // The render count is taken before the store changes, so the checks below can demand exactly one
  // render for one change and none for an idle tick.
  const auto renders = panel->renders();
  // Another process writes the file.
  const pid_t child = ::fork();
  // The child leaves through _exit, which skips destructors and exit handlers. A normal return
  // would run the fixture's clean-up in the child and remove the temporary home the parent is
  // still using. The exit status carries the result of the upsert.
  if (child == 0) {
    auto other = core::SavedStore::open_at(store->path());
    ::_exit(other->upsert(core::SavedQuery::create("Elsewhere", "SELECT 2", "")).ok() ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child makes sure its write is finished before the poll looks at the file.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fg.tick(400ms);
  EXPECT_EQ(panel->renders(), renders + 1);
  // The panel remembers the revision it last drew. If it stayed behind the store's, the next tick
  // would render again for nothing.
  EXPECT_EQ(panel->seen_saved_rev, store->revision());
  fg.tick(400ms);
  EXPECT_EQ(panel->renders(), renders + 1);  // nothing moved
}

TEST_F(SavedLibraryPanel, ClicksInsertAndDoubleClicksReplace) {
  auto* panel = shown();
  hist->record(entry("SELECT 42"), tavix_core::Driver::Mysql);
  // Recording alone does not refresh the list, so it is rendered by hand; the row's position read
  // below exists only after that.
  panel->render();
  a->editor()->set_text_utf8("SELECT 1");
  // Puts the caret at byte 8, the end of "SELECT 1". Since that is not the start of a line, the
  // inserted statement gets a line feed in front as well as the semicolon and line feed behind.
  a->editor()->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 8UL);
  auto* list = panel->history_list();
  const QPoint row(20, list->rows()[0].top + 10);
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row);
  EXPECT_EQ(a->editor()->text_utf8(), "SELECT 1\nSELECT 42;\n");
  QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, row);
  // Replacing leaves the entry's SQL alone, with no semicolon or line feed added, whatever the
  // earlier click had inserted.
  EXPECT_EQ(a->editor()->text_utf8(), "SELECT 42");
}

TEST_F(SavedLibraryPanel, RowMenu) {
  auto* panel = shown();
  saved_test::FakeHost host;
  // Set before any action is triggered, so "Open in New Tab" finds a workspace. Other tests leave
  // it null.
  workspace = &host;
  QMenu menu;
  panel->history_menu(menu, entry("SELECT 'menu'"));
  QStringList labels;
  for (auto* act : menu.actions()) labels << (act->isSeparator() ? "-" : act->text());
  EXPECT_EQ(labels, (QStringList{"Insert at Cursor", "Replace Editor", "Run", "Open in New Tab", "-",
                                 QString::fromUtf8("Save to Folder…"), "Add to Favourites", "Copy SQL"}));
  // Triggers by label. A label that is not in the menu triggers nothing, which then shows in the
  // expectation after the pick.
  auto pick = [&](const QString& label) {
    for (auto* act : menu.actions())
      if (act->text() == label) act->trigger();
  };
  a->editor()->set_text_utf8("keep");
  // Run takes its SQL from the history row, so the editor must still hold "keep" afterwards.
  pick("Run");
  EXPECT_EQ(a->last_run(), std::vector<std::string>{"SELECT 'menu'"});
  EXPECT_EQ(a->editor()->text_utf8(), "keep");
  pick("Open in New Tab");
  ASSERT_EQ(host.tabs.size(), 1U);
  EXPECT_EQ(host.tabs[0]->sql, "SELECT 'menu'");
  pick("Copy SQL");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "SELECT 'menu'");
  // Picked twice on purpose: the second favourite is a separate saved query, and its name gets "
  // 2" because the first already uses the plain one.
  pick("Add to Favourites");
  pick("Add to Favourites");
  auto all = store->list();
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0].name, "SELECT 'menu'");
  EXPECT_EQ(all[1].name, "SELECT 'menu' 2");
  EXPECT_EQ(all[1].folder, "Favourites");
  EXPECT_TRUE(all[1].favorite);
}

TEST_F(SavedLibraryPanel, OpenHere) {
  auto* panel = shown();
  auto q1 = *store->upsert(core::SavedQuery::create("One", "SELECT 1", ""));
  auto q2 = *store->upsert(core::SavedQuery::create("Two", "SELECT 2", ""));
  // Text made only of blanks and line feeds counts as empty, so the query opens in this tab
  // instead of asking for a new one.
  a->editor()->set_text_utf8("  \n ");
  panel->open_here(q1.id);
  EXPECT_EQ(a->editor()->text_utf8(), "SELECT 1");
  EXPECT_EQ(a->title(), "One");
  EXPECT_EQ(saved.links.saved_id_for(501), q1.id);
  // Still showing its linked query: replaced in place.
  panel->open_here(q2.id);
  EXPECT_EQ(a->title(), "Two");
  EXPECT_EQ(saved.links.saved_id_for(501), q2.id);
  // Edited: the tab keeps its text; without a workspace nothing else opens.
  a->editor()->set_text_utf8("SELECT 2 -- edited");
  panel->open_here(q1.id);
  // The workspace is null in this test, so an edited tab has nowhere else to send the query, and
  // both its text and its link to the second query must survive.
  EXPECT_EQ(a->editor()->text_utf8(), "SELECT 2 -- edited");
  EXPECT_EQ(saved.links.saved_id_for(501), q2.id);
  // A replace keeps the link.
  panel->replace_editor("SELECT 3");
  EXPECT_EQ(saved.links.saved_id_for(501), q2.id);
}

}  // namespace
