// The Schedules tab's helpers and actions on the scripted exec, and the OS
// timer switch against the platform's scripted launchctl or systemctl.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backup/backup_tab.hpp"
#include "backup/model/prefs.hpp"
#include "backup/render.hpp"
#include "backup/when.hpp"
#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "test_support.hpp"
#include "theme/appearance.hpp"
#include "theme/registry.hpp"
#include "theme/ui.hpp"
#include "widgets/choose_folder.hpp"
#include "widgets/elements.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/spinner.hpp"

namespace {

namespace ch = std::chrono;
namespace tf = tavix_core::timefmt;

tf::LocalTime at(int y, unsigned m, unsigned d, int hh, int mm) {
  return tf::LocalTime(ch::local_days(ch::year(y) / m / d)) + ch::hours(hh) + ch::minutes(mm);
}

// The current time is passed in, so the expected words do not depend on the day the test runs.
TEST(ScheduleWhen, WordsADateTimeRelativeToNow) {
  struct Case {
    const char* what;
    tf::LocalTime t;
    tf::LocalTime now;
    const char* text;
  };
  // Calendar days decide, not elapsed time: 23:59 seen from 00:01 is two minutes ago and still
  // yesterday. Three days ahead gets the weekday, even across New Year, while eight days ahead
  // gets a date, with the year only where it differs from the current one. Two days back already
  // gets a date.
  const Case cases[] = {
      {"earlier today", at(2025, 3, 5, 2, 0), at(2025, 3, 5, 9, 0), "today 02:00"},
      {"yesterday", at(2025, 3, 4, 23, 59), at(2025, 3, 5, 0, 1), "yesterday 23:59"},
      {"tomorrow", at(2025, 3, 6, 7, 5), at(2025, 3, 5, 23, 0), "tomorrow 07:05"},
      {"three days ahead: the weekday", at(2025, 3, 7, 2, 0), at(2025, 3, 4, 12, 0), "Fri 02:00"},
      {"three days ahead across New Year", at(2026, 1, 2, 2, 0), at(2025, 12, 30, 12, 0), "Fri 02:00"},
      {"eight days ahead: day and month", at(2025, 3, 13, 2, 0), at(2025, 3, 5, 12, 0), "13 Mar 02:00"},
      {"eight days ahead in the next year", at(2026, 1, 4, 2, 0), at(2025, 12, 27, 12, 0), "4 Jan 2026 02:00"},
      {"two days back: the date", at(2025, 3, 3, 2, 0), at(2025, 3, 5, 12, 0), "3 Mar 02:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(tavix::backup::schedules::when(c.t, c.now), c.text) << c.what;
}

template <class W>
W* child(QWidget* root, const char* id) {
  // Finds the widget by its object name and type, hidden ones included. A miss is only recorded,
  // since a fatal assertion needs a function returning void, so the caller gets null and must
  // check it where a crash would hide the cause.
  auto* w = root->findChild<W*>(id);
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// The backup tab of a saved profile "Alpha" on its Schedules tab, in a
// temporary home with the platform's scripted timer tool first on PATH.
struct SchedulesTab {
  // The body runs after the members below are built, so the home, the environment and the store
  // are in place before the tab exists. The profile is saved first because the tab works on the
  // store.
  explicit SchedulesTab(int width) {
    profile.id = "a";
    profile.name = "Alpha";
    profile.database = "shop";
    EXPECT_TRUE(store->save(profile).ok());
    tab = std::make_unique<tavix::backup::BackupTabView>(store, profile);
    tab->resize(width, 640);
    tab->show();
    tab->view().set_tab(tavix::backup::BackupTab::Schedules);
  }
  // Declared first because the store opens its file inside it; it is also the last member to be
  // destroyed.
  tavix_test::TempHome home;
  tavix_test::ScopedEnv schedules{"TAVIX_SCHEDULES", std::nullopt};
  tavix_test::ScopedEnv shell{"TAVIX_MYSQLSH", "/nonexistent/mysqlsh"};
  tavix_test::ScopedEnv path{"PATH", std::string(FAKE_LAUNCHCTL_DIR) + ":/usr/bin:/bin"};
  std::shared_ptr<tavix_core::config::ConnectionStore> store =
      tavix_core::config::ConnectionStore::open_at(home.path() / "connections.json", tavix_core::memory_secret_store());
  tavix_core::config::ConnectionConfig profile;
  // Declared last, so the tab is destroyed first, while the store, the environment and the home
  // still exist.
  std::unique_ptr<tavix::backup::BackupTabView> tab;
};

// Drives the tab by clicks and checks the result in three places: the widgets, the view's model
// and the schedule file as read_file() returns it.
TEST(SchedulesBody, CreatesEditsAndSwitchesASchedule) {
  SchedulesTab shown(760);
  auto& tab = *shown.tab;
  auto& v = tab.view();
  QTest::mouseClick(child<QAbstractButton>(&tab, "s-new"), Qt::LeftButton);
  ASSERT_TRUE(v.schedules.editor.has_value());
  // The wait runs the event loop, so the tab can bring its widgets in line with the model before
  // they are looked up. The same holds for the other short waits after a click.
  QTest::qWait(50);
  auto* name = child<QLineEdit>(&tab, "e-name");
  EXPECT_EQ(name->text(), "Alpha \u00b7 shop");
  name->setFocus();
  // Moves the caret to the end without selecting, so the typed text is appended to the suggested
  // name.
  name->end(false);
  QTest::keyClicks(name, " nightly");
  QTest::qWait(400);  // refresh ticks pass
  EXPECT_EQ(name->text(), "Alpha \u00b7 shop nightly");
  EXPECT_EQ(name->cursorPosition(), name->text().size()) << "the caret survives the ticks";
  // The pointer was taken before the ticks, so the field has to be updated in place; a newly built
  // one would also have lost the focus.
  EXPECT_TRUE(name->hasFocus());

  QTest::mouseClick(child<QAbstractButton>(&tab, "k-week"), Qt::LeftButton);
  // The buttons toggle. A weekly schedule begins with wd-0 to wd-4 selected, so one click on each
  // leaves no day at all.
  for (int d = 0; d < 5; ++d)
    QTest::mouseClick(child<QAbstractButton>(&tab, ("wd-" + std::to_string(d)).c_str()), Qt::LeftButton);
  QTest::qWait(50);
  auto* save = child<QAbstractButton>(&tab, "e-save");
  EXPECT_FALSE(save->isEnabled()) << "no weekday: a problem";
  EXPECT_EQ(child<tavix::backup::render::Line>(&tab, "e-preview")->text(), "Pick at least one weekday");
  // Counting starts at Monday with wd-0, so wd-5 is Saturday, which the preview confirms.
  QTest::mouseClick(child<QAbstractButton>(&tab, "wd-5"), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(child<tavix::backup::render::Line>(&tab, "e-preview")->text().startsWith("Next Sat"))
      << child<tavix::backup::render::Line>(&tab, "e-preview")->text().toStdString();
  QTest::mouseClick(save, Qt::LeftButton);
  // Saving closes the editor and writes the file within the click itself; there is no wait before
  // these two checks.
  EXPECT_FALSE(v.schedules.editor.has_value());
  ASSERT_EQ(tavix_core::backup::schedule::read_file().size(), 1u);
  QTest::qWait(50);
  // Ids in a row end with the row's index, so the only schedule has the suffix 0.
  auto* on = child<QAbstractButton>(&tab, "s-sw-0");
  ASSERT_NE(on, nullptr);
  EXPECT_TRUE(on->isChecked());
  // The test never typed a time, so 02:00 comes from the editor's defaults.
  EXPECT_TRUE(child<tavix::backup::render::Line>(&tab, "sched-text-0")->text().contains("Sat at 02:00"))
      << child<tavix::backup::render::Line>(&tab, "sched-text-0")->text().toStdString();
  QTest::qWait(200);
  QTest::mouseClick(on, Qt::LeftButton);
  // Read from the file and not from the model: the switch is stored at once, without a save step.
  EXPECT_FALSE(tavix_core::backup::schedule::read_file()[0].enabled);
  QTest::qWait(100);
  auto* row = child<QWidget>(&tab, "sched-0");
  ASSERT_NE(row, nullptr);
  // The cast gives null both for a row without an effect and for an effect of another class, so it
  // is checked before the opacity is read.
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
  ASSERT_NE(fade, nullptr) << "a switched-off row is dimmed";
  EXPECT_DOUBLE_EQ(fade->opacity(), 0.75);
  // Deleting takes two clicks: the trash button only asks, and the button with ok in its id
  // removes the schedule from the file.
  QTest::mouseClick(child<QAbstractButton>(&tab, "s-del-0"), Qt::LeftButton);
  QTest::qWait(50);
  QTest::mouseClick(child<QAbstractButton>(&tab, "s-del-ok-0"), Qt::LeftButton);
  EXPECT_TRUE(tavix_core::backup::schedule::read_file().empty());
}

TEST(SchedulesBody, TheEmptyCardRowControlsAndTheEditorCard) {
  SchedulesTab shown(900);
  auto& tab = *shown.tab;
  auto& v = tab.view();
  QTest::qWait(50);
  // The pointer is used again after the editor opens and after the save, so the card must be
  // hidden and shown, not destroyed.
  auto* empty = child<QWidget>(&tab, "s-empty");
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(child<QLabel>(&tab, "s-empty-text")->text(),
            "No schedules yet. Pick what to back up on the Back Up tab, then press Schedule\u2026");
  auto* add = child<tavix::widgets::Button>(&tab, "s-new");
  EXPECT_EQ(add->icon_name(), "plus");
  EXPECT_EQ(add->text(), "New schedule");

  // The editor card replaces the empty card.
  QTest::mouseClick(add, Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_FALSE(empty->isVisible()) << "no empty card while the editor is open";
  EXPECT_EQ(child<tavix::widgets::Button>(&tab, "e-sel")->icon_name(), "refresh-cw");
  // The editor takes its folder from the Back Up form, so both show the same path.
  EXPECT_EQ(child<QLabel>(&tab, "e-folder")->text().toStdString(), v.backup.folder.string());
  for (const auto& [id, width] : {std::pair{"e-date", 120}, {"e-time-0", 76}, {"e-minute", 60}, {"e-keep", 70}})
    EXPECT_EQ(child<QLineEdit>(&tab, id)->width(), width) << id;
  auto* keep = child<QLineEdit>(&tab, "e-keep");
  keep->setFocus();
  // The 7 typed here comes back further down as the row's badge, KEEPS 7.
  QTest::keyClicks(keep, "7");
  QTest::mouseClick(child<QAbstractButton>(&tab, "e-save"), Qt::LeftButton);
  // Nothing but the keep count was filled in, so the editor's defaults have to form a valid
  // schedule. Without a saved one there would be no row to check below.
  ASSERT_FALSE(v.schedules.editor.has_value());
  QTest::qWait(50);
  // The editor is closed again, but now the list has a row, so the hint stays away.
  EXPECT_FALSE(empty->isVisible());

  // The row: icon buttons with their tooltips, the keep badge, the hidden
  // running controls.
  struct Control {
    const char* id;
    const char* icon;
    const char* tip;
  };
  for (const auto& c :
       {Control{"s-run-0", "play", "Run now"}, Control{"s-edit-0", "pencil", "Edit"},
        Control{"s-del-0", "trash", "Delete schedule"}, Control{"s-watch-0", "eye", "Running: show progress"}}) {
    auto* b = child<tavix::widgets::Button>(&tab, c.id);
    // child() only records a miss, so this stops the test before the null pointer is used.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->icon_name(), c.icon) << c.id;
    EXPECT_EQ(b->toolTip(), c.tip) << c.id;
  }
  // The loop above found this button although it is hidden: the running controls exist in each
  // state of the row, and only their visibility changes.
  EXPECT_FALSE(child<QWidget>(&tab, "s-watch-0")->isVisible()) << "not running";
  auto* elsewhere = child<QWidget>(&tab, "s-bgrun-0");
  EXPECT_FALSE(elsewhere->isVisible());
  EXPECT_EQ(elsewhere->toolTip(), "Running in the background runner");
  EXPECT_NE(elsewhere->findChild<tavix::widgets::Spinner*>(), nullptr);
  EXPECT_EQ(child<QWidget>(&tab, "s-on-0")->toolTip(), "On: runs on schedule");
  auto* badge = child<QLabel>(&tab, "s-keep-0");
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->text(), "KEEPS 7");
  // The first click on the trash tints it and brings the red Delete button.
  auto* del = child<tavix::widgets::Button>(&tab, "s-del-0");
  QTest::mouseClick(del, Qt::LeftButton);
  QTest::qWait(50);
  // The same button changes in place, and the schedule is still there at this point; only the
  // second button would delete it.
  EXPECT_EQ(del->toolTip(), "Click again to delete (dumps are kept)");
  EXPECT_FLOAT_EQ(del->look().background_alpha, 0.14f);
  auto* ok = child<tavix::widgets::Button>(&tab, "s-del-ok-0");
  EXPECT_TRUE(ok->isVisible());
  EXPECT_EQ(ok->icon_name(), "trash");
  EXPECT_EQ(ok->text(), "Delete");
}

// A theme change recolours the editor card's labels, the folder and the
// empty card's hint at once (none keeps the colour it was built with).
TEST(SchedulesBody, ItsTextsFollowAThemeChange) {
  // The theme is applied before the tab is built, so the labels start with colours from a known
  // palette.
  tavix::theme::install_ui(tavix::theme::Ui{});
  tavix::theme::apply();
  SchedulesTab shown(900);
  auto& tab = *shown.tab;
  QTest::qWait(50);
  QTest::mouseClick(child<QAbstractButton>(&tab, "s-new"), Qt::LeftButton);
  QTest::qWait(50);
  using E = tavix::theme::PaletteEntry;
  auto* editor = child<QWidget>(&tab, "s-editor");
  QLabel* keep_label = nullptr;
  // The label has no id of its own, so it is found by its text within the editor card.
  for (auto* l : editor->findChildren<QLabel*>())
    if (l->text() == "Keep") keep_label = l;
  ASSERT_NE(keep_label, nullptr);
  // Pairs each label with the palette entry it must follow. The empty card is hidden while the
  // editor is open, and its hint still has to change with the others.
  const std::pair<QLabel*, E> texts[] = {
      {keep_label, E::TextMuted},
      {child<QLabel>(&tab, "e-folder"), E::Text},
      {child<QLabel>(&tab, "s-empty-text"), E::TextDim},
  };
  // Resolves the entry against the palette in force when it is called, so the same call gives the
  // dark colour before the switch and the light one after it. Names are compared as #rrggbb, which
  // leaves the alpha out.
  const auto now = [](E e) { return tavix::widgets::Paint(e).resolve(tavix::widgets::palette_now()).name(); };
  std::vector<QString> dark;
  for (const auto& [label, entry] : texts) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), now(entry)) << label->text().toStdString();
    dark.push_back(now(entry));
  }
  tavix::theme::set_pref(tavix::theme::Mode::Light, false);
  // Lets events queued by the theme change reach the labels before their colours are read.
  QCoreApplication::processEvents();
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const auto& [label, entry] = texts[i];
    // Guards the next check: if both themes had the same colour here, a label that ignored the
    // change would pass unnoticed.
    EXPECT_NE(now(entry), dark[i]) << "the light palette differs";
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), now(entry)) << label->text().toStdString();
  }
  // The theme belongs to the whole process, so it is set back to dark for the tests that run after
  // this one.
  tavix::theme::set_pref(tavix::theme::Mode::Dark, true);
}

