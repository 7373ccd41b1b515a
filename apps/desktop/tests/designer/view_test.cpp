// The designer view offscreen, with stand-ins for its load and apply tasks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "designer/registry.hpp"
#include "fixtures.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;

/// A designer whose load and apply wait for the test to hand in outcomes.
struct Harness {
  // Holds the callback from the latest load call, and a test ends the load by calling it with an
  // outcome. There is one slot, so a second view that loads through the same harness would replace
  // the first view's callback.
  std::function<void(LoadOutcome)> finish_load;
  // Apply requests are appended here and nothing is executed, so an empty list shows that the view
  // sent no run.
  std::vector<ApplyRun> runs;
  std::function<void(tavix_core::Result<ApplyOutcome>)> finish_apply;

  // Both lambdas capture `this`, so the harness has to outlive the views built from its init.
  // Declared before the view in a test, it is destroyed after it.
  DesignerInit init(tavix_core::config::ConnectionConfig profile = {}) {
    DesignerInit i;
    i.profile = std::move(profile);
    i.version = kMariaDb;
    i.database = "shop";
    i.table = "users";
    i.load = [this](std::function<void(LoadOutcome)> done) { finish_load = std::move(done); };
    i.apply = [this](ApplyRun run, std::function<void(tavix_core::Result<ApplyOutcome>)> done) {
      runs.push_back(std::move(run));
      finish_apply = std::move(done);
    };
    return i;
  }
};

// Looks a widget up by object name and type. The result is null when no child has the name, and
// also when the child that has it is not a W.
template <class W = QWidget>
W* find(QWidget* root, const QString& id) {
  return root->findChild<W*>(id);
}

TEST(DesignerView, OneDesignerPerHostDroppedWithIt) {
  Harness h;
  auto* host = new QWidget;
  auto* first = embedded(host, 9001, h.init());
  auto* again = embedded(host, 9001, h.init());
  EXPECT_EQ(first, again);
  EXPECT_EQ(registered(9001), first);
  // The callback is kept by the test and not by the widget, so it can still be called once the
  // host and its designer are gone.
  auto late = h.finish_load;
  ASSERT_TRUE(late);
  delete host;
  EXPECT_EQ(registered(9001), nullptr);
  late(loaded(users()));  // dropped without effect
}

TEST(DesignerView, ScreensFollowTheLoad) {
  Harness h;
  DesignerView view(h.init());
  view.resize(900, 600);
  // isVisibleTo() tells whether the widget would show if the view were shown, so this works on a
  // view that never calls show().
  EXPECT_EQ(find(&view, "d-loading")->isVisibleTo(&view), true);
  h.finish_load(tavix_core::Error::server("Access denied"));
  auto* text = find<QLabel>(&view, "d-load-error-text");
  EXPECT_EQ(text->text(), "Couldn't load the structure: Access denied");
  // A QLabel guesses the text format by default. Plain text keeps markup characters in a server
  // message from being rendered.
  EXPECT_EQ(text->textFormat(), Qt::PlainText);

  Harness ok;
  DesignerView loaded_view(ok.init());
  ok.finish_load(loaded(users()));
  EXPECT_TRUE(find(&loaded_view, "designer")->isVisibleTo(&loaded_view));
  EXPECT_EQ(find<QAbstractButton>(&loaded_view, "d-cols")->text(), "Columns 3");
  EXPECT_EQ(find<QAbstractButton>(&loaded_view, "d-fks")->text(), "Foreign Keys 1");
  EXPECT_FALSE(find(&loaded_view, "tbl-name")) << "no name input for an existing table";
  EXPECT_EQ(loaded_view.sql_editor()->text_utf8(), "-- No changes");
}

