// The Saved segment offscreen: export and import through scripted file
// dialogs, drops, the folder and query menus, and Copy SQL.

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>

#include <csignal>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/foreground.hpp"
#include "query/query_tab_view.hpp"
#include "saved/actions.hpp"
#include "saved/drag.hpp"
#include "saved/library_panel.hpp"
#include "saved/library_prefs.hpp"
#include "saved/library_side.hpp"
#include "saved/links.hpp"
#include "saved/saved.hpp"
#include "saved/saved_list.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"
#include "widgets/save_file.hpp"
#include "widgets/toast.hpp"

namespace {

namespace lib = tavix::saved::library;
namespace core = tavix_core::saved;
namespace fs = std::filesystem;
using tavix::query::QueryTabView;

// Reads in binary mode so the bytes can be compared exactly. A file that can't be opened gives an
// empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// saved takes the store and a pointer to fg, so both are declared before it and outlive it. The
// window comes later and is destroyed first.
struct SavedSegment : testing::Test {
  tavix_test::TempHome home;
  std::shared_ptr<core::SavedStore> store = core::SavedStore::open_at(home.path() / "saved_queries.json");
  tavix::ui::ManualForeground fg;
  tavix::widgets::ScriptedSavePrompt dialogs;
  tavix::saved::Saved saved{tavix::saved::SavedEnv{store, nullptr, &fg, {}}};
  QWidget window;
  QueryTabView* tab = nullptr;
  lib::LibraryPanel* panel = nullptr;

