// The rail's buttons, highlight and tooltips, and the settings dialog's
// sections and controls.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/desktop.hpp"
#include "app/services.hpp"
#include "join_builder/view.hpp"
#include "keys/label.hpp"
#include "query/query_tab_view.hpp"
#include "scoped_hook.hpp"
#include "shop_catalog.hpp"
#include "sidebar/sidebar.hpp"
#include "tavix/config/data_dir.hpp"
#include "theme/install.hpp"
#include "theme/registry.hpp"
#include "theme/themes.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/elements.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/toast.hpp"
#include "workspace/chrome_style.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/openers.hpp"
#include "workspace/rail.hpp"
#include "workspace/settings_view.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::Driver;
using workspace_test::settle;

// Table test of rail_buttons as a pure function: each case gives a RailInput and the ids, the lit
// ids and the backup tooltip it must yield. Ids are compared in order, so moving a button fails
// the test as surely as dropping one.
TEST(Rail, ButtonsHighlightAndTooltips) {
  struct Case {
    const char* what;
    RailInput in;
    std::vector<std::string> ids;
    std::vector<std::string> lit;
    const char* backup_tip;
  };
  const std::vector<std::string> usual = {"rail-explorer", "rail-search", "rail-diagram", "rail-backup",
                                          "rail-server",   "rail-hud",    "rail-settings"};
  std::vector<std::string> with_open = usual;
  // The open button is put before the usual seven, which moves every other index up by one; the
  // tooltip checks at the end rely on that shift.
  with_open.insert(with_open.begin(), "rail-open-sidebar");
  // As the cases read, the inputs are: connected, sidebar open, HUD on, kind of the active tab,
  // driver. Tab kind and driver count only with a connection: the second case passes Erd and
  // Postgres, yet the diagram stays unlit and the backup tooltip carries no MySQL note.
  const Case cases[] = {
      {"no connection: nothing lit", {false, true, false, std::nullopt, Driver::Mysql}, usual, {}, "Backups & Restore"},
      {"no connection, HUD on",
       {false, false, true, TabKind::Erd, Driver::Postgres},
       usual,
       {"rail-hud"},
       "Backups & Restore"},
      {"connection with the sidebar",
       {true, true, false, TabKind::Query, Driver::Mysql},
       usual,
       {"rail-explorer"},
       "Backups & Restore"},
      {"sidebar hidden: the open button comes first",
       {true, false, false, TabKind::Table, Driver::Mysql},
       with_open,
       {},
       "Backups & Restore"},
      {"diagram tab",
       {true, true, false, TabKind::Erd, Driver::Mysql},
       usual,
       {"rail-explorer", "rail-diagram"},
       "Backups & Restore"},
      {"backup tab",
       {true, false, false, TabKind::Backup, Driver::Mysql},
       with_open,
       {"rail-backup"},
       "Backups & Restore"},
      {"server tab on PostgreSQL",
       {true, true, true, TabKind::Server, Driver::Postgres},
       usual,
       {"rail-explorer", "rail-server", "rail-hud"},
       "Backups & Restore: MySQL only for now"},
      {"SQL Server, query tab",
       {true, true, false, TabKind::Query, Driver::Mssql},
       usual,
       {"rail-explorer"},
       "Backups & Restore: MySQL only for now"},
  };
  for (const auto& c : cases) {
    auto buttons = rail_buttons(c.in);
    std::vector<std::string> ids, lit;
    std::string backup_tip;
    for (const auto& b : buttons) {
      ids.push_back(b.id);
      if (b.highlighted) lit.push_back(b.id);
      if (b.id == "rail-backup") backup_tip = b.tooltip;
      // The HUD and settings buttons sit at the bottom in every case; the others must not carry
      // the flag.
      EXPECT_EQ(b.bottom, b.id == "rail-hud" || b.id == "rail-settings") << c.what << " " << b.id;
    }
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_EQ(lit, c.lit) << c.what;
    EXPECT_EQ(backup_tip, c.backup_tip) << c.what;
  }
  // With the sidebar hidden there are eight buttons: 0 is the open button, 1 the explorer, 2 the
  // search, 6 the HUD and 7 the settings.
  auto buttons = rail_buttons({true, false, false, std::nullopt, Driver::Mysql});
  EXPECT_EQ(buttons[0].tooltip, "Show sidebar  " + keys::label("cmd-b"));
  EXPECT_EQ(buttons[2].tooltip, "Search  " + keys::label("cmd-k"));
  EXPECT_EQ(buttons[6].tooltip, "Perf HUD  " + keys::label("alt-cmd-p"));
  EXPECT_EQ(buttons[7].tooltip, "Settings  " + keys::label("cmd-,"));
}

