// The installed menu bar and the application-level menu handlers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap_filter.hpp"
#include "menus/menus.hpp"

using tavix::keys::Action;
namespace keys = tavix::keys;
namespace menus = tavix::menus;
namespace app = tavix::app;

namespace {

// Top-level actions without a menu are skipped. Nothing is opened here, so a menu that was never
// shown comes back still empty.
QMenu* menu_titled(QMenuBar& bar, const QString& title) {
  for (QAction* top : bar.actions())
    if (top->menu() && top->menu()->title() == title) return top->menu();
  return nullptr;
}

// The text must match exactly, including an ellipsis character at the end of a label.
QAction* action_in(QMenu& menu, const QString& label) {
  for (QAction* a : menu.actions())
    if (a->text() == label) return a;
  return nullptr;
}

// Opens the menu, as a click on its title does, closes it and looks for the item.
QAction* find_action(QMenuBar& bar, const QString& menu, const QString& label) {
  QMenu* m = menu_titled(bar, menu);
  if (!m) return nullptr;
  // The items are made when the menu opens, so without this popup a fresh menu would hold nothing
  // to find. They stay in the menu after hide(), which is why the search can follow it.
  m->popup(QPoint(0, 0));
  m->hide();
  return action_in(*m, label);
}

// The menus once per process, as start-up sets them up, with services that
// record into the running test.
class MenuBarTest : public ::testing::Test {
 public:
  // Runs once for all tests of the fixture, while each test gets its own fixture object. The
  // service callbacks therefore capture nothing and go through current_, which names the running
  // test or is null between tests.
  static void SetUpTestSuite() {
    keys::bind();
    app::AppServices h;
    h.appearance = [] { return current_ ? current_->appearance() : app::Appearance{}; };
    // The flag leaves a trace only when it is true. In the rows of the routing test that happens
    // with mode 2 alone; modes 0 and 1 are recorded without " dark".
    h.set_pref = [](std::uint8_t mode, bool dark) {
      if (current_) current_->calls_.push_back("set_pref " + std::to_string(mode) + (dark ? " dark" : ""));
    };
    h.set_dark_theme = [](std::size_t i) {
      if (current_) current_->calls_.push_back("dark " + std::to_string(i));
    };
    h.set_light_theme = [](std::size_t i) {
      if (current_) current_->calls_.push_back("light " + std::to_string(i));
    };
    h.system_is_dark = [] { return true; };
    h.new_connection = [] {
      if (current_) current_->calls_.push_back("new connection");
    };
    menus::init(std::move(h));
  }

  // current_ is set first, so that a rebuild caused by the next calls reads this test's
  // appearance. The empty state wipes what the test before left in the process-wide menus, and
  // window_.menuBar() creates the bar before it is attached.
  void SetUp() override {
    current_ = this;
    menus::set_state({});
    menus::refresh();
    window_.menuBar();
    menus::attach_platform_bar(window_.menuBar());
  }

  // The bar belongs to window_, which is destroyed with the fixture object right after this.
  // Detaching it first keeps the menus from holding a bar that is gone, and clearing current_
  // stops the callbacks from reaching this object.
  void TearDown() override {
    menus::attach_platform_bar(nullptr);
    current_ = nullptr;
  }

  // Twelve themes, of which 0 to 8 are dark and 9 to 11 light, so light = 9 picks the first light
  // one. The mode follows is_dark_: 0 for dark, 1 for light.
  app::Appearance appearance() const {
    app::Appearance a;
    a.is_dark = is_dark_;
    a.mode = is_dark_ ? 0 : 1;
    a.light = 9;
    for (int i = 0; i < 12; ++i) a.themes.push_back({"Theme " + std::to_string(i), i < 9});
    return a;
  }

  static inline MenuBarTest* current_ = nullptr;
  bool is_dark_ = true;
  std::vector<std::string> calls_;
  QMainWindow window_;
};

}  // namespace

