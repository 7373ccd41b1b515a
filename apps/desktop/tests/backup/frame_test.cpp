// The backup tab's frame: what the header, the warning and the body show
// for the view's state; the file checks answered without waiting for the
// disk; the painted History rows with their hit test; the Options block;
// and the tab offscreen, switching tabs through its segments.
#include "backup/view/frame.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "backup/backup_tab.hpp"
#include "backup/model/file_checks.hpp"
#include "backup/render.hpp"
#include "backup/view/history_list.hpp"
#include "backup/view/restore_form.hpp"
#include "backup/view/restore_options.hpp"
#include "gallery.hpp"
#include "view_fixture.hpp"

namespace {

using namespace bk_test;
namespace job = tavix_core::backup::job;
using E = tavix::theme::PaletteEntry;

// Creates the job and ends it at once, so the view holds a job that is present but no longer
// running. The frame has to tell that apart from a job that is merely created, which the cases
// below use as the running one.
std::shared_ptr<job::Job> finished(job::JobKind kind) {
  auto j = job::Job::create(kind, "j");
  j->finish(job::RunStatus::Succeeded, std::nullopt);
  return j;
}

using FrameLookTest = BackupViewModel;

// Table-driven: each case gives the four view fields frame_look() is tested against, then the
// expected look. The view is built once and shared, so a new input field must also be written in
// the loop, or its value leaks into the next case.
TEST_F(FrameLookTest, ShellStatesNoticeBulletsAndBodies) {
  auto v = make();
  struct Case {
    const char* what;
    // Three states in one field: nullopt while the lookup runs, a ShellInfo once it is found, and
    // a string with the reason when it failed.
    std::optional<std::variant<tavix_core::backup::shell::ShellInfo, std::string>> shell;
    bk::BackupTab tab;
    std::shared_ptr<job::Job> backup;
    std::shared_ptr<job::Job> restore;
    std::array<std::string, 4> tabs;
    std::string status;
    std::optional<std::string> icon;
    E colour;
    std::optional<std::string> notice;
    bk::FrameBody body;
  };
  tavix_core::backup::shell::ShellInfo found;
  found.version = "8.4.0";
  const std::array<std::string, 4> plain{"Back Up", "Restore", "History", "Schedules"};
  // The header shows its own short text for this state, while the notice repeats this message word
  // for word.
  const std::string missing = "mysqlsh was not found on PATH";
  const Case cases[] = {
      {"still looking", std::nullopt, bk::BackupTab::BackUp, nullptr, nullptr, plain, "Looking for MySQL Shell\u2026",
       std::nullopt, E::TextDim, std::nullopt, bk::FrameBody::BackupForm},
      {"found", found, bk::BackupTab::Restore, nullptr, nullptr, plain, "MySQL Shell 8.4.0", "circle-check", E::TextDim,
       std::nullopt, bk::FrameBody::RestoreForm},
      {"missing on Back Up warns", missing, bk::BackupTab::BackUp, nullptr, nullptr, plain, "MySQL Shell not found",
       "circle-x", E::Danger, missing, bk::FrameBody::BackupForm},
      {"missing on Restore warns above the job", missing, bk::BackupTab::Restore, nullptr,
       finished(job::JobKind::Restore), plain, "MySQL Shell not found", "circle-x", E::Danger, missing,
       bk::FrameBody::RestoreJob},
      {"missing on History does not warn", missing, bk::BackupTab::History, nullptr, nullptr, plain,
       "MySQL Shell not found", "circle-x", E::Danger, std::nullopt, bk::FrameBody::History},
      {"missing on Schedules does not warn", missing, bk::BackupTab::Schedules, nullptr, nullptr, plain,
       "MySQL Shell not found", "circle-x", E::Danger, std::nullopt, bk::FrameBody::Schedules},
      {"a running backup marks its segment while Restore shows its form",
       found,
       bk::BackupTab::Restore,
       job::Job::create(job::JobKind::Backup, "b"),
       nullptr,
       {"Back Up \u2022", "Restore", "History", "Schedules"},
       "MySQL Shell 8.4.0",
       "circle-check",
       E::TextDim,
       std::nullopt,
       bk::FrameBody::RestoreForm},
      {"a running restore marks Restore",
       found,
       bk::BackupTab::Restore,
       nullptr,
       job::Job::create(job::JobKind::Restore, "r"),
       {"Back Up", "Restore \u2022", "History", "Schedules"},
       "MySQL Shell 8.4.0",
       "circle-check",
       E::TextDim,
       std::nullopt,
       bk::FrameBody::RestoreJob},
      {"a finished backup keeps its job view without the bullet", found, bk::BackupTab::BackUp,
       finished(job::JobKind::Backup), nullptr, plain, "MySQL Shell 8.4.0", "circle-check", E::TextDim, std::nullopt,
       bk::FrameBody::BackupJob},
  };
  for (const Case& c : cases) {
    v->shell = c.shell;
    v->tab = c.tab;
    v->backup_job = c.backup;
    v->restore_job = c.restore;
    // The look is computed from the view alone, so these cases need no widget and no event loop.
    const bk::FrameLook l = bk::frame_look(*v);
    EXPECT_EQ(l.tabs, c.tabs) << c.what;
    EXPECT_EQ(l.shell, c.status) << c.what;
    EXPECT_EQ(l.shell_icon, c.icon) << c.what;
    EXPECT_EQ(l.shell_colour, c.colour) << c.what;
    EXPECT_EQ(l.notice, c.notice) << c.what;
    EXPECT_EQ(l.body, c.body) << c.what;
  }
}

// Lookups that wait until the test releases them, on the real blocking pool.
class FileCheckTest : public ::testing::Test {
 protected:
  // Declaration order matters here: release takes its future from gate, and checks is built last
  // because its callbacks use the members above it. It is also destroyed first, while those
  // members still exist.
  QObject context;
  std::promise<void> gate;
  std::shared_future<void> release = gate.get_future().share();
  // Atomic because the lookup counts on a pool thread while the test thread reads.
  std::atomic<int> lookups{0};
  int changes = 0;
  // A clock that moves when the test adds to it, so the one-second limit is tested without real
  // waiting.
  std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
  // The fake disk: a path starting with "/gone" is missing, and another path exists and counts as
  // a folder if it ends in a slash. So "/dumps/a/" gives {true, true} and "/gone/b" gives the
  // default state. back() needs a non-empty path, so an empty one must be answered before it gets
  // here.
  bk::FileChecks checks{[this](const std::string& p) {
                          ++lookups;
                          release.wait();
                          return p.rfind("/gone", 0) == 0 ? bk::FileState{} : bk::FileState{true, p.back() == '/'};
                        },
                        bk::blocking_runner(&context), [this] { return now; }, [this] { ++changes; }};
};

// Runs along the fake clock: a refresh at 100 s looks up one path, one at 100.9 s is refused, one
// at 101 s looks up two, and one at 102 s looks up one. The lookup count therefore goes 1, 1, 3,
// 4.
TEST_F(FileCheckTest, AnswersAtOnceAndRefreshesAtMostOnceASecond) {
  EXPECT_EQ(checks.state("/dumps/a/"), bk::FileState{}) << "never answered";
  // The empty path is answered without being queued: the count is still 1 after the first refresh
  // has finished, although two paths were asked for.
  EXPECT_FALSE(checks.exists("")) << "an empty path";
  checks.refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lookups.load() == 1; }, 5000));
  // The lookup blocks; the drawing still gets its answer at once.
  EXPECT_EQ(checks.state("/dumps/a/"), bk::FileState{});
  checks.refresh();
  // Keeps the event loop turning for a moment, so a lookup started by mistake has time to show up
  // in the count.
  QTest::qWait(50);
  EXPECT_EQ(lookups.load(), 1) << "no second refresh while one runs";
  // Opens the gate for good: the shared future stays ready, so later lookups no longer block.
  gate.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // Asking here also puts the path on the list for the next refresh.
  EXPECT_EQ(checks.state("/dumps/a/"), (bk::FileState{true, true})) << "the first sync after the release";
  EXPECT_TRUE(checks.exists("/gone/b") == false);

  // The clock stands at 100.9 s, 900 ms after the accepted refresh. The next step brings it to
  // exactly one second, which must already be enough.
  now += std::chrono::milliseconds(900);
  checks.refresh();
  QTest::qWait(50);
  EXPECT_EQ(lookups.load(), 1) << "less than a second after the last";
  now += std::chrono::milliseconds(100);
  checks.refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lookups.load() == 3; }, 5000)) << "both asked paths again";
  // Leaves time for an unwanted change callback. "/gone/b" now has a real answer, but it equals
  // the default given before, so the count of changes stays at 1.
  QTest::qWait(50);
  EXPECT_EQ(changes, 1) << "the same answers change nothing";

  // A path not asked since the last refresh is forgotten.
  (void)checks.state("/dumps/a/");
  // Since the refresh at 101 s just one path was asked for, so the count goes from 3 to 4. Had
  // "/gone/b" been kept, it would reach 5.
  now += std::chrono::seconds(1);
  checks.refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lookups.load() == 4; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(lookups.load(), 4) << "only the path asked for";
}