TEST(BackupFolderPrompt, ACancelChangesNothingAChosenFolderIsRemembered) {
  tavix_test::TempHome home;
  tavix_test::ScopedEnv shell("TAVIX_MYSQLSH", "/nonexistent/mysqlsh");
  tavix::widgets::ScriptedFolderPrompt prompt;
  // Takes the place of the system's folder dialog, which would wait for a user. The pointer is
  // global and prompt is a local, so it is reset at the end of the test.
  tavix::widgets::set_folder_prompt(&prompt);
  auto store =
      tavix_core::config::ConnectionStore::open_at(home.path() / "connections.json", tavix_core::memory_secret_store());
  tavix::backup::BackupTabView tab(store, std::nullopt);
  tab.show();
  auto& v = tab.view();
  const auto before = v.backup.folder;
  // Counts the preflights asked for. It is compared only after both clicks, so a rise of exactly
  // one also proves that the cancelled prompt asked for none.
  const auto generation = v.backup.preflight_generation;
  // The answers are used in order: no value stands for a cancelled dialog, then comes a folder.
  prompt.answers.push_back(std::nullopt);
  prompt.answers.push_back(home.path() / "dumps");
  QTest::mouseClick(child<QAbstractButton>(&tab, "b-pick"), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(v.backup.folder, before) << "cancelled";
  // The temporary home starts without a preferences file, so finding one here would mean that the
  // cancel had saved something.
  EXPECT_FALSE(std::filesystem::exists(tavix::backup::prefs_path()));
  QTest::mouseClick(child<QAbstractButton>(&tab, "b-pick"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.backup.folder == home.path() / "dumps"; }, 2000));
  // Loaded again from disk, so this checks what the next start would see and not the view's own
  // state.
  EXPECT_EQ(tavix::backup::load_prefs().folder, home.path() / "dumps");
  EXPECT_EQ(v.backup.preflight_generation, generation + 1) << "the preflight is asked again";
  // One entry for each prompt shown, holding the text asked for; the cancelled one counts as well.
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"Use Folder", "Use Folder"}));
  tavix::widgets::set_folder_prompt(nullptr);
}