// Fixture with a real, shown workspace on a temporary home. The tests drive the settings dialog
// through its widgets' object names, so renaming an id in the dialog breaks them. Theme settings
// are global rather than part of the workspace, so tests that change them install a default Ui
// themselves.
class Settings : public testing::Test {
 protected:
  Settings() : ws(nullptr, workspace_test::options(home)) {
    ws.resize(1200, 800);
    ws.show();
    ws.activateWindow();
    settle();
  }
  // The section is written before the modal is shown, so the dialog is built on it. Section 0 has
  // the themes, 1 the zoom and HUD controls, 2 the keyboard list and 3 the general settings.
  void open(std::size_t section) {
    ws.settings_section = section;
    ws.show_modal(Modal::of_kind(Modal::Kind::Settings));
    settle();
  }
  // Looks the widget up in the current dialog box on each call, so no pointer is kept across a
  // redraw. Without a box, or without a W of that name, it records a failure with the id and
  // returns null.
  template <class W = QWidget>
  W* find(const char* id) {
    QWidget* box = ws.modal_layer()->box();
    auto* w = box ? box->findChild<W*>(id) : nullptr;
    EXPECT_TRUE(w) << id;
    return w;
  }
  void click(const char* id) {
    QTest::mouseClick(find(id), Qt::LeftButton);
    settle();
  }
  // A segment is on when its look equals the one seg_look gives for true, so the dialog must build
  // its segments with the same second argument, 30.
  bool seg_on(const char* id) { return find<widgets::Button>(id)->look() == widgets::seg_look(true, 30); }
  // Must stay declared before ws: members are constructed in order and the workspace options are
  // made from home. It is also destroyed after the workspace that uses it.
  tavix_test::TempHome home;
  Workspace ws;
};