TEST(FileState, ReadsTheDisk) {
  tavix_test::TempHome home;
  const auto file = home.path() / "f.log";
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before the checks look at it.
  std::ofstream(file) << "x";
  EXPECT_EQ(bk::file_state(home.path().string()), (bk::FileState{true, true}));
  EXPECT_EQ(bk::file_state(file.string()), (bk::FileState{true, false}));
  EXPECT_EQ(bk::file_state((home.path() / "none").string()), bk::FileState{});
}

// The flags switch the restore, reveal and log buttons in that order. Forget has no flag, because
// a row has it even when all three are off.
bk::HistoryList::Row row(bool restore, bool reveal, bool log) {
  bk::HistoryList::Row r;
  r.text.title = "shop \u00b7 Local";
  r.text.badge = "SUCCEEDED";
  r.text.second = "2025-03-01 02:00  \u00b7  /dumps/shop";
  r.buttons = {restore, reveal, log};
  return r;
}

TEST(HistoryListView, PaintsOnlyTheVisibleRowsAndNamesWhatIsHit) {
  QScrollArea area;
  area.setWidgetResizable(true);
  // Created without a parent; setWidget() below hands it to the scroll area, which then deletes
  // it.
  auto* list = new bk::HistoryList;
  std::vector<bk::HistoryList::Row> rows;
  rows.reserve(2000);
  // Row 0 gets all three optional buttons, since 0 divides by both 2 and 3. Rows 1 and 1999 get
  // none, as both are odd and 1999 leaves 1 when divided by 3. The cases below rely on this.
  for (int i = 0; i < 2000; ++i) rows.push_back(row(i % 2 == 0, i % 2 == 0, i % 3 == 0));
  list->set_rows(rows);
  area.setWidget(list);
  area.resize(720, 600);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // repaint() paints before it returns, so last_painted() describes this drawing and not a pending
  // one.
  area.viewport()->repaint();
  // A row takes a 60 px tile and an 8 px gap, and the last row has no gap below it: 2000 * 68 - 8
  // = 135992.
  EXPECT_EQ(list->height(), 2000 * 68 - 8);
  EXPECT_GT(list->last_painted().second, 0u);
  // 600 / 68 is about 8.8 rows; the limit of 10 leaves room for rows cut off at the edges.
  EXPECT_LE(list->last_painted().second, 10u) << "a 600 px window shows about nine rows";
  EXPECT_TRUE(list->findChildren<QWidget*>().empty()) << "no widget per row";

  struct Case {
    const char* id;
    bool drawn;
  };
  // Row 1999 lies far below the visible part, so rect_of() and hit() must work from the row's
  // position and not from what has been painted.
  for (const Case& c : {Case{"h-restore-0", true}, Case{"h-reveal-0", true}, Case{"h-log-0", true},
                        Case{"h-forget-0", true}, Case{"h-restore-1", false}, Case{"h-reveal-1", false},
                        Case{"h-log-1", false}, Case{"h-forget-1", true}, Case{"h-forget-1999", true}}) {
    const QRect r = list->rect_of(c.id);
    EXPECT_EQ(!r.isEmpty(), c.drawn) << c.id;
    // A button that is not drawn has an empty rectangle, so there is no centre to test.
    if (!c.drawn) continue;
    const auto hit = list->hit(r.center());
    ASSERT_TRUE(hit) << c.id;
    EXPECT_EQ(hit->id(), QString(c.id));
  }
  const QRect first = list->rect_of("hist-0");
  EXPECT_EQ(list->hit(first.topLeft() + QPoint(30, 30))->id(), QString("hist-0")) << "the tile is the row";
  // The first tile covers y 0 to 59 and the second starts at 68, so y 64 falls between them.
  EXPECT_FALSE(list->hit(QPoint(10, 64))) << "the gap between rows";
  EXPECT_LT(list->rect_of("h-reveal-0").right(), list->rect_of("h-log-0").left()) << "buttons in their order";

  QSignalSpy clicked(list, &bk::HistoryList::clicked);
  area.ensureVisible(0, list->rect_of("h-forget-4").center().y());
  // The buttons are painted, not widgets, so the click goes to the list and its position alone
  // selects the button.
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rect_of("h-forget-4").center());
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rect_of("hist-4").topLeft() + QPoint(20, 20));
  ASSERT_EQ(clicked.size(), 1) << "the row itself does nothing";
  // The signal splits the id: "h-forget-4" arrives as the action "h-forget" and the row index 4.
  EXPECT_EQ(clicked[0][0].toString(), "h-forget");
  EXPECT_EQ(clicked[0][1].value<std::size_t>(), 4u);
}

