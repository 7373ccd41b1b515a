// The real diagram widget offscreen: gestures and keys through Qt's events,
// with the application's key map filter installed, checked on the model.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "erd/erd_view.hpp"
#include "erd/model/saved_writer.hpp"
#include "erd/search_list.hpp"
#include "erd_fixture.hpp"
#include "home_environment.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap_filter.hpp"

namespace {

using tavix::erd::Drag;
using tavix::erd::ErdTab;
using tavix::erd::ErdView;

// Lets the views in these tests write their saved layouts into a temporary home.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Builds a shown window with one diagram for each test and feeds it the shop catalog by hand. The
// helpers and members are public because the case tables use them through an Input reference,
// which C++ does not allow for protected members from a derived test class.
class Input : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The bindings and the filter serve the whole process. The flag keeps them from being added
    // twice when the suite is set up again, as with --gtest_repeat.
    static bool bound = false;
    if (!bound) {
      tavix::keys::bind();
      tavix::keys::keymap().add(tavix::keys::app_bindings());
      tavix::keys::install_keymap_filter();
      bound = true;
    }
  }

 public:
  Input() {
    window = std::make_unique<QWidget>();
    // Gives the window the workspace key context, so that key events looked up from the view
    // towards its parents can meet the application's bindings.
    tavix::keys::declare_context(window.get(), tavix::keys::kWorkspace);
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    tavix::erd::ErdViewInit init;
    init.profile_id = "input-test";
    init.schema = "shop";
    // Takes the place of a server load: the callback is kept, and the test decides when the
    // catalog arrives.
    init.load = [this](bool, std::function<void(tavix_core::Result<tavix::erd::CatalogPtr>)> done) {
      pending.push_back(std::move(done));
    };
    view = new ErdView(std::move(init), window.get());
    l->addWidget(view);
    // The view has asked for its catalog by now, so back() has a callback. The tables must be
    // there before the cards are indexed below.
    pending.back()(erd_test::shop());
    window->resize(1200, 800);
    window->show();
    // Keyboard focus works only in an active window, and many checks here ask for hasFocus().
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Lets the view finish its first events before its places, zoom and pan are overwritten.
    QTest::qWait(30);
    // Fixed places at zoom 1: users, orders, order_items on one row.
    ErdTab& t = tab();
    t.cards[0].x = 0, t.cards[0].y = 0;
    t.cards[1].x = 400, t.cards[1].y = 0;
    t.cards[2].x = 800, t.cards[2].y = 0;
    // The saved positions are set along with the cards, so both agree when the cards are later
    // restored from them.
    for (std::size_t i = 0; i < 3; ++i) t.saved.positions[t.model->tables[i].name] = {t.cards[i].x, t.cards[i].y};
    t.zoom = 1;
    // World (0, 0) now lies at canvas (50, 50), which leaves empty canvas to the left of and above
    // the first table.
    t.pan_x = t.pan_y = -50;
    // A running animation or a pending fit would move the view again after these fixed values.
    t.anim.reset();
    t.fit_pending = false;
  }
  // The view's closing write ends before the temporary home goes.
  ~Input() override {
    // The window goes first because closing the view queues its write; draining before that would
    // miss it.
    window.reset();
    tavix::erd::SavedWriter::shared().drain();
  }

  ErdTab& tab() { return view->tab(); }
  QWidget* canvas() { return view->canvas(); }
  /// The canvas-local point of a world point.
  QPoint at(float x, float y) {
    // Subtracts the pan and scales by the zoom: with the fixture's values at(10, 10) is (60, 60).
    // The result holds for the current pan and zoom, so a point worked out before a gesture is not
    // valid for the same world point after it.
    return QPoint(static_cast<int>(std::lround((x - tab().pan_x) * tab().zoom)),
                  static_cast<int>(std::lround((y - tab().pan_y) * tab().zoom)));
  }
  // Moves in two steps, halfway and then to the end, so the canvas sees movement before it reaches
  // the final point.
  void drag(Qt::MouseButton b, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(canvas(), b, mods, from);
    QTest::mouseMove(canvas(), (from + to) / 2);
    QTest::mouseMove(canvas(), to);
    QTest::mouseRelease(canvas(), b, mods, to);
  }
  void wheel(QPoint angle, Qt::KeyboardModifiers mods) {
    QPointF pos = at(300, 300);
    // The pixel delta is left empty, so the angle is the one thing that tells how far the wheel
    // turned. 120 is one notch of a common mouse wheel.
    QWheelEvent e(pos, canvas()->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas(), &e);
  }

  std::vector<std::function<void(tavix_core::Result<tavix::erd::CatalogPtr>)>> pending;
  std::unique_ptr<QWidget> window;
  // Owned by window as its Qt parent, and gone once window is reset.
  ErdView* view = nullptr;
};