TEST_F(MenuBarTest, InstallsTheMenusWithTheirKeys) {
  QMenuBar& bar = *window_.menuBar();
  ASSERT_EQ(bar.actions().size(), 8);
  EXPECT_EQ(bar.actions()[0]->menu()->title(), "Tavix");
  EXPECT_EQ(bar.actions()[7]->menu()->title(), "Help");
  struct Row {
    const char* menu;
    const char* label;
    QKeySequence keys;
    bool enabled;
  };
  // SetUp leaves the menus in the empty state, without a connection, so the two query items are
  // expected to be disabled. An empty QKeySequence means that the item must show no key at all.
  const Row rows[] = {
      {"Tavix", "Quit Tavix", QKeySequence(Qt::CTRL | Qt::Key_Q), true},
      {"Tavix", "Hide Tavix", QKeySequence(Qt::CTRL | Qt::Key_H), true},
      {"File", "New Query Tab", QKeySequence(Qt::CTRL | Qt::Key_T), false},
      {"File", "Connection Manager", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), true},
      {"File", "New Connection…", QKeySequence(), true},
      {"View", "Increase Text Size", QKeySequence(Qt::CTRL | Qt::Key_Plus), true},
      {"View", "Toggle Light / Dark", QKeySequence(), true},
      {"Query", "Run Statement", QKeySequence(Qt::CTRL | Qt::Key_Return), false},
      {"Window", "Minimize", QKeySequence(Qt::CTRL | Qt::Key_M), true},
      {"Edit", "Copy", QKeySequence(QKeySequence::Copy), true},
  };
  for (const Row& r : rows) {
    QAction* a = find_action(bar, r.menu, QString::fromUtf8(r.label));
    ASSERT_NE(a, nullptr) << r.label;
    EXPECT_EQ(a->shortcut(), r.keys) << r.label;
    EXPECT_EQ(a->isEnabled(), r.enabled) << r.label;
    // With this context Qt fires the shortcut only while the action's own widget has the focus.
    // The key is there to be shown in the menu and does not compete with the keymap, which handles
    // the key press itself.
    EXPECT_EQ(a->shortcutContext(), Qt::WidgetShortcut) << r.label;
  }
  // These two items are part of the Mac menus only.
  EXPECT_EQ(find_action(bar, "Tavix", "Hide Others"), nullptr);
  EXPECT_EQ(find_action(bar, "Tavix", "Show All"), nullptr);
}

TEST_F(MenuBarTest, RebuildsOnlyWhenTheStateChanges) {
  QMenuBar& bar = *window_.menuBar();
  // The counter runs on through the whole process, so the test compares with this starting value
  // and not with a fixed number.
  std::size_t builds = menus::build_count();
  QAction* sidebar = find_action(bar, "View", "Sidebar");
  // Setting an equal state must be a no-op: the count stays, and opening View again gives the same
  // QAction, so the pointer fetched before is still good.
  menus::set_state(menus::state());
  EXPECT_EQ(menus::build_count(), builds);
  EXPECT_EQ(find_action(bar, "View", "Sidebar"), sidebar);
  EXPECT_FALSE(sidebar->isEnabled());

  // The fields are sidebar, inspector, performance HUD and connected, in that order. Sidebar needs
  // both the first and the last to be checked.
  menus::set_state({true, false, false, true});
  EXPECT_EQ(menus::build_count(), builds + 1);
  // Looked up afresh, because a rebuild may replace the items and leave the old pointer dangling.
  sidebar = find_action(bar, "View", "Sidebar");
  EXPECT_TRUE(sidebar->isEnabled());
  EXPECT_TRUE(sidebar->isChecked());
  EXPECT_TRUE(find_action(bar, "File", "New Query Tab")->isEnabled());
}

TEST_F(MenuBarTest, InWindowBarReplacesThePlatformBarWhenAsked) {
  QMenuBar& platform = *window_.menuBar();
  QAction* before = platform.actions().front();
  // From here on refresh() must leave the platform bar alone, which the unchanged first action
  // shows, while the eight menus are still available through stored_menus().
  setenv("TAVIX_DEV_MENUBAR", "", 1);
  menus::refresh();
  EXPECT_EQ(platform.actions().front(), before);  // untouched
  EXPECT_EQ(menus::stored_menus().size(), 8u);
  {
    // The inner scope destroys this bar while it is still registered. Afterwards in_window_bar()
    // has to give null, not a dangling pointer, and the next refresh() has to run without it.
    QMenuBar in_window;
    menus::set_in_window_bar(&in_window);
    menus::refresh();
    EXPECT_EQ(in_window.actions().size(), 8);
  }
  EXPECT_EQ(menus::in_window_bar(), nullptr);  // a bar that is gone is skipped
  menus::refresh();
  // The test uses EXPECT and no ASSERT, since an early return would skip this line and leave the
  // variable set for the tests that follow.
  unsetenv("TAVIX_DEV_MENUBAR");
}