using OptionsBlock = BackupViewModel;

// The view's options and what the boxes show are separate. Where the dump lacks the data, a box
// shows off and disabled while the option keeps its value, so the user's choice is not lost.
TEST_F(OptionsBlock, DisabledBoxesKeepTheirFieldsAndOnlyBoxesRecheck) {
  auto v = make();
  auto d = dump_of({"shop"});
  d.checksums = false;
  d.users = false;
  v->restore.dump = d;
  // Turned on before the block exists, so the test can tell a kept option from one that was never
  // set.
  v->restore.options.load_users = true;
  v->restore.options_open = true;
  bk::RestoreOptionsBlock block(*v);
  // The argument says whether the restore can be resumed; it decides below whether the Progress
  // row appears.
  block.sync(false);
  auto* sums = block.check(bk::RestoreSwitch::Checksum);
  auto* users = block.check(bk::RestoreSwitch::Users);
  EXPECT_EQ(sums->label()->text(), "Checksums (none in dump)");
  EXPECT_FALSE(sums->checked());
  EXPECT_FALSE(sums->enabled());
  EXPECT_FALSE(users->checked()) << "load_users stays on but shows off";
  QTest::mouseClick(users, Qt::LeftButton);
  EXPECT_TRUE(v->restore.options.load_users);
  EXPECT_TRUE(v->restore.options.checksum);
  // The scripted exec records timers instead of running them. A request for a preflight leaves one
  // here, so an empty list means none was asked for.
  EXPECT_TRUE(exec_->timers.empty()) << "a disabled box does nothing";
  // The block itself is never shown, so isVisible() would be false for all its children.
  // isVisibleTo() asks whether the row would appear along with the block.
  EXPECT_FALSE(block.findChild<QWidget*>("ro-reset")->isVisibleTo(&block)) << "no Progress row without a resume";

  QTest::mouseClick(block.findChild<QAbstractButton*>("rthr-3"), Qt::LeftButton);
  QTest::mouseClick(block.findChild<QAbstractButton*>("di-a"), Qt::LeftButton);
  EXPECT_EQ(v->restore.options.threads, 8u);
  EXPECT_EQ(v->restore.options.defer_indexes, tavix_core::backup::types::DeferIndexes::All);
  EXPECT_TRUE(exec_->timers.empty()) << "threads and deferred indexes run no preflight";
  // The header's text follows the options at the next sync, not at the click.
  block.sync(false);
  // Checksums and users are left out although both options are still on, because this dump has
  // neither: the summary tells what will happen, not what is set.
  EXPECT_EQ(block.header()->findChild<bk::render::Line*>()->text(),
            "row counts \u00b7 indexes deferred: all \u00b7 binlog off");

  QTest::mouseClick(block.check(bk::RestoreSwitch::Analyze), Qt::LeftButton);
  EXPECT_TRUE(v->restore.options.analyze);
  // Exactly one, because the earlier clicks left the list empty.
  EXPECT_EQ(exec_->timers.size(), 1u) << "a box asks for a preflight";

  block.sync(true);
  EXPECT_TRUE(block.findChild<QWidget*>("ro-reset")->isVisibleTo(&block)) << "resumable shows Progress";
  QTest::mouseClick(block.header(), Qt::LeftButton);
  EXPECT_FALSE(v->restore.options_open);
}