TEST_F(Input, Gestures) {
  struct Case {
    const char* name;
    std::function<void(Input&)> act;
    std::function<void(Input&)> check;
  };
  // The cases run one after another on the same view; the loop below puts the state back before
  // each of them.
  const Case cases[] = {
      {"click selects", [](Input& t) { QTest::mouseClick(t.canvas(), Qt::LeftButton, {}, t.at(10, 10)); },
       [](Input& t) {
         EXPECT_EQ(t.tab().selection, std::vector<std::string>{"users"});
         EXPECT_TRUE(t.view->hasFocus());
       }},
      {"double click focuses", [](Input& t) { QTest::mouseDClick(t.canvas(), Qt::LeftButton, {}, t.at(410, 10)); },
       [](Input& t) { EXPECT_EQ(t.tab().focus, "orders"); }},
      {"shift-drag selects by rubber band",
       [](Input& t) { t.drag(Qt::LeftButton, t.at(-20, 200), t.at(500, 10), Qt::ShiftModifier); },
       [](Input& t) {
         // The band runs up and to the right, from x -20 to x 500. It reaches users at 0 and
         // orders at 400 but stops short of order_items at 800.
         EXPECT_EQ(t.tab().selection, (std::vector<std::string>{"users", "orders"}));
       }},
      {"middle drag pans over a table", [](Input& t) { t.drag(Qt::MiddleButton, t.at(10, 10), t.at(110, 10)); },
       [](Input& t) {
         // Dragging 100 to the right lowers the pan by 100, from -50 to -150. The press is on
         // users, which must not move.
         EXPECT_FLOAT_EQ(t.tab().pan_x, -150);
         EXPECT_EQ(t.tab().cards[0].x, 0);
       }},
      {"space-drag pans",
       [](Input& t) {
         // A click on empty canvas gives the view the focus, so that the space key reaches it.
         QTest::mouseClick(t.canvas(), Qt::LeftButton, {}, t.at(600, 600));
         QTest::keyPress(t.view, Qt::Key_Space);
         t.drag(Qt::LeftButton, t.at(10, 10), t.at(10, 60));
         EXPECT_TRUE(t.tab().space_down);
         QTest::keyRelease(t.view, Qt::Key_Space);
       },
       [](Input& t) {
         // The drag went 50 down, so pan_y goes from -50 to -100, and the table under the press
         // stays in place.
         EXPECT_FLOAT_EQ(t.tab().pan_y, -100);
         EXPECT_EQ(t.tab().cards[0].y, 0);
         EXPECT_FALSE(t.tab().space_down);
       }},
      {"a table drag moves it", [](Input& t) { t.drag(Qt::LeftButton, t.at(10, 10), t.at(40, 30)); },
       [](Input& t) {
         // The table moves by the drag's length, (40 - 10, 30 - 10), from (0, 0). At zoom 1 canvas
         // and world distances are equal.
         EXPECT_EQ(t.tab().saved.positions["users"], (std::pair<float, float>{30, 20}));
       }},
      {"ctrl-wheel zooms",
       [](Input& t) {
         t.wheel({0, 120}, Qt::ControlModifier);
       },
       [](Input& t) { EXPECT_NEAR(t.tab().zoom, std::exp(0.144f), 1e-5); }},
      {"wheel pans",
       [](Input& t) {
         t.wheel({0, -120}, {});
       },
       [](Input& t) { EXPECT_FLOAT_EQ(t.tab().pan_y, -50 + 24); }},
      {"pinch zooms",
       [](Input& t) {
         QPointF pos = t.at(300, 300);
         // The gesture's value is a relative change, so 0.25 takes zoom 1 to 1.25.
         QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pos, pos,
                               t.canvas()->mapToGlobal(pos), 0.25, QPointF());
         QApplication::sendEvent(t.canvas(), &e);
       },
       [](Input& t) { EXPECT_FLOAT_EQ(t.tab().zoom, 1.25f); }},
      {"keys on the canvas",
       [](Input& t) {
         // Moves the focus to the view first; the keys after it are canvas commands and not text.
         QTest::mouseClick(t.canvas(), Qt::LeftButton, {}, t.at(600, 600));
         QTest::keyClick(t.view, Qt::Key_Plus, Qt::ShiftModifier);
         QTest::keyClick(t.view, Qt::Key_2);
       },
       [](Input& t) {
         EXPECT_FLOAT_EQ(t.tab().zoom, 1.25f);
         EXPECT_EQ(t.tab().depth, 2u);
       }},
      {"cmd-f then typing stays in the search field",
       [](Input& t) {
         QTest::mouseClick(t.canvas(), Qt::LeftButton, {}, t.at(600, 600));
         QTest::keyClick(t.view, Qt::Key_F, Qt::ControlModifier);
         ASSERT_TRUE(t.view->search_field()->hasFocus());
         QTest::keyClicks(t.view->search_field(), "ord f");
       },
       [](Input& t) {
         EXPECT_EQ(t.view->search_field()->text(), "ord f");
         // No animation may have started: the typed space and f have to stay text and not act as
         // canvas keys.
         EXPECT_FALSE(t.tab().anim);
         EXPECT_EQ(t.tab().search_text, "ord f");
       }},
      {"escape in the filter field runs the chain and gives focus back",
       [](Input& t) {
         t.tab().selection = {"users"};
         t.view->filter_field()->setFocus();
         QTest::keyClicks(t.view->filter_field(), "l1");
         QTest::keyClick(t.view->filter_field(), Qt::Key_Escape);
       },
       [](Input& t) {
         EXPECT_TRUE(t.tab().selection.empty());
         // Escape clears the selection and hands back the focus, but the typed filter stays.
         EXPECT_EQ(t.tab().filter_text, "l1");
         EXPECT_EQ(t.tab().depth, 1u);
         EXPECT_TRUE(t.view->hasFocus());
       }},
      {"space up in the search field ends pan mode",
       [](Input& t) {
         // Stands for a space pressed on the canvas and released after the focus has moved to a
         // field. The release must still end pan mode, or later left drags would go on panning.
         t.tab().space_down = true;
         t.view->search_field()->setFocus();
         QTest::keyRelease(t.view->search_field(), Qt::Key_Space);
       },
       [](Input& t) { EXPECT_FALSE(t.tab().space_down); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Input& t = *this;
    t.tab().selection.clear();
    t.tab().focus.reset();
    t.tab().focus_positions.clear();
    t.tab().depth = 1;
    t.tab().zoom = 1;
    t.tab().pan_x = t.tab().pan_y = -50;
    t.tab().anim.reset();
    // The focus and its positions are cleared above and the saved places set here before
    // restore_main puts the cards back, so no case inherits a moved table or a focus layout. The
    // visible set is worked out last, once the search and filter texts are empty.
    t.tab().saved.positions = {{"users", {0, 0}}, {"orders", {400, 0}}, {"order_items", {800, 0}}};
    t.tab().restore_main();
    t.tab().search_text.clear();
    t.view->search_field()->clear();
    t.view->filter_field()->clear();
    t.tab().filter_text.clear();
    t.tab().update_visible();
    t.view->setFocus();
    c.act(t);
    c.check(t);
    // Holds after every case: no gesture may leave a drag open for the next one.
    EXPECT_EQ(t.tab().drag.kind, Drag::Kind::None);
  }
}

TEST_F(Input, ADragLeavingTheWidgetEndsOutsideIt) {
  QTest::mousePress(canvas(), Qt::LeftButton, {}, at(10, 10));
  // Left of the canvas and below it. Qt keeps sending moves to the widget that took the press, so
  // the drag must go on out here.
  QPoint outside(-30, canvas()->height() + 40);
  QTest::mouseMove(canvas(), at(20, 10));
  QTest::mouseMove(canvas(), outside);
  EXPECT_EQ(tab().drag.kind, Drag::Kind::Tables);
  // The pointer went from canvas x 60 to -30, which is 90 to the left at zoom 1. The limit of -70
  // leaves some slack.
  EXPECT_LT(tab().cards[0].x, -70);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, outside);
  EXPECT_EQ(tab().drag.kind, Drag::Kind::None);
  // Moving a table by hand marks the layout as manual.
  EXPECT_TRUE(tab().saved.manual);
  // A move without a button (released elsewhere) also ends a drag.
  QTest::mousePress(canvas(), Qt::LeftButton, {}, at(600, 600));
  // Built by hand so that it reports no held button although the press was never followed by a
  // release on this widget.
  QMouseEvent move(QEvent::MouseMove, QPointF(at(650, 600)), canvas()->mapToGlobal(QPointF(at(650, 600))), Qt::NoButton,
                   Qt::NoButton, {});
  QApplication::sendEvent(canvas(), &move);
  EXPECT_EQ(tab().drag.kind, Drag::Kind::None);
}