  void SetUp() override {
    tavix::widgets::set_save_prompt(&dialogs);
    window.resize(1000, 700);
    tavix::query::QueryTabInit init;
    tab = new QueryTabView(std::move(init), &window);
    tab->setGeometry(0, 0, 1000, 700);
    // The same id goes to ensure() below, which finds the panel of this tab by it.
    tab->set_entity_id(900);
    tavix::saved::attach(saved, tab);
    window.show();
    // Opens the library on the Saved segment with All chosen, so the list isn't narrowed to one
    // connection; sync_sides then brings the tabs in line with these settings.
    saved.library.prefs.set([](lib::Prefs& p) {
      p.open = true;
      p.seg = "saved";
      p.saved_all = true;
    });
    saved.library.sync_sides();
    panel = saved.library.ensure(900);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use panel
    // without checking it.
    ASSERT_TRUE(panel);
  }
  void TearDown() override {
    // The tab is a child of the window. Deleting it here takes it out of the window's children, so
    // it is not deleted a second time, and it goes while saved is still alive.
    delete tab;
    // dialogs is a member of the fixture, so the pointer to it must be dropped before the fixture
    // is destroyed.
    tavix::widgets::set_save_prompt(nullptr);
  }
  core::SavedQuery add(std::string name, std::string folder, std::string sql = "SELECT 1") {
    return *store->upsert(core::SavedQuery::create(name, std::move(sql), folder));
  }
  // Runs the pending events first, so a toast that arrives through the event loop is already
  // there. With no toast the text is empty.
  QString toast() {
    QApplication::processEvents();
    auto* t = tavix::widgets::current_toast(&window);
    return t ? t->text() : QString();
  }
  // Renders before handing out the list, so rows and positions match the store. Call it again
  // after a change instead of relying on old rectangles.
  lib::SavedList* list() {
    panel->render();
    return panel->saved_list();
  }
  // The drop finds the query by its id; the name "x" in the payload doesn't match any query and
  // doesn't matter.
  void drop_at(QPoint at, const std::string& id) {
    auto mime = tavix::saved::to_mime({id, "x"});
    EXPECT_TRUE(list()->drop(mime.get(), at));
  }
};

TEST_F(SavedSegment, ExportsWriteTheStoresBytes) {
  auto a = add("Daily report", "Reports/Monthly");
  // Its folder begins with the same letters as Reports and must stay out of the folder export.
  add("Other", "Reports2");
  struct Case {
    const char* what;
    std::function<void()> start;
    std::optional<std::vector<std::string>> ids;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"all", [&] { panel->export_queries(std::nullopt, "tavix-saved-queries.json"); }, std::nullopt,
       "tavix-saved-queries.json"},
      {"a folder",
       [&] {
         // The export is started through the menu entry, so the test also covers its wiring and
         // the file name which the panel suggests.
         QMenu m;
         panel->folder_menu(m, "Reports");
         for (auto* act : m.actions())
           if (act->text() == QString::fromUtf8("Export Folder…")) act->trigger();
       },
       std::vector<std::string>{a.id}, "Reports.tavix-queries.json"},
      {"one query",
       [&] {
         QMenu m;
         panel->query_menu(m, a, store->folders());
         for (auto* act : m.actions())
           if (act->text() == QString::fromUtf8("Export…")) act->trigger();
       },
       std::vector<std::string>{a.id}, "Daily report.tavix-queries.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = home.path() / (std::string(c.what) + ".json");
    // The answer must be queued before the export starts, because the scripted dialog has nothing
    // to return otherwise.
    dialogs.answers.push_back({out, {}});
    // Forget the earlier cases' dialogs, so the size check below proves that this export asked
    // exactly once.
    dialogs.asked.clear();
    c.start();
    EXPECT_EQ(toast(), QString::fromStdString("Exported to " + out.string()));
    ASSERT_EQ(dialogs.asked.size(), 1U);
    EXPECT_EQ(dialogs.asked[0].name, c.name);
    EXPECT_EQ(dialogs.asked[0].folder, home.path());
    // No ids means all queries. The file must hold the same bytes as the store's own bundle for
    // the same ids.
    EXPECT_EQ(slurp(out), store->export_bundle(c.ids));
  }
}

TEST_F(SavedSegment, AFailedExportKeepsTheOldFile) {
  // 50 queries with 200 characters of SQL each make at least 10000 bytes, well over the limit of
  // 4096 set below.
  for (int i = 0; i < 50; ++i) add("Query " + std::to_string(i), "F", std::string(200, 'x'));
  const fs::path out = home.path() / "keep.json";
  std::ofstream(out) << "old bytes";
  // A file-size limit below the export's size makes the write fail partway,
  // also as root; it is lifted again right after.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // returns an error that the export can report.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Lowers the soft limit alone; with the hard limit untouched, the old value can be set again
  // without special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  dialogs.answers.push_back({out, {}});
  panel->export_queries(std::nullopt, "x.json");
  // Work still waiting in the event loop has to run while the small limit holds, or the write
  // would succeed.
  QApplication::processEvents();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  const QString shown = toast();
  EXPECT_TRUE(shown.startsWith("Export failed: ")) << shown.toStdString();
  // The message should carry one prefix, not a second one from the layer that writes the file.
  EXPECT_FALSE(shown.contains("Couldn't save")) << shown.toStdString();
  // The failed write must not have touched the target, which a write straight into it would have
  // cut short.
  EXPECT_EQ(slurp(out), "old bytes");
}

TEST_F(SavedSegment, Imports) {
  auto other = core::SavedStore::open_at(home.path() / "elsewhere.json");
  ASSERT_TRUE(other->upsert(core::SavedQuery::create("Imported", "SELECT 9", "In")).ok());
  const fs::path file = home.path() / "in.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // import reads it.
  std::ofstream(file) << other->export_bundle(std::nullopt);
  dialogs.answers.push_back({file, {}});
  panel->import_file();
  EXPECT_EQ(toast(), "Imported 1 saved query");
  EXPECT_EQ(dialogs.asked.back().name, "Import");
  // The same file again: its query is already in the store, so the count is of queries added, not
  // of queries in the file.
  dialogs.answers.push_back({file, {}});
  panel->import_file();
  EXPECT_EQ(toast(), "Imported 0 saved queries");

  const fs::path bad = home.path() / "bad.json";
  std::ofstream(bad) << "not json";
  dialogs.answers.push_back({bad, {}});
  panel->import_file();
  EXPECT_TRUE(toast().startsWith("Not a saved-queries file: ")) << toast().toStdString();

  // Cancelled dialogs show nothing.
  tavix::widgets::toast(&window, "before");
  // No answer is queued any more, which the scripted dialog treats as cancelled. The earlier toast
  // must survive both calls.
  panel->import_file();
  panel->export_queries(std::nullopt, "x.json");
  EXPECT_EQ(toast(), "before");
}

TEST_F(SavedSegment, DropsMoveQueries) {
  auto q = add("Moved", "");
  ASSERT_TRUE(store->create_folder("Target").ok());
  // Collapsed first, to show that a drop on a folder opens it.
  panel->collapsed.insert("Target");
  auto* l = list();
  const QRect folder = l->rect_of("sf-0");
  // A missing row would give an empty rectangle, and the drop would then test some other place.
  ASSERT_FALSE(folder.isEmpty());
  drop_at(folder.center(), q.id);
  EXPECT_EQ(store->get(q.id)->folder, "Target");
  EXPECT_EQ(panel->collapsed.count("Target"), 0U);  // opened
  // On the list below the rows, and over a query row: the top level.
  drop_at(QPoint(50, list()->height() - 5), q.id);
  EXPECT_EQ(store->get(q.id)->folder, "");
  // Back into the folder first, since a query already at the top level would prove nothing about
  // the next drop.
  ASSERT_TRUE(store->move_to({q.id}, "Target").ok());
  // The number counts all rows, folders included: Target is 0 and its query 1. The query has a row
  // because the first drop opened the folder.
  const QRect query_row = list()->rect_of("sq-1");
  ASSERT_FALSE(query_row.isEmpty());
  drop_at(query_row.center(), q.id);
  EXPECT_EQ(store->get(q.id)->folder, "");
}

TEST_F(SavedSegment, MenuActions) {
  // Delete Folder… on an empty folder deletes it at once.
  ASSERT_TRUE(store->create_folder("Empty").ok());
  QMenu fm;
  panel->folder_menu(fm, "Empty");
  QStringList labels;
  for (auto* a : fm.actions()) labels << (a->isSeparator() ? "-" : a->text());
  // The order matters to the test as well, since it triggers the last action as Delete Folder….
  EXPECT_EQ(labels, (QStringList{QString::fromUtf8("New Subfolder…"), QString::fromUtf8("Rename…"),
                                 QString::fromUtf8("Export Folder…"), "-", QString::fromUtf8("Delete Folder…")}));
  fm.actions().back()->trigger();
  EXPECT_TRUE(store->folders().empty());
  EXPECT_EQ(window.findChild<QDialog*>("delete-folder"), nullptr);
  // With queries inside: the dialog.
  add("Inside", "Full");
  QMenu full;
  panel->folder_menu(full, "Full");
  // The same action on a folder with a query opens the dialog, and the choice of what happens to
  // the query is left to it.
  full.actions().back()->trigger();
  EXPECT_TRUE(window.findChild<QDialog*>("delete-folder"));

  // Duplicate selects the copy.
  auto q = add("Orig", "");
  QMenu qm;
  panel->query_menu(qm, q, store->folders());
  for (auto* a : qm.actions())
    if (a->text() == "Duplicate") a->trigger();
  ASSERT_TRUE(panel->selected);
  // The selection holds the id of the copy, not of the query whose menu was used.
  EXPECT_EQ(store->get(*panel->selected)->name, "Orig copy");

  // Copy SQL.
  for (auto* a : qm.actions())
    if (a->text() == "Copy SQL") a->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "SELECT 1");
  EXPECT_EQ(toast(), "SQL copied");