// A full tab over its own home folder. home_ stands first because store_ builds its file path from
// it, and for the same reason the store is destroyed before the folder.
class FrameTab : public ::testing::Test {
 protected:
  tavix_test::TempHome home_;
  tavix_test::ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  tavix_test::ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  tavix_test::ScopedEnv shell_{"TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH};
  std::shared_ptr<tavix_core::config::ConnectionStore> store_ = tavix_core::config::ConnectionStore::open_at(
      home_.path() / "connections.json", tavix_core::memory_secret_store());
};

TEST_F(FrameTab, SegmentsSwitchTabsAndTheEmptyHistoryShowsItsCard) {
  bk::BackupTabView tab(store_, std::nullopt);
  tab.resize(900, 700);
  tab.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
  EXPECT_NE(tab.findChild<QScrollArea*>("backup-body"), nullptr);
  struct Case {
    const char* id;
    bk::BackupTab tab;
    const char* shown;
  };
  // Back Up comes last, so the click on its segment is a real switch away from Schedules and not a
  // click on the tab already shown.
  for (const Case& c :
       {Case{"t-r", bk::BackupTab::Restore, "r-pick"}, Case{"t-h", bk::BackupTab::History, "h-empty"},
        Case{"t-s", bk::BackupTab::Schedules, "s-new"}, Case{"t-b", bk::BackupTab::BackUp, "b-start"}}) {
    QTest::mouseClick(tab.findChild<QAbstractButton*>(c.id), Qt::LeftButton);
    EXPECT_EQ(tab.view().tab, c.tab) << c.id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.findChild<QWidget*>(c.shown)->isVisible(); }, 2000)) << c.id;
  }
  EXPECT_FALSE(tab.findChild<QWidget*>("h-list")->isVisible());

  // A suggested name reaches the input whatever tab is shown.
  for (auto t : {bk::BackupTab::BackUp, bk::BackupTab::History, bk::BackupTab::Schedules, bk::BackupTab::Restore}) {
    // Sets the tab on the view directly and lets sync() carry it to the widgets, without a click.
    // The name differs for each tab, so text left over from the previous round cannot pass.
    tab.view().tab = t;
    tab.view().restore.pending_name = "copy_" + std::to_string(static_cast<int>(t));
    tab.sync();
    // sync() consumes the suggestion: it moves the name to the input and clears the field, so a
    // later sync does not overwrite what the user types.
    EXPECT_FALSE(tab.view().restore.pending_name);
    EXPECT_EQ(tab.findChild<QLineEdit*>("r-name")->text().toStdString(), "copy_" + std::to_string(static_cast<int>(t)));
  }
}