// The platform's stand-in tool, its failure switch and the texts it leads to.
struct TimerTool {
  const char* dir;
  const char* fail_var;
  // The value given to fail_var in the step that has to fail.
  const char* fail_mode;
  // Put into the message shown after switching on, so it must match the platform's wording
  // exactly.
  const char* installed;
  const char* failed;
  // Relative to the home folder: the file that remains after a load that failed.
  const char* kept_file;
};
#if defined(__APPLE__)
constexpr TimerTool kTool{FAKE_LAUNCHCTL_DIR,
                          "FAKE_LAUNCHCTL_FAIL",
                          "bootstrap-stdout",
                          "launchd agent app.tavix.desktop.backup-scheduler",
                          "launchctl bootstrap failed: Bootstrap failed: 17: File exists",
                          "Library/LaunchAgents/app.tavix.desktop.backup-scheduler.plist"};
#else
constexpr TimerTool kTool{FAKE_SYSTEMCTL_DIR,
                          "FAKE_SYSTEMCTL_FAIL",
                          "enable-stdout",
                          "systemd user timer app.tavix.desktop.backup-scheduler",
                          "systemctl --user enable failed: Unit file is masked.",
                          ".config/systemd/user/app.tavix.desktop.backup-scheduler.timer"};
#endif

// A backup tab over an empty store in the temporary home, without MySQL Shell.
struct TimerTab {
  // The environment variable is a member declared before the store and the tab, so it is set
  // before either is built. The home belongs to the caller and has to outlive this object.
  explicit TimerTab(const tavix_test::TempHome& home)
      : store(tavix_core::config::ConnectionStore::open_at(home.path() / "connections.json",
                                                           tavix_core::memory_secret_store())),
        tab(std::make_unique<tavix::backup::BackupTabView>(store, std::nullopt)) {}
  tavix_test::ScopedEnv shell{"TAVIX_MYSQLSH", "/nonexistent/mysqlsh"};
  std::shared_ptr<tavix_core::config::ConnectionStore> store;
  std::unique_ptr<tavix::backup::BackupTabView> tab;
};