TEST_F(Input, SearchListRows) {
  view->search_field()->setFocus();
  QTest::keyClicks(view->search_field(), "ord");
  auto* list = view->search_list();
  ASSERT_TRUE(list->isVisible());
  // The text ord matches orders and order_items, in that order.
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->index(1, 0).data().toString(), "order_items");
  EXPECT_EQ(list->width(), 280);
  QRect row = list->visualRect(list->model()->index(1, 0));
  // Item views take mouse events on their viewport, and visualRect is in its coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(tab().selection, std::vector<std::string>{"order_items"});
  EXPECT_EQ(tab().drag.kind, Drag::Kind::None) << "the press never reaches the canvas";
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(view->search_field()->text().isEmpty());
  EXPECT_TRUE(view->hasFocus());
  // Enter chooses the highlighted hit.
  view->search_field()->setFocus();
  QTest::keyClicks(view->search_field(), "users");
  QTest::keyClick(view->search_field(), Qt::Key_Return);
  EXPECT_EQ(tab().selection, std::vector<std::string>{"users"});
}

TEST_F(Input, CursorFollowsTheModel) {
  QTest::mouseMove(canvas(), at(10, 10));
  // The shape is read from the canvas's parent because the view sets it there; a widget without a
  // cursor of its own shows its parent's.
  EXPECT_EQ(view->canvas()->parentWidget()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(canvas(), at(600, 600));
  EXPECT_EQ(view->canvas()->parentWidget()->cursor().shape(), Qt::ArrowCursor);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, at(600, 600));
  // A press on empty canvas changes the arrow to the open hand, before any movement.
  EXPECT_EQ(view->canvas()->parentWidget()->cursor().shape(), Qt::OpenHandCursor);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(600, 600));
}

}  // namespace