// Every tab's body starts at the body column's padding: the Schedules body
// lines up with the History card; the History card's hint reads whole.
TEST_F(FrameTab, BodiesLineUpAndTheEmptyHintsReadWhole) {
  bk::BackupTabView tab(store_, std::nullopt);
  tab.resize(900, 700);
  tab.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
  auto* body = tab.findChild<QScrollArea*>("backup-body")->widget();
  // Measures inside the scrolled body, so neither the header above it nor the scroll position
  // affects the result. A missing widget fails the test here and gives a null point instead of a
  // crash.
  const auto at = [&](const char* id) {
    auto* w = tab.findChild<QWidget*>(id);
    EXPECT_TRUE(w && w->isVisible()) << id;
    return w ? w->mapTo(body, QPoint(0, 0)) : QPoint();
  };
  QTest::mouseClick(tab.findChild<QAbstractButton*>("t-h"), Qt::LeftButton);
  // Lets the event loop finish the layout of the newly shown body before positions are read.
  QTest::qWait(50);
  // Taken now, while History is shown: the helper expects a visible widget, and the next click
  // hides this one.
  const QPoint history = at("h-empty");
  auto* hint = tab.findChild<QLabel*>("h-empty-text");
  ASSERT_NE(hint, nullptr);
  // Measured without word wrap, so this is the room the whole hint needs on a single line.
  const QRect needed = hint->fontMetrics().boundingRect(hint->text());
  EXPECT_GE(hint->width(), needed.width()) << "on one line";
  EXPECT_GE(hint->height(), needed.height()) << "not cut";
  QTest::mouseClick(tab.findChild<QAbstractButton*>("t-s"), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(at("schedules-body"), history);
  EXPECT_EQ(at("s-bg").x(), history.x());
  EXPECT_EQ(at("s-empty").y(), history.y() + 30 + 10) << "under the 30 px top row and the 10 px gap";
}

// The tab is never shown or switched here, so the inputs of all its bodies must exist as soon as
// it is constructed.
TEST_F(FrameTab, InputsCarryTheirPlaceholders) {
  bk::BackupTabView tab(store_, std::nullopt);
  const std::pair<const char*, const char*> inputs[] = {
      {"b-password", "password (not saved)"},  {"r-password", "password (not saved)"},
      {"b-filter", "Filter databases"},        {"r-name", "new_database_name"},
      {"r-confirm", "type the database name"}, {"r-unlock", "type the connection name"},
  };
  for (const auto& [id, placeholder] : inputs) {
    auto* input = tab.findChild<QLineEdit*>(id);
    ASSERT_TRUE(input) << id;
    EXPECT_EQ(input->placeholderText(), placeholder) << id;
  }
}

}  // namespace