TEST(ScheduleTimerSwitch, AgainstThePlatformsScriptedTool) {
  tavix_test::TempHome home;
  const char* old = std::getenv("PATH");
  tavix_test::ScopedEnv path("PATH", std::string(kTool.dir) + ":" + (old ? old : "/usr/bin:/bin"));
  // With this variable set, the systemd files would go to its folder and not to .config under the
  // home, where kept_file expects them.
  tavix_test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  tavix_test::ScopedEnv fail(kTool.fail_var, std::nullopt);
  tavix_test::ScopedEnv record("FAKE_LAUNCHCTL_RECORD", std::nullopt);
  tavix_test::ScopedEnv state("FAKE_LAUNCHCTL_STATE", std::nullopt);
  tavix_test::ScopedEnv sd_record("FAKE_SYSTEMCTL_RECORD", std::nullopt);
  tavix_test::ScopedEnv sd_state("FAKE_SYSTEMCTL_STATE", std::nullopt);
  TimerTab t(home);
  auto& tab = *t.tab;
  auto& v = tab.view();
  // The state of the timer arrives through the event loop after the tab is built. Until then the
  // optional is empty, so it must not be read earlier.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.schedules.timer.has_value(); }, 10000));
  EXPECT_EQ(v.schedules.timer->detail, "Not installed");
  // Attached after the first query, so the spy counts only events from here on.
  QSignalSpy events(&tab, &tavix::backup::BackupTabView::backup_event);
  struct Step {
    bool on;
    std::optional<std::string> fail;
    std::string toast;
    bool active;
  };
  // The steps build on one another: on, off, off once more, then a failing attempt to switch on.
  // Switching off what is already off is no error and gives the same message.
  const Step steps[] = {
      {true, std::nullopt, fmt::format("Schedules now also run when Tavix is closed ({}).", kTool.installed), true},
      {false, std::nullopt, "Schedules run only while Tavix is open.", false},
      {false, std::nullopt, "Schedules run only while Tavix is open.", false},
      {true, kTool.fail_mode, fmt::format("Couldn't change the background timer: {}", kTool.failed), false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.toast);
    // Lives for one pass of the loop, so the failure mode is gone again when the step ends.
    tavix_test::ScopedEnv mode(kTool.fail_var, s.fail);
    const int before = events.count();
    v.toggle_os_timer(s.on);
    // Asks for the opposite while the first change is still running. If it were carried out, there
    // would be a second event or the wrong final state.
    v.toggle_os_timer(!s.on);  // ignored while busy
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() > before; }, 10000));
    // The wait ends at the first new event; the exact count then shows that the ignored call
    // reported nothing.
    EXPECT_EQ(events.count(), before + 1);
    EXPECT_EQ(events.last().at(0).toString().toStdString(), s.toast);
    // After the failed step this is false: the view reports the timer's real state and not the one
    // that was asked for.
    EXPECT_EQ(v.schedules.timer->active, s.active);
    EXPECT_FALSE(v.schedules.timer_busy);
  }
  EXPECT_TRUE(std::filesystem::exists(home.path() / kTool.kept_file))
      << "the failed load leaves its file under the temporary HOME";
}

#if !defined(__APPLE__)
TEST(ScheduleTimerSwitch, WithoutSystemctlTheSwitchSaysWhy) {
  tavix_test::TempHome home;
  // PATH holds nothing but the new temporary home, so no systemctl can be found, not even one
  // installed on the machine.
  tavix_test::ScopedEnv path("PATH", home.path().string());
  TimerTab t(home);
  auto& tab = *t.tab;
  auto& v = tab.view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.schedules.timer.has_value(); }, 10000));
  // A missing tool still counts as an answer: the optional gets a value, and its detail carries
  // the reason.
  EXPECT_EQ(v.schedules.timer->detail, tavix_core::backup::os_timer::systemd::kMissing);
  QSignalSpy events(&tab, &tavix::backup::BackupTabView::backup_event);
  v.toggle_os_timer(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() > 0; }, 10000));
  // The switch reports the same reason through the event, after the prefix used for every failed
  // change, and the timer stays inactive.
  EXPECT_EQ(events.last().at(0).toString().toStdString(),
            fmt::format("Couldn't change the background timer: {}", tavix_core::backup::os_timer::systemd::kMissing));
  EXPECT_FALSE(v.schedules.timer->active);
}
#endif
}  // namespace