TEST(DesignerView, TypedKeysEditTheDraftAndSetTextDoesNot) {
  Harness h;
  DesignerView view(h.init());
  view.resize(1100, 600);
  view.show();
  view.activateWindow();
  // Qt gives keyboard focus within the active window, so the hasFocus() check below depends on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  // No design in the load means a new table, whose draft starts out named "new_table".
  h.finish_load(loaded(std::nullopt));
  auto* name = view.existing_input(Key{KeyKind::TableName});
  ASSERT_TRUE(name);
  EXPECT_EQ(find(&view, "tbl-name")->findChild<QLineEdit*>(), name);
  // QLineEdit emits textEdited for typed keys but not for setText(), so programmatic text can
  // differ from the draft, as it does here.
  name->setText("set_by_program");
  EXPECT_EQ(view.model().draft.name, "new_table");
  name->setFocus();
  // With the whole text selected the first key replaces "set_by_program". Without this the typed
  // letters would be added to it.
  name->selectAll();
  QTest::keyClicks(name, "orders");
  EXPECT_EQ(view.model().draft.name, "orders");
  EXPECT_NE(view.sql_editor()->text_utf8().find("`orders`"), std::string::npos);

  // Focus and caret survive the refreshes of each key.
  name->setCursorPosition(2);
  // With the caret at 2, "orders" becomes "or" + "XY" + "ders" and the caret moves to 4. A refresh
  // that called setText() would throw the caret to the end, at 8.
  QTest::keyClicks(name, "XY");
  EXPECT_EQ(view.model().draft.name, "orXYders");
  EXPECT_EQ(name->cursorPosition(), 4);
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(view.existing_input(Key{KeyKind::TableName}), name) << "never recreated while typing";

  // A column's input is made once, from the draft, and kept.
  const auto id = view.model().draft.columns[0].id;
  auto* col = view.input(Key{KeyKind::ColumnName, id}, "name");
  EXPECT_EQ(col->text().toStdString(), view.model().draft.columns[0].name);
  // The key alone decides which input comes back. The placeholder counts when the input is
  // created, so "other" is ignored and "name" stays.
  EXPECT_EQ(view.input(Key{KeyKind::ColumnName, id}, "other"), col);
  EXPECT_EQ(col->placeholderText(), "name");
}

TEST(DesignerView, ApplyTooltipAndReadOnlyBadge) {
  tavix_core::config::ConnectionConfig ro;
  ro.read_only = true;
  Harness h;
  DesignerView view(h.init(ro));
  h.finish_load(loaded(users()));
  // Edits made straight on the draft bypass the inputs. refresh() then brings the model's derived
  // state up to date and sync() carries it to the widgets, so the two calls must follow the edits
  // in this order.
  view.model().draft.columns[1].comment = "x";
  view.model().draft.name.clear();
  view.model().refresh();
  view.sync();
  // The draft has a pending comment change and an empty name as well, yet the tooltip gives the
  // read-only connection as the reason.
  EXPECT_EQ(find(&view, "d-apply")->toolTip(), "Read-only connection: changes can't be applied");
  EXPECT_TRUE(find(&view, "d-read-only")->isVisibleTo(&view));
  // The click is still answered, with a status text that explains the refusal, but no run reaches
  // the harness.
  QTest::mouseClick(find(&view, "d-apply"), Qt::LeftButton);
  EXPECT_TRUE(h.runs.empty());
  EXPECT_EQ(find<QLabel>(&view, "d-status-text")->text(),
            "This connection is read-only: structure changes can't be applied.");
}