TEST_F(Settings, RailDrawsItsButtonsAndActs) {
  // The explorer button lights up only with a connection and an open sidebar, so an offline
  // connection comes first.
  ws.add_conn(workspace_test::offline_conn("one"));
  ws.activate_conn(0);
  settle();
  auto* explorer = ws.rail()->findChild<QWidget*>("rail-explorer");
  ASSERT_TRUE(explorer);
  EXPECT_EQ(explorer->toolTip(), "Explorer");
  EXPECT_TRUE(explorer->property("highlighted").toBool());
  // A click on the explorer while the sidebar is open hides the sidebar. The rail then gains its
  // open button, so the buttons are looked up again from here on.
  QTest::mouseClick(explorer, Qt::LeftButton);
  settle();
  EXPECT_FALSE(ws.sidebar_open);
  ASSERT_TRUE(ws.rail()->findChild<QWidget*>("rail-open-sidebar"));
  QTest::mouseClick(ws.rail()->findChild<QWidget*>("rail-search"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(ws.command_palette().state());
  // The palette is closed first, so that the next click acts on the rail with nothing open above
  // it.
  ws.close_palette();
  QTest::mouseClick(ws.rail()->findChild<QWidget*>("rail-settings"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(ws.modal);
  EXPECT_EQ(ws.modal->modal.kind, Modal::Kind::Settings);
}

// The open dialog follows a theme change: its box, texts and rows take the
// new palette without reopening.
TEST_F(Settings, AThemeChangeRepaintsTheOpenDialog) {
  theme::install_ui(theme::Ui{});
  theme::fill_appearance(ws.services());
  theme::apply();
  open(0);
  // A lambda rather than a stored label: the colour has to be read from whatever label the dialog
  // shows after the change.
  const auto hint_color = [&] { return find<QLabel>("set-hint")->palette().color(QPalette::WindowText).name(); };
  const QString dark_hint = hint_color();
  click("th-light");
  EXPECT_FALSE(theme::ui().is_dark);
  EXPECT_NE(hint_color(), dark_hint);
  // Being different from the dark colour is not enough; the hint must match what the palette now
  // in force gives for TextDim.
  EXPECT_EQ(hint_color(), widgets::Paint(theme::PaletteEntry::TextDim).resolve(widgets::palette_now()).name());
  EXPECT_TRUE(ws.modal_layer()->box()->styleSheet().contains(app::css(theme::PaletteEntry::BgElevated)));
  EXPECT_EQ(find<QLabel>("modal-title")->palette().color(QPalette::WindowText).name(),
            widgets::Paint(theme::PaletteEntry::Text).resolve(widgets::palette_now()).name())
      << "the title is not white on white";
  // Going back to dark must restore the very first colour, which shows that the repaint works in
  // both directions.
  click("th-dark");
  EXPECT_EQ(hint_color(), dark_hint);
}

TEST_F(Settings, SectionIsRememberedAcrossOpenings) {
  open(0);
  EXPECT_TRUE(find("th-dark"));
  click("set-nav-2");
  // The choice is stored in the workspace, not in the dialog, which is why it outlives the close
  // below.
  EXPECT_EQ(ws.settings_section, 2u);
  EXPECT_TRUE(find("settings-keys"));
  ws.close_modal();
  // Shown directly instead of through open(), which would overwrite the remembered section and
  // make the check meaningless.
  ws.show_modal(Modal::of_kind(Modal::Kind::Settings));
  settle();
  EXPECT_TRUE(find("settings-keys"));
  // The entry of the current section has weight 500, the others 400.
  EXPECT_EQ(find<widgets::Button>("set-nav-2")->look().weight, 500);
  EXPECT_EQ(find<widgets::Button>("set-nav-0")->look().weight, 400);
}

TEST_F(Settings, ZoomButtonsAndPercentage) {
  theme::install_ui(theme::Ui{});
  theme::fill_appearance(ws.services());
  struct Step {
    const char* button;
    float before;
    float after;
    const char* shown;
  };
  // A click moves the zoom by 0.1 and the result lands on a whole tenth: 1.25 + 0.1 = 1.35 becomes
  // 1.4, and 1.25 - 0.1 = 1.15 becomes 1.2. At the limits 0.6 and 2.5 a further step changes
  // nothing, and z0 goes to 1.0 from anywhere.
  const Step steps[] = {
      {"z-", 1.0f, 0.9f, "90%"}, {"z+", 1.0f, 1.1f, "110%"}, {"z+", 1.25f, 1.4f, "140%"}, {"z-", 1.25f, 1.2f, "120%"},
      {"z-", 0.6f, 0.6f, "60%"}, {"z+", 2.5f, 2.5f, "250%"}, {"z0", 1.7f, 1.0f, "100%"},
  };
  for (const auto& s : steps) {
    // Set before the dialog opens, so that each step starts from its own value and not from the
    // result of the previous one.
    theme::ui_mut().zoom = s.before;
    open(1);
    click(s.button);
    EXPECT_FLOAT_EQ(theme::ui().zoom, s.after) << s.button << " from " << s.before;
    EXPECT_EQ(find<QLabel>("zoom-value")->text().toStdString(), s.shown);
    // Unlike the commands, no toast.
    EXPECT_FALSE(ws.zoom_flash);
    ws.close_modal();
  }
  // The Ui is global, so the default is put back for the tests that run after this one.
  theme::install_ui(theme::Ui{});
}

TEST_F(Settings, ThemeCardsAndModes) {
  theme::Ui ui;
  ui.mode = theme::Mode::System;
  // Found without the theme prefix through argument-dependent lookup, because ui is a theme::Ui.
  install_ui(ui);
  theme::fill_appearance(ws.services());
  bool system_dark = true;
  // The hook reads system_dark by reference, so flipping the variable later changes the answer
  // without a new hook. The variable is declared first and therefore outlives it.
  tavix_test::ScopedHook system_is_dark(ws.services().system_is_dark, [&] { return system_dark; });
  open(0);
  EXPECT_TRUE(seg_on("th-sys"));
  auto cards = [&](const char* box) { return find(box)->findChildren<ThemeCard*>(); };
  // The counts are those of the built-in themes; adding or removing a theme means changing them
  // here.
  EXPECT_EQ(cards("dark-themes").size(), 9);
  EXPECT_EQ(cards("light-themes").size(), 3);
  // Three cards to a line inside the 544 px body.
  auto dark = cards("dark-themes");
  // Cards 0 to 2 share a line and card 3 starts the next one.
  EXPECT_EQ(dark[0]->y(), dark[2]->y());
  EXPECT_GT(dark[3]->y(), dark[2]->y());
  // Paper (a light theme) from System: Light, and only its card is marked.
  std::size_t paper = *theme::theme_index("Paper");
  click(("theme-" + std::to_string(paper)).c_str());
  EXPECT_EQ(theme::ui().mode, theme::Mode::Light);
  EXPECT_EQ(theme::ui().light, paper);
  EXPECT_TRUE(seg_on("th-light"));
  // Collected over both boxes, since a card still marked among the dark themes would be just as
  // wrong as a missing mark.
  std::vector<std::string> marked;
  for (auto* card : ws.modal_layer()->box()->findChildren<ThemeCard*>())
    if (card->current()) marked.push_back(card->objectName().toStdString());
  EXPECT_EQ(marked, std::vector<std::string>{"theme-" + std::to_string(paper)});
  // Ocean switches to dark.
  std::size_t ocean = *theme::theme_index("Ocean");
  click(("theme-" + std::to_string(ocean)).c_str());
  EXPECT_EQ(theme::ui().mode, theme::Mode::Dark);
  EXPECT_EQ(theme::ui().dark, ocean);
  // System follows the window's appearance: light now.
  system_dark = false;
  // The click both returns to System mode and evaluates the hook again; with system_dark now
  // false, is_dark must become false although Ocean had just made it true.
  click("th-sys");
  EXPECT_EQ(theme::ui().mode, theme::Mode::System);
  EXPECT_FALSE(theme::ui().is_dark);
  EXPECT_TRUE(seg_on("th-sys"));
  theme::install_ui(theme::Ui{});
}

// Switching on twice must not start a second timer loop, and switching off twice must not cause a
// second sync.
TEST_F(Settings, HudOnTwiceStartsOneLoop) {
  ws.hud_interval_ms = 40;
  open(1);
  click("hud-on");
  click("hud-on");
  EXPECT_TRUE(ws.hud_open);
  EXPECT_TRUE(seg_on("hud-on"));
  std::size_t before = ws.hud_ticks();
  // At 40 ms one loop ticks about five times in 210 ms (210 / 40 = 5.25), while two loops would
  // reach about ten. The upper bound of 6 tells them apart; the lower bound of 2 leaves room for a
  // slow machine.
  QTest::qWait(210);
  std::size_t ticks = ws.hud_ticks() - before;
  EXPECT_GE(ticks, 2u);
  EXPECT_LE(ticks, 6u);
  click("hud-off");
  EXPECT_FALSE(ws.hud_open);
  // Counted after the first switch-off, so that only the repeated one is measured: it finds the
  // HUD already closed and must not sync.
  std::size_t syncs = ws.sync_count();
  click("hud-off");
  EXPECT_EQ(ws.sync_count(), syncs);
}

TEST_F(Settings, KeyboardItemsTwoToALine) {
  open(2);
  // Items run line by line: 0 and 1 share a line with the columns 274 px apart, and 2 starts the
  // next line, 28 px lower, in the first column.
  auto* a = find("key-item-0");
  auto* b = find("key-item-1");
  auto* c = find("key-item-2");
  EXPECT_EQ(a->y(), b->y());
  EXPECT_EQ(b->x() - a->x(), 274);
  EXPECT_EQ(c->y(), a->y() + 28);
  EXPECT_EQ(c->x(), a->x());
  std::vector<std::string> caps;
  for (auto* chip : find("key-item-17")->findChildren<widgets::Chip*>()) caps.push_back(chip->text().toStdString());
  EXPECT_EQ(caps, std::vector<std::string>{keys::label("cmd-=")});
  // The label uses the minus sign U+2212, not the ASCII hyphen, so a plain "-" would not compare
  // equal.
  EXPECT_EQ(keyboard_rows()[18].label, "Text size \u2212");
}

TEST_F(Settings, GeneralRevealsTheDataFolderAndCountsProfiles) {
  // The profiles are saved before the dialog opens, because its second hint shows how many there
  // are.
  for (const char* name : {"a", "b"}) {
    tavix_core::config::ConnectionConfig p;
    p.name = name;
    ASSERT_TRUE(ws.store->save(p).ok());
  }
  RecordingDesktop recorder;
  // The recorder takes the place of the real desktop, so the click only notes the path. It is a
  // local object, so the global pointer is reset right after the click.
  set_desktop(&recorder);
  open(3);
  click("reveal-data");
  set_desktop(nullptr);
  EXPECT_EQ(recorder.revealed, std::vector<std::filesystem::path>{tavix_core::config::data_dir()});
  std::vector<std::string> hints;
  for (auto* l : ws.modal_layer()->box()->findChildren<QLabel*>("set-hint")) hints.push_back(l->text().toStdString());
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0], tavix_core::config::data_dir().string());
  EXPECT_EQ(hints[1], "2 saved · passwords in the system keychain");
  EXPECT_EQ(find<QLabel>("settings-version")->text(), "Version 0.3.0 · Qt · MySQL");
  // Manage closes the dialog and shows the connection list.
  ws.show_connections = false;
  // The flag was cleared just before, so finding it true afterwards proves that the click set it.
  click("manage-conns");
  EXPECT_FALSE(ws.modal);
  EXPECT_TRUE(ws.show_connections);
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

TEST_F(Settings, SidebarMenusReachTheOpeners) {
  // The factories are global, so this test's replacements are put in under a scoped hook. The
  // fakes append to one list of calls, which lets the end of the test check their order as well as
  // their arguments.
  tavix_test::ScopedHook kept(view_factories());
  std::vector<std::string> calls;
  view_factories().backup_view = [&](BackupViewInit init, QWidget* parent) -> QWidget* {
    calls.push_back("backup page " + std::to_string(static_cast<int>(init.page)));
    return new QWidget(parent);
  };
  view_factories().backup_page = [&](QWidget*, BackupPage page) {
    calls.push_back("page " + std::to_string(static_cast<int>(page)));
  };
  view_factories().backup_preset = [&](QWidget*, const BackupPreset& p) {
    calls.push_back("preset " + p.profile_id + " " + p.database + " " + p.table.value_or("-"));
  };
  view_factories().dump_dialog = [&](std::shared_ptr<tavix_core::Session>, std::string db,
                                     std::optional<std::string> table, QWidget* parent) -> QWidget* {
    calls.push_back("dump " + db + " " + table.value_or("-"));
    return new QWidget(parent);
  };
  Conn c = workspace_test::offline_conn("one");
  c.profile.id = "p1";
  c.current_database = "shop";
  // The object lists are filled in by hand, as the connection is offline and has no server to load
  // them from.
  c.objects = tavix_core::SchemaObjects{"shop", {}, {}, {}, {}, {}};
  c.objects->tables.resize(2);
  c.objects->tables[0].name = "orders";
  c.objects->tables[1].name = "totals";
  c.objects->tables[1].is_view = true;
  ws.add_conn(std::move(c));
  ws.activate_conn(0);
  settle();
  auto* tree = ws.object_tree();
  // Runs the entry with this label from a row's menu and tells whether it exists; row -1 gives the
  // menu that belongs to no row. A dialog opened by the action is closed again, so the next entry
  // starts without one.
  auto run = [&](int row, const std::string& label) {
    for (auto& [l, action] : tree->menu_for(row))
      if (l == label) {
        action();
        settle();
        if (ws.modal) ws.close_modal();
        return true;
      }
    return false;
  };
  // Finds a row by its label, so the test does not depend on where the tree places the tables; -1
  // means not found.
  auto row_of = [&](const std::string& label) {
    const auto& rows = tree->model()->tree().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (tree->model()->tree().label(rows[i]) == label) return static_cast<int>(i);
    return -1;
  };
  ASSERT_TRUE(run(-1, "Search…"));
  ASSERT_TRUE(ws.command_palette().state());
  EXPECT_EQ(ws.command_palette().state()->mode, PaletteMode::Everything);
  ws.close_palette();
  EXPECT_TRUE(run(-1, "Restore…"));
  EXPECT_TRUE(run(-1, "Back Up Database…"));
  EXPECT_TRUE(run(-1, "Dump to SQL File…"));
  EXPECT_TRUE(run(row_of("orders"), "Back Up Table…"));
  EXPECT_TRUE(run(row_of("orders"), "Dump to SQL File…"));
  EXPECT_TRUE(run(row_of("orders"), "Export…"));
  // Views are no tables: no dump.
  EXPECT_FALSE(run(row_of("totals"), "Dump to SQL File…"));
  EXPECT_TRUE(run(row_of("totals"), "Export…"));
  // Restore finds no backup tab and creates the view on page 1. Both later backup entries reuse
  // that tab: they switch it to page 0 and then send the preset, with "-" where no table was
  // chosen. Export leaves no entry, as it goes through none of the replaced factories.
  EXPECT_EQ(calls, (std::vector<std::string>{"backup page 1", "page 0", "preset p1 shop -", "dump shop -", "page 0",
                                             "preset p1 shop orders", "dump shop orders"}));
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

TEST_F(Settings, JoinBuilderFromTheWorkspace) {
  Conn c = workspace_test::offline_conn("one");
  c.current_database = "";
  ws.add_conn(std::move(c));
  ws.activate_conn(0);
  settle();
  // No current database: only the notification.
  ws.run_cmd(PaletteCommand::JoinBuilder);
  settle();
  EXPECT_FALSE(ws.modal);
  auto* t = widgets::current_toast(&ws);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text(), "Pick a database first");
  // From the sidebar: the object first; a non-query tab active.
  ws.conns[0].current_database = "shop";
  ws.conns[0].objects = tavix_core::SchemaObjects{"shop", {}, {}, {}, {}, {}};
  ws.conns[0].objects->tables.resize(1);
  ws.conns[0].objects->tables[0].name = "orders";
  auto* other = new QWidget;
  // With a server tab active there is no query editor to insert into, so the builder's SQL has to
  // open a tab of its own.
  ws.add_tab(TabView{TabKind::Server, next_tab_id(), other});
  settle();
  bool found = false;
  for (auto& [label, action] : ws.object_tree()->menu_for(2))
    if (label == "Join with…") {
      action();
      found = true;
    }
  if (!found) {
    // The tree's row for "orders" may sit at another index.
    const auto& rows = ws.object_tree()->model()->tree().rows();
    for (std::size_t i = 0; i < rows.size() && !found; ++i)
      for (auto& [label, action] : ws.object_tree()->menu_for(static_cast<int>(i)))
        if (label == "Join with…") {
          action();
          found = true;
        }
  }
  ASSERT_TRUE(found);
  settle();
  ASSERT_TRUE(ws.modal);
  auto* view = qobject_cast<join_builder::JoinBuilderView*>(ws.modal->modal.view.data());
  ASSERT_TRUE(view);
  EXPECT_EQ(ws.modal->modal.width, 1120);
  auto builder = view->builder();
  // Hands the builder a ready catalog in place of one read from a server. The base table can be
  // checked only after this.
  builder->loaded(join_builder::test::shop());
  settle();
  EXPECT_EQ(builder->query.base, "orders");
  // Insert: the modal closes first; the SQL arrives afterwards in a new query tab.
  std::string sql = builder->built().sql;
  // The SQL is copied before finish, which closes the dialog, and the tab count below is taken at
  // the same point for comparison.
  ASSERT_FALSE(sql.empty());
  std::size_t tabs = ws.conns[0].tabs.size();
  builder->finish(false);
  EXPECT_FALSE(ws.modal);
  // Still the old count: the insertion is deferred to the event loop and shows only after
  // settle().
  EXPECT_EQ(ws.conns[0].tabs.size(), tabs);
  settle();
  ASSERT_EQ(ws.conns[0].tabs.size(), tabs + 1);
  auto* q = ws.conns[0].tabs.back().view.as<query::QueryTabView>();
  ASSERT_TRUE(q);
  // Strips all trailing semicolons, so "SELECT 1;;" becomes "SELECT 1"; the editor must then hold
  // the statement with exactly one semicolon and a newline.
  std::string body = sql.substr(0, sql.find_last_not_of(';') + 1);
  EXPECT_EQ(q->editor()->text_utf8(), body + ";\n");
  // The statement is only inserted; nothing has been run.
  EXPECT_TRUE(q->last_run().empty());
}

}  // namespace
}  // namespace tavix::app