TEST_F(MenuBarTest, ApplicationHandlersRouteToTheAppearance) {
  struct Case {
    Action action;
    bool is_dark;
    std::vector<std::string> calls;
  };
  // A theme action first stores the theme in the dark or light slot and then switches to that
  // mode: Theme8 is the last dark index and gives "dark 8", "set_pref 0", even from light mode.
  // With twelve themes the indices end at 11, so Theme12 and Theme15 count as handled but call
  // nothing. ToggleTheme goes to the opposite of the current is_dark.
  const Case cases[] = {
      {Action::ThemeModeDark, true, {"set_pref 0"}},
      {Action::ThemeModeLight, true, {"set_pref 1"}},
      {Action::ThemeModeSystem, true, {"set_pref 2 dark"}},
      {Action::Theme8, false, {"dark 8", "set_pref 0"}},
      {Action::Theme10, true, {"light 10", "set_pref 1"}},
      {Action::Theme12, true, {}},
      {Action::Theme15, true, {}},
      // The two menu items that had no handler do what they say.
      {Action::ToggleTheme, true, {"set_pref 1"}},
      {Action::ToggleTheme, false, {"set_pref 0"}},
      {Action::NewConnection, true, {"new connection"}},
  };
  for (const Case& c : cases) {
    calls_.clear();
    is_dark_ = c.is_dark;
    std::size_t builds = menus::build_count();
    // No widget is passed, so only the handlers registered for the application can answer.
    EXPECT_TRUE(keys::dispatcher().dispatch(c.action, nullptr)) << keys::action_name(c.action);
    EXPECT_EQ(calls_, c.calls) << keys::action_name(c.action);
    // The recording services change no state, so a higher count here would mean that a handler
    // rebuilds the menus by itself.
    EXPECT_EQ(menus::build_count(), builds);
  }
}

TEST_F(MenuBarTest, ItemsDispatchToTheFocusedWidget) {
  auto* root = new QWidget(&window_);
  auto* input = new QLineEdit(root);
  window_.setCentralWidget(root);
  std::vector<std::string> seen;
  keys::on_action(root, Action::About, [&] { seen.push_back("about"); });
  window_.show();
  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));

  // With nothing focused the root view gets it; the menu bar is not its ancestor.
  if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
  find_action(*window_.menuBar(), "Tavix", "About Tavix")->trigger();
  // The line edit has no About handler. The action has to climb from it to its parent root, which
  // gives the second "about".
  input->setFocus();
  input->setText("some text");
  find_action(*window_.menuBar(), "Tavix", "About Tavix")->trigger();
  EXPECT_EQ(seen, (std::vector<std::string>{"about", "about"}));
  // Unlike About, Select All is meant for the focused widget itself, so it has to act on the line
  // edit's own text.
  find_action(*window_.menuBar(), "Edit", "Select All")->trigger();
  EXPECT_EQ(input->selectedText(), "some text");

  find_action(*window_.menuBar(), "Tavix", "Hide Tavix")->trigger();
  EXPECT_TRUE(window_.isMinimized());
}

TEST_F(MenuBarTest, ItemsAreMadeWhenTheMenuOpensAndTheirKeysWorkBefore) {
  // A static local installs the filter a single time per process, even if this test is run
  // repeatedly; a second installation could handle each key press twice.
  static const bool filter = [] {
    keys::install_keymap_filter();
    return true;
  }();
  (void)filter;
  auto* root = new QWidget(&window_);
  root->setFocusPolicy(Qt::StrongFocus);
  keys::declare_context(root, keys::kWorkspace);
  window_.setCentralWidget(root);
  int new_queries = 0;
  keys::on_action(root, Action::NewQuery, [&] { ++new_queries; });
  // New Query Tab is enabled only while connected, which is the last field.
  menus::set_state({true, false, false, true});
  window_.show();
  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  root->setFocus();

  // The File menu was never opened: its key works all the same.
  QMenu* file = menu_titled(*window_.menuBar(), "File");
  // The menu comes from menu_titled() because find_action() would open it, and that would fill it
  // and spoil the check for emptiness below.
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->actions().isEmpty());
  // The File menu has no actions yet, so no QAction shortcut can answer this. The key has to reach
  // the handler on root through the keymap filter.
  QTest::keyClick(root, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(new_queries, 1);

  // Opened, it holds every item with its key; a change while it is open shows at once.
  file->popup(QPoint(0, 0));
  QAction* tab = action_in(*file, "New Query Tab");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_TRUE(tab->isEnabled());
  EXPECT_NE(action_in(*file, QString::fromUtf8("New Connection…")), nullptr);
  // Only the connected flag changes, and the menu is still open. Its items must be renewed in
  // place, so the tab item is fetched again before it is checked.
  menus::set_state({true, false, false, false});
  tab = action_in(*file, "New Query Tab");
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->isEnabled());
  file->hide();
  // A rebuild keeps the QMenu object itself; only its items may change.
  EXPECT_EQ(menu_titled(*window_.menuBar(), "File"), file);

  // A submenu makes its items when it opens too.
  QAction* theme = find_action(*window_.menuBar(), "View", "Theme");
  ASSERT_NE(theme, nullptr);
  ASSERT_NE(theme->menu(), nullptr);
  // Opening View made the Theme item but not what is inside it. The submenu needs a popup of its
  // own before its entries can be found.
  theme->menu()->popup(QPoint(0, 0));
  theme->menu()->hide();
  EXPECT_NE(action_in(*theme->menu(), "Theme 0"), nullptr);
}