TEST(DesignerView, ConfirmThenRunThenStatus) {
  tavix_core::config::ConnectionConfig safe;
  safe.safe_mode = true;
  Harness h;
  DesignerView view(h.init(safe));
  view.resize(1000, 700);
  view.show();
  h.finish_load(loaded(users()));
  view.model().draft.remove_column(view.model().draft.columns[1].id);
  view.model().refresh();
  view.sync();
  QTest::mouseClick(find(&view, "d-apply"), Qt::LeftButton);
  // With safe_mode on, the first click stops at the question. The run starts from the dialog's own
  // button.
  ASSERT_EQ(view.model().apply.kind, ApplyState::Kind::Confirm);
  auto* dialog = find(&view, "d-confirm");
  // isVisible() needs shown ancestors too, which is why this test shows the view before loading.
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(find<QLabel>(dialog, "d-confirm-title")->text(), "Apply structure changes?");
  EXPECT_FALSE(find(dialog, "d-confirm-production"));
  EXPECT_TRUE(h.runs.empty());
  QTest::mouseClick(find(dialog, "d-run"), Qt::LeftButton);
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_EQ(find<QLabel>(&view, "d-status-text")->text(), "Applying\u2026");
  // Dismissed while running, then a second click: no second run.
  QTest::mouseClick(find(&view, "d-status-x"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(find(&view, "d-status")->isVisible());
  // finish_apply has not been called yet, so the first run is still open. Hiding its status must
  // not make the view forget it, or the same statements would be sent twice.
  QTest::mouseClick(find(&view, "d-apply"), Qt::LeftButton);
  EXPECT_EQ(h.runs.size(), 1u);

  // The outcome is put together by hand: the count of 1 gives "Applied 1 statement", and the
  // reload, which hands the current draft back as the new structure, gives "structure reloaded".
  ApplyOutcome done;
  done.run = {1, std::nullopt};
  done.count = 1;
  tavix_core::ddl::Loaded reload;
  reload.design = view.model().draft;
  reload.console = fake_console();
  done.reload = std::move(reload);
  std::optional<DesignerEvent> event;
  // Connected before finish_apply is called, because the event is expected during that call and a
  // later connection would miss it.
  QObject::connect(&view, &DesignerView::designer_event, [&](const DesignerEvent& e) { event = e; });
  h.finish_apply(std::move(done));
  // The two escaped bytes are the UTF-8 form of the middle dot, which QString decodes when it is
  // compared with a char literal.
  EXPECT_EQ(find<QLabel>(&view, "d-status-text")->text(), "Applied 1 statement \xC2\xB7 structure reloaded");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->table, "users");
}

TEST(DesignerView, IssueRowsJumpAndCopyReadsBack) {
  Harness h;
  DesignerView view(h.init());
  view.resize(1000, 700);
  view.show();
  h.finish_load(loaded(users()));
  auto& d = view.model();
  d.draft.columns[1].name.clear();
  d.refresh();
  // Starts in another section, so that landing in Columns can come from nothing but the click on
  // the row.
  d.section = Section::Options;
  view.sync();
  auto* row = find(&view, widgets::element_id("d-iss", 0));
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(d.section, Section::Columns);
  // The selection holds the column's id and not its position.
  EXPECT_EQ(d.selected_column, d.draft.columns[1].id);

  QTest::mouseClick(find(&view, "d-copy"), Qt::LeftButton);
  std::string want;
  // Two statements A and B give "A;\n\nB;". The separator is left out while the text is still
  // empty, so the copy has no leading blank lines.
  for (const auto& s : d.statements) want += (want.empty() ? "" : "\n\n") + s + ";";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), want);
  // Read-only bars typing, not calls from the program, so the test can plant a text that the next
  // sync() has to replace.
  view.sql_editor()->set_text_utf8("typed over");
  d.draft.options.comment = "c";
  d.refresh();
  view.sync();
  EXPECT_NE(view.sql_editor()->text_utf8(), "typed over") << "the preview is refilled";
  EXPECT_TRUE(view.sql_editor()->isReadOnly());
}