namespace {

TEST_F(Input, ContextMenuRowsAndSwatches) {
  QTest::mouseClick(canvas(), Qt::RightButton, {}, at(10, 10));
  // The click changes the model first; the menu widget is looked up after pending events have run.
  QApplication::processEvents();
  auto* menu = view->findChild<QWidget*>("erd-menu");
  ASSERT_TRUE(menu && menu->isVisible());
  // "Copy Name" is the last row.
  const auto& items = tab().menu->items;
  std::size_t copy = items.size() - 1;
  ASSERT_EQ(items[copy].label, "Copy Name");
  // Row widgets are named by their index in the model's items, which ties the widget found to the
  // label just checked.
  auto* row = menu->findChild<QWidget*>(QString("erd-mi-%1").arg(copy));
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton);
  // Gives the action and the closing of the menu time to run before the clipboard and both menu
  // states are checked.
  QTest::qWait(20);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "users");
  EXPECT_FALSE(tab().menu);
  EXPECT_FALSE(view->menu_view());

  // A swatch stores its colour in upper case.
  QTest::mouseClick(canvas(), Qt::RightButton, {}, at(10, 10));
  QApplication::processEvents();
  // The swatch row is searched for, so the test does not depend on its place in the menu.
  std::size_t colour = 0;
  for (std::size_t i = 0; i < tab().menu->items.size(); ++i)
    if (tab().menu->items[i].swatches) colour = i;
  auto* open = view->menu_view();
  ASSERT_TRUE(open);
  // The name joins the row and the swatch as row * 100 + swatch: swatch 2 in row 3 would be
  // erd-sw-302.
  auto* swatch = open->findChild<QWidget*>(QString("erd-sw-%1").arg(colour * 100 + 2));
  ASSERT_TRUE(swatch);
  QTest::mouseClick(swatch, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(tab().saved.colors["users"], "#EC4899");
  EXPECT_EQ(tab().drag.kind, Drag::Kind::None);
}

}  // namespace

namespace {

TEST_F(Input, InlineEditorKeepsFocusAndCommitsOnce) {
  tab().saved.notes = {{"", 200, 300, 200, "#EAB308"}};
  // The point lies 10 inside the note's corner at (200, 300), so the double click opens the note's
  // editor.
  QTest::mouseDClick(canvas(), Qt::LeftButton, {}, at(210, 310));
  QApplication::processEvents();
  auto* edit = view->inline_view();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->field()->hasFocus());
  QTest::keyClicks(edit->field(), "hello");
  // Forces a redraw in the middle of typing. If that rebuilt the field, the focus and the cursor
  // would be lost.
  canvas()->repaint();
  QApplication::processEvents();
  // ASSERT: a replaced field would leave `edit` dangling below.
  ASSERT_EQ(view->inline_view(), edit) << "redraws keep the same field";
  EXPECT_TRUE(edit->field()->hasFocus());
  QTest::keyClick(edit->field(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(tab().saved.notes[0].text, "hello");
  EXPECT_FALSE(tab().inline_edit);
  // Escape cancels: the note keeps its text.
  QTest::mouseDClick(canvas(), Qt::LeftButton, {}, at(210, 310));
  QApplication::processEvents();
  ASSERT_TRUE(view->inline_view());
  // The field is fetched again through the view because the first editor closed on Return and edit
  // no longer stands for the open one.
  QTest::keyClicks(view->inline_view()->field(), "X");
  QTest::keyClick(view->inline_view()->field(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(tab().saved.notes[0].text, "hello");
  // Closing the editor returns the focus to the view, so canvas keys work again at once.
  EXPECT_TRUE(view->hasFocus());
}

}  // namespace