  // Delete… on a query deleted meanwhile does nothing.
  ASSERT_TRUE(store->remove(q.id).ok());
  // The id is looked up again when the action runs, so a menu or row that is out of date leads to
  // no dialog.
  EXPECT_EQ(panel->delete_query(q.id), nullptr);
  auto kept = add("Kept", "");
  auto* alert = qobject_cast<QMessageBox*>(panel->delete_query(kept.id));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), QString::fromUtf8("The saved query is removed. Tabs that have it open keep their SQL."));
  // The dialog is returned without waiting for an answer, so the test can click its button; the
  // query goes with that click.
  alert->findChild<QAbstractButton*>("lib-delete-ok")->click();
  EXPECT_FALSE(store->get(kept.id));
}

TEST_F(SavedSegment, APromptRefusalStaysInThePrompt) {
  QMenu fm;
  ASSERT_TRUE(store->create_folder("Top").ok());
  panel->folder_menu(fm, "Top");
  for (auto* a : fm.actions())
    if (a->text() == QString::fromUtf8("Rename…")) a->trigger();
  auto* prompt = window.findChild<QDialog*>("text-prompt");
  ASSERT_TRUE(prompt);
  auto* input = prompt->findChild<QLineEdit*>("tp-input");
  EXPECT_EQ(input->text(), "Top");
  // Not blank after trimming, so it passes the prompt's own check. The path made from it has no
  // parts left, so the refusal comes from the rename and must show up in the open prompt.
  input->setText(" / / ");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(prompt->isVisible());
  EXPECT_EQ(prompt->findChild<QLabel*>("tp-error")->text(), "Folder name is empty.");
}

TEST_F(SavedSegment, ClicksOpenAndToggle) {
  auto q = add("Open me", "Dir", "SELECT 7");
  auto* l = list();
  ASSERT_EQ(l->rows().size(), 2U);
  // Row 0 is the folder and row 1 the query, as the two rows checked above confirm.
  QTest::mouseClick(l, Qt::LeftButton, Qt::NoModifier, l->rect_of("sq-1").center());
  EXPECT_EQ(tab->editor()->text_utf8(), "SELECT 7");
  EXPECT_EQ(panel->selected, q.id);
  // Fetches the list anew, because the click before it changed the selection and the tab.
  QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, list()->rect_of("sf-0").center());
  EXPECT_EQ(panel->collapsed.count("Dir"), 1U);
  // Collapsing hides the query's row, so just the folder's row is left.
  EXPECT_EQ(list()->rows().size(), 1U);
}

}  // namespace