TEST(DesignerControls, PickLabelsChecksAndGuard) {
  // Stands for the designer as the owner of the choices. It sits in a unique_ptr so that the test
  // can destroy it while a menu is open.
  auto owner = std::make_unique<QObject>();
  std::vector<std::string> chosen;
  Pick pick(
      "d-cs-7", "", {"", "utf8mb4", "UTF8MB4"}, "utf8mb4", owner.get(),
      [&](const std::string& v) { chosen.push_back(v); }, 120);
  // The button shows the second argument, and an empty value reads "default". The check mark in
  // the menu follows the fourth argument, "utf8mb4", independently of it.
  EXPECT_EQ(pick.text(), "default");
  auto* menu = pick.open_menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->objectName(), "dropdown-menu:d-cs-7");
  const auto& rows = menu->list()->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "default");
  EXPECT_EQ(rows[0].icon, "");
  EXPECT_EQ(rows[1].icon, "check");
  EXPECT_EQ(rows[2].icon, "") << "letter case matters for the check mark";
  // Item views take mouse events on their viewport, and row_rect() is used in its coordinates.
  // Choosing row 0 hands over the value "", not its label "default".
  QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->list()->row_rect(0).center());
  EXPECT_EQ(chosen, (std::vector<std::string>{""}));

  // The menu is opened while the owner still lives and clicked after it is gone, so the owner has
  // to be checked at the moment of choice.
  auto* late = pick.open_menu();
  owner.reset();
  QTest::mouseClick(late->list()->viewport(), Qt::LeftButton, {}, late->list()->row_rect(1).center());
  EXPECT_EQ(chosen.size(), 1u) << "a released designer takes no choice";

  Pick none(
      "p", "InnoDB", {"InnoDB"}, "MyISAM", nullptr, [](const std::string&) {}, 100);
  // "MyISAM" is not among the options, so no row is checked, and the shown text still comes from
  // the second argument.
  EXPECT_EQ(none.text(), "InnoDB");
  EXPECT_EQ(none.open_menu()->list()->rows()[0].icon, "");
}

TEST(DesignerControls, RingFramesTheChildWithItsIssue) {
  using tavix_core::ddl::Severity;
  QWidget window;
  auto* child = new QLineEdit;
  child->setFixedSize(120, 30);
  tavix_core::ddl::Issue error{"Name is required", {}, Severity::Error, {}};
  auto* ring = new Ring("tbl-name", child, &error, &window);
  window.resize(200, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(ring->toolTip(), "Name is required");
  const QColor danger = widgets::Paint(theme::PaletteEntry::Danger).resolve(widgets::palette_now());
  const QImage shot = ring->grab().toImage();
  // Samples the middle of the top edge, where the frame runs straight. The limit is on the sum of
  // the three channel differences: 29 in each gives 87 and passes, 30 in each gives 90 and fails.
  const QColor edge = shot.pixelColor(shot.width() / 2, 0);
  EXPECT_LT(std::abs(edge.red() - danger.red()) + std::abs(edge.green() - danger.green()) +
                std::abs(edge.blue() - danger.blue()),
            90)
      << "the frame is painted over the input";

  tavix_core::ddl::Issue warning{"Long", {}, Severity::Warning, {}};
  ring->set_issue(&warning);
  EXPECT_EQ(*ring->frame_color(), widgets::Paint(theme::PaletteEntry::Warning).resolve(widgets::palette_now()));
  // A null issue takes away both the frame colour and the tooltip, so no message outlasts its
  // problem.
  ring->set_issue(nullptr);
  EXPECT_FALSE(ring->frame_color());
  EXPECT_TRUE(ring->toolTip().isEmpty());
}

TEST(DesignerControls, CheckClicksOnlyWhenEnabled) {
  // The first flag is the checked state and the second enables the box. The click is dropped here
  // and counted once after set_state(false, true).
  Check box("d-null-3", true, false);
  int clicks = 0;
  QObject::connect(&box, &Check::clicked, [&] { ++clicks; });
  box.show();
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  box.set_state(false, true);
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(box.size(), QSize(16, 16));
}

TEST(DesignerControls, DragPayloadReadsBack) {
  // mime() hands over ownership, and the unique_ptr frees the data.
  std::unique_ptr<QMimeData> data(DragCol{42}.mime());
  EXPECT_EQ(DragCol::from(data.get())->id, 42u);
  QMimeData other;
  other.setText("42");
  // Plain text that happens to read "42" is not taken for a column, so text dragged in from
  // elsewhere can't move one.
  EXPECT_FALSE(DragCol::from(&other));
  DragPreview preview("email");
  // The picture is measured in device pixels: 26 logical pixels are 52 at a ratio of 2.
  EXPECT_EQ(preview.picture().height(), 26 * static_cast<int>(preview.devicePixelRatioF()));
  EXPECT_EQ(hdr("Name", 170)->text(), "NAME");
  // A header without a fixed width still keeps at least 80 pixels.
  EXPECT_EQ(hdr("Comment", std::nullopt)->minimumWidth(), 80);
}

}  // namespace
}  // namespace tavix::designer