namespace {

// The Restore form over the scripted exec; the file checks answer at once.
class RestoreFormTest : public BackupViewModel {
 protected:
  // The runner does the work and delivers the answer inside refresh(). The clock moves on two
  // seconds at each reading, so the limit of one refresh a second never holds a refresh back.
  bk::FileChecks files{[this](const std::string& p) {
                         return folders.contains(p) ? bk::FileState{true, true} : bk::FileState{};
                       },
                       [](auto work, auto done) { done(work()); }, [this] { return now += std::chrono::seconds(2); },
                       [] {}};
  // The paths that exist on the fake disk, matched exactly as written; any other path reads as
  // missing.
  std::set<std::string> folders;
  std::chrono::steady_clock::time_point now;

  // Syncs twice: the first asks for the folders, the second shows them.
  void sync(bk::RestoreFormView& form) {
    // Drawing a card asks for its folder's state, and that request is what the following refresh()
    // looks up. With a single sync, the cards would still show folders as unknown.
    form.sync();
    files.refresh();
    form.sync();
  }
  // Collects hidden cards too and keeps the order of the child widgets, so comparing the result
  // also checks the order of the cards.
  static std::vector<QString> card_ids(QWidget& form) {
    std::vector<QString> ids;
    for (auto* w : form.findChildren<QWidget*>())
      if (w->objectName().startsWith("dump-card-")) ids.push_back(w->objectName());
    return ids;
  }
};

tavix_core::backup::history::RunRecord backup_at(std::string path, std::string scope) {
  tavix_core::backup::history::RunRecord r{tavix_core::backup::history::RunRecord::Blank{}};
  r.status = job::RunStatus::Succeeded;
  r.path = std::move(path);
  r.scope = std::move(scope);
  r.connection_name = "Local";
  r.started_at = "2025-03-01T02:00:00";
  return r;
}

// One form goes through several states of the view: no dump, a recent dump, a dump from another
// folder, then a target with an existing database. Each change reaches the widgets through sync().
TEST_F(RestoreFormTest, StepsCardsAndTheTargetRows) {
  auto v = make();
  bk::RestoreFormView form(*v, files);
  sync(form);
  EXPECT_FALSE(form.findChild<QWidget*>("r-conn")->isVisibleTo(&form)) << "the target card waits for a dump";
  EXPECT_TRUE(card_ids(form).empty());

  // Of the three runs, "/dumps/gone" is not in the folders below and gets no card. The other two
  // are numbered without a hole, as 1 and 2; number 0 is kept for an opened dump that is not among
  // the recent ones.
  v->history = {backup_at("/dumps/a", "shop"), backup_at("/dumps/gone", "old"), backup_at("/dumps/b", "crm")};
  folders = {"/dumps/a", "/dumps/b"};
  v->restore.dump = dump_of({"shop"}, "/dumps/a/");
  sync(form);
  EXPECT_EQ(card_ids(form), (std::vector<QString>{"dump-card-1", "dump-card-2"}))
      << "the opened dump is a recent one, trailing slash and all";
  v->restore.dump = dump_of({"shop", "crm"}, "/elsewhere/two");
  sync(form);
  EXPECT_EQ(card_ids(form), (std::vector<QString>{"dump-card-0", "dump-card-1", "dump-card-2"}))
      << "another folder's card comes first";
  EXPECT_FALSE(form.name_input()->isVisibleTo(&form)) << "two databases keep their names";
  EXPECT_EQ(form.findChildren<bk::render::CheckBox*>(QRegularExpression("^inc-")).size(), 2u);

  // A target whose preflight found the databases and a blocking problem.
  v->restore.dump = dump_of({"shop"}, "/dumps/a");
  v->restore.connection_id = "a";
  const bk::preflight::Check blocking(3, "Disk", "No room");
  v->restore.preflight = target_with({"shop"}, {blocking});
  // The same name as the database in the target, which is what turns the badge to EXISTS and
  // brings up the choice of mode.
  v->restore.name_input = "shop";
  sync(form);
  EXPECT_TRUE(form.name_input()->isVisibleTo(&form));
  EXPECT_EQ(form.badge(), (bk::Badge{"EXISTS", E::Warning}));
  EXPECT_TRUE(form.findChild<QWidget*>("m-r")->isVisibleTo(&form));
  EXPECT_TRUE(form.findChild<QWidget*>("r-ovr")->isVisibleTo(&form));
  EXPECT_FALSE(form.start()->enabled());
  // The click changes the option in the view; the field for the confirming name appears after the
  // next sync.
  QTest::mouseClick(form.findChild<QAbstractButton*>("m-m"), Qt::LeftButton);
  EXPECT_EQ(v->restore.options.mode, tavix_core::backup::types::RestoreMode::Merge);
  sync(form);
  EXPECT_TRUE(form.findChild<QWidget*>("r-confirm")->isVisibleTo(&form)) << "merging asks for the name";
  QTest::mouseClick(form.start(), Qt::LeftButton);
  EXPECT_TRUE(exec_->restores.empty()) << "a disabled button starts nothing";
}

}  // namespace

namespace {

// The gallery leaves out a picture it could not save, so the count of four also checks that each
// one was written.
TEST(BackupGallery, WritesTheFourTabs) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QStringList files = tavix::backup::save_backup_gallery(out.path());
  ASSERT_EQ(files.size(), 4);
  for (const QString& f : files) {
    const QImage shot(f);
    // At least, not exactly: on a display with a pixel ratio of 2 the 900 px wide tab gives an
    // 1800 px wide picture.
    EXPECT_GE(shot.width(), 900) << f.toStdString();
    EXPECT_GE(shot.height(), 860) << f.toStdString();
  }
}

}  // namespace
