// Key presses through the keymap filter reach the right action in the right
// context; text inputs keep their editing keys and lose colliding shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <memory>
#include <string>
#include <vector>

#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/editor_keys.hpp"
#include "keys/keymap_filter.hpp"
#include "keys/qt_keys.hpp"

using tavix::keys::Action;
namespace keys = tavix::keys;

namespace {

// A window with the views' contexts nested as the application nests them:
// Workspace > QueryTab > DataGrid > GridValueEditor, plus an Overlay holding a
// grid and an export dialog, each with a text input.
class KeymapFilterTest : public ::testing::Test {
 public:
  // Fills the map from the defaults, the saved, AI and application bindings, builds the widget
  // tree, and attaches recording handlers. The tests then press keys and compare `log_`, so a
  // handler added here can change what several tests expect.
  void SetUp() override {
    keys::bind(map_);
    map_.add(keys::saved_bindings());
    map_.add(keys::ai_bindings());
    map_.add(keys::app_bindings());
    filter_ = std::make_unique<keys::KeymapFilter>(map_, dispatcher_);
    // A filter on the application object sees events before the widget they are meant for, which
    // is what lets it take a key away from a text input.
    qApp->installEventFilter(filter_.get());

    window_ = std::make_unique<QWidget>();
    keys::declare_context(window_.get(), keys::kWorkspace);
    auto* layout = new QVBoxLayout(window_.get());
    query_ = make(window_.get(), keys::kQueryTab);
    grid_ = make(query_, keys::kDataGrid);
    value_editor_ = new QPlainTextEdit(grid_);
    keys::declare_context(value_editor_, keys::kGridValueEditor);
    query_input_ = new QLineEdit(query_);
    editor_ = new QsciScintilla(query_);
    // Frees the editor's own commands from keys the key map needs; the editor tests below rely on
    // this call.
    keys::adapt_editor_keys(*editor_);
    overlay_ = make(window_.get(), keys::kOverlay);
    modal_grid_ = make(overlay_, keys::kDataGrid);
    export_ = make(overlay_, keys::kExportDialog);
    modal_input_ = new QLineEdit(overlay_);
    export_input_ = new QLineEdit(export_);
    layout->addWidget(query_);
    layout->addWidget(overlay_);
    // Plain widgets have no focus policy by default, and the tests press keys with these
    // containers focused.
    for (QWidget* w : {query_, grid_, overlay_, modal_grid_, export_}) w->setFocusPolicy(Qt::StrongFocus);
    // Handlers sit where the views put them.
    record(window_.get(), "Workspace",
           {Action::NewQuery, Action::CloseTab, Action::ZoomIn, Action::ZoomOut, Action::CommitEdits,
            Action::OpenPalette, Action::ShowConnections, Action::Minimize});
    // `CommitEdits` is recorded on the window as well as here, so the log shows which of the two
    // ran when the focus is inside the query tab.
    record(query_, "QueryTab",
           {Action::Find, Action::RunStatement, Action::RunAll, Action::ToggleComment, Action::CommitEdits,
            Action::SaveQuery, Action::ToggleLibrary, Action::ToggleAi});
    std::vector<Action> grid_actions = {Action::GridUp,     Action::GridCopy,   Action::GridCopyValue, Action::GridEdit,
                                        Action::GridEscape, Action::ValueApply, Action::ValueCancel};
    record(grid_, "DataGrid", grid_actions);
    // Both grids log as `DataGrid`, so an entry alone does not tell which of them handled the key.
    record(modal_grid_, "DataGrid", grid_actions);
    record(overlay_, "Overlay", {Action::MenuConfirm, Action::MenuCancel});
    record(export_, "ExportDialog", {Action::ExportConfirm});
    // `Quit` and `Hide` have no handler on any widget of the fixture, so they can only end up at
    // the dispatcher's application handlers.
    for (Action a : {Action::Quit, Action::Hide})
      dispatcher_.on_app_action(a, [this, a] { log_.push_back("app:" + std::string(keys::action_name(a))); });
    window_->resize(600, 600);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void TearDown() override {
    // The window goes while the filter is still installed, then the filter is taken off the
    // application before the fixture's members are destroyed.
    window_.reset();
    qApp->removeEventFilter(filter_.get());
  }

  // Gives the new widget a layout of its own so that later children can be stacked in it, and adds
  // it to the parent's layout if there is one.
  QWidget* make(QWidget* parent, std::string_view context) {
    auto* w = new QWidget(parent);
    new QVBoxLayout(w);
    if (parent->layout()) parent->layout()->addWidget(w);
    keys::declare_context(w, context);
    return w;
  }

  // Handlers on `w` record "who:action" and stop the action.
  void record(QWidget* w, const std::string& who, const std::vector<Action>& actions) {
    // `who` and `a` are captured by value because the handlers run long after this call has
    // returned.
    for (Action a : actions)
      keys::on_action(w, a, [this, who, a] { log_.push_back(who + ":" + std::string(keys::action_name(a))); });
  }

  // The assertion leaves only this helper, not the calling test: if the focus cannot be set, the
  // key is not sent and the test goes on to compare its log.
  void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);
    QTest::keyClick(focus, key, mods);
  }

  // The map and the dispatcher are declared before the filter built from them, so they are
  // destroyed after it.
  keys::Keymap map_;
  keys::Dispatcher dispatcher_;
  std::unique_ptr<keys::KeymapFilter> filter_;
  std::unique_ptr<QWidget> window_;
  // These widgets belong to `window_` through their parents, and the raw pointers dangle once
  // `TearDown` has reset it.
  QWidget *query_, *grid_, *overlay_, *modal_grid_, *export_;
  QPlainTextEdit* value_editor_;
  QLineEdit *query_input_, *modal_input_, *export_input_;
  QsciScintilla* editor_;
  // One entry per handler run, in order, such as `QueryTab:tavix::RunAll`.
  std::vector<std::string> log_;
};

// What the key map writes as `cmd` is matched by Qt's `ControlModifier`: `Ctrl` with `Key_T`
// reaches the `cmd-t` binding.
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;

}  // namespace

TEST_F(KeymapFilterTest, KeysReachTheDeepestHandler) {
  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* expected;
  };
  // The handler is found from the focused widget, not from the binding's context. `cmd-s` is bound
  // in `Workspace`, yet with the focus in the query tab the tab's own `CommitEdits` handler runs
  // and the window's does not.
  const Case cases[] = {
      {"new tab from a query tab", query_, Qt::Key_T, Ctrl, "Workspace:tavix::NewQuery"},
      {"save edits in a query tab", query_, Qt::Key_S, Ctrl, "QueryTab:tavix::CommitEdits"},
      {"run statement", query_, Qt::Key_Return, Ctrl, "QueryTab:tavix::RunStatement"},
      {"zoom in typed with shift", query_, Qt::Key_Plus, Ctrl | Shift, "Workspace:tavix::ZoomIn"},
      {"grid copy", grid_, Qt::Key_C, Ctrl, "DataGrid:tavix::GridCopy"},
      {"grid copies the value on alt-cmd-c", grid_, Qt::Key_C, Ctrl | Alt, "DataGrid:tavix::GridCopyValue"},
      {"connections elsewhere", query_, Qt::Key_C, Ctrl | Alt, "Workspace:tavix_menu::ShowConnections"},
      {"grid edit on enter", grid_, Qt::Key_Return, Qt::NoModifier, "DataGrid:tavix::GridEdit"},
      {"quit from a modal grid", modal_grid_, Qt::Key_Q, Ctrl, "app:tavix_menu::Quit"},
      {"hide from the editor", editor_, Qt::Key_H, Ctrl, "app:tavix_menu::Hide"},
      {"palette from a line edit", query_input_, Qt::Key_K, Ctrl, "Workspace:tavix::OpenPalette"},
      {"export on enter", export_, Qt::Key_Return, Qt::NoModifier, "ExportDialog:tavix::ExportConfirm"},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the comparison with a one-entry vector also proves that no second
    // handler ran.
    log_.clear();
    press(c.focus, c.key, c.mods);
    EXPECT_EQ(log_, std::vector<std::string>{c.expected}) << c.name;
  }
}

TEST_F(KeymapFilterTest, PropagationTriesTheNextBinding) {
  // With this handler registered, the recorder that `SetUp` put on the same widget adds no entry.
  // Escape here resolves to `GridEscape` and then `MenuCancel`; since the first result propagates,
  // the overlay gets its turn.
  keys::on_action_flow(modal_grid_, Action::GridEscape, [this] {
    log_.push_back("DataGrid:propagate");
    return keys::Flow::Propagate;
  });
  press(modal_grid_, Qt::Key_Escape);
  EXPECT_EQ(log_, (std::vector<std::string>{"DataGrid:propagate", "Overlay:tavix::MenuCancel"}));
}

TEST(Dispatcher, BubblesToTheRootThenTheApplication) {
  std::vector<std::string> log;
  QWidget root;
  auto* middle = new QWidget(&root);
  auto* leaf = new QWidget(middle);
  keys::Dispatcher d;
  keys::on_action(&root, Action::Refresh, [&] { log.push_back("root:Refresh"); });
  keys::on_action_flow(middle, Action::Refresh, [&] {
    log.push_back("middle:Refresh");
    return keys::Flow::Propagate;
  });
  d.on_app_action(Action::Hide, [&] { log.push_back("app:Hide"); });
  d.on_app_action(Action::Refresh, [&] { log.push_back("app:Refresh"); });
  // The leaf has no handler, the middle one logs and propagates, and the root stops the action, so
  // `app:Refresh` does not appear in the log.
  EXPECT_TRUE(d.dispatch(Action::Refresh, leaf));
  EXPECT_TRUE(d.dispatch(Action::Hide, leaf));
  // Without a focused widget there is nothing to bubble through, and the application handler still
  // runs. An action that nobody handles, like `ShowAll`, returns false.
  EXPECT_TRUE(d.dispatch(Action::Hide, nullptr));
  EXPECT_FALSE(d.dispatch(Action::ShowAll, leaf));
  EXPECT_EQ(log, (std::vector<std::string>{"middle:Refresh", "root:Refresh", "app:Hide", "app:Hide"}));

  // A handler may delete the widgets it was dispatched through.
  keys::on_action(leaf, Action::CloseTab, [&] { delete middle; });
  // `leaf` is a child of `middle`, so both are gone while the leaf's handler is still running. The
  // dispatcher must not touch either widget afterwards, yet still report the action as handled.
  EXPECT_TRUE(d.dispatch(Action::CloseTab, leaf));
}

TEST_F(KeymapFilterTest, QtShortcutsDoNotRunForMappedKeys) {
  int fired = 0;
  auto* shortcut = new QAction(window_.get());
  shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  // A window shortcut is live wherever the focus is in that window, so only the filter can keep it
  // from firing. Qt offers a key to shortcuts before the normal key press, so the filter has to
  // claim it early.
  shortcut->setShortcutContext(Qt::WindowShortcut);
  window_->addAction(shortcut);
  QObject::connect(shortcut, &QAction::triggered, [&] { ++fired; });
  press(query_, Qt::Key_T, Ctrl);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(log_, std::vector<std::string>{"Workspace:tavix::NewQuery"});
}

TEST_F(KeymapFilterTest, TextInputsKeepTheirEditingKeys) {
  query_input_->setText("hello world");
  press(query_input_, Qt::Key_A, Ctrl);
  // The whole text is selected by the input's own command. The log stays empty through this and
  // the two plain keys after it.
  EXPECT_EQ(query_input_->selectedText(), "hello world");
  press(query_input_, Qt::Key_Left);
  press(query_input_, Qt::Key_Backspace);
  EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);

  // Enter in a single-line input confirms the modal; in a multi-line editor it is a new line.
  press(modal_input_, Qt::Key_Return);
  EXPECT_EQ(log_, std::vector<std::string>{"Overlay:tavix::MenuConfirm"});
  log_.clear();
  // Enter resolves to `ExportConfirm` first and `MenuConfirm` second, because the dialog is nested
  // in the overlay. The first handler stops, so the log has one entry.
  press(export_input_, Qt::Key_Return);
  EXPECT_EQ(log_, std::vector<std::string>{"ExportDialog:tavix::ExportConfirm"});
  log_.clear();
  value_editor_->setPlainText("a");
  // `setPlainText` leaves the cursor at the start; without this move the new line would come
  // before the `a`.
  value_editor_->moveCursor(QTextCursor::End);
  press(value_editor_, Qt::Key_Return);
  EXPECT_EQ(value_editor_->toPlainText(), "a\n");
  // `cmd-enter` inside the value editor also matches `RunStatement` of the query tab around it,
  // but `ValueApply` is deeper and stops there.
  press(value_editor_, Qt::Key_Return, Ctrl);
  press(value_editor_, Qt::Key_Escape);
  EXPECT_EQ(log_, (std::vector<std::string>{"DataGrid:tavix::ValueApply", "DataGrid:tavix::ValueCancel"}));
}

TEST_F(KeymapFilterTest, ListsAndPopupsKeepTheirKeys) {
  // The fixture has no `MenuUp` or `MenuDown` handler on the overlay. Without them an arrow key
  // taken from the list would leave no trace, and the empty log would prove nothing.
  record(overlay_, "Overlay", {Action::MenuUp, Action::MenuDown, Action::MenuConfirm, Action::MenuCancel});
  auto* list = new QListWidget(overlay_);
  list->addItems({"a", "b", "c"});
  list->setCurrentRow(0);
  overlay_->layout()->addWidget(list);
  list->show();
  press(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
  // Unlike the arrows, Enter is not kept by the list: it goes to the key map and confirms the
  // modal.
  press(list, Qt::Key_Return);
  EXPECT_EQ(log_, std::vector<std::string>{"Overlay:tavix::MenuConfirm"});
  log_.clear();

  // An open menu over a modal takes escape and the arrows itself.
  QMenu menu(overlay_);
  menu.addAction("one");
  menu.addAction("two");
  menu.popup(overlay_->mapToGlobal(QPoint(0, 0)));
  // The key presses below need the menu to be the active popup, so the test waits for that state
  // first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }));
  QTest::keyClick(&menu, Qt::Key_Down);
  EXPECT_NE(menu.activeAction(), nullptr);
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST_F(KeymapFilterTest, ShortcutsOfTextInputsThatCollideAreCleared) {
  // A query tab whose views handle nothing: the inputs still must not run
  // their own commands on keys that the key map binds there.
  QWidget window;
  keys::declare_context(&window, keys::kWorkspace);
  auto* layout = new QVBoxLayout(&window);
  auto* tab = make(&window, keys::kQueryTab);
  layout->addWidget(tab);
  auto* input = new QLineEdit(tab);
  auto* editor = new QsciScintilla(tab);
  keys::adapt_editor_keys(*editor);
  tab->layout()->addWidget(input);
  tab->layout()->addWidget(editor);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  input->setFocus();
  QTest::keyClicks(input, "abc");
  press(input, Qt::Key_C, Ctrl | Alt);  // Ctrl+Alt types the letter (AltGr) in a QLineEdit
  EXPECT_EQ(input->text(), "abc");
  press(input, Qt::Key_Z, Ctrl);  // kept: the input's own undo still works
  // How many letters one undo step removes is up to the widget, so the test asks only that some of
  // the three are gone.
  EXPECT_LT(input->text().size(), 3);

  editor->setText("one\ntwo");
  // The cursor stands at the start of `two`, so a transpose would swap the lines, and the new line
  // typed later has to land between them.
  editor->setCursorPosition(1, 0);
  press(editor, Qt::Key_T, Ctrl);      // QScintilla: transpose lines
  press(editor, Qt::Key_Minus, Ctrl);  // QScintilla: zoom out
  press(editor, Qt::Key_Return);       // kept: a new line
  EXPECT_EQ(editor->text(), "one\n\ntwo");
  // Zoom is 0 unless the editor ran its own zoom command on `cmd--`.
  EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0);

  // Redo moves to shift-cmd-z, since cmd-y belongs to the query tab.
  editor->setText("");
  // The steps are: type `x`, undo to empty, `cmd-y` changes nothing, `shift-cmd-z` brings `x`
  // back. The middle step would already show `x` if the editor still redid on `cmd-y`.
  press(editor, Qt::Key_X);
  press(editor, Qt::Key_Z, Ctrl);
  EXPECT_EQ(editor->text(), "");
  press(editor, Qt::Key_Y, Ctrl);
  EXPECT_EQ(editor->text(), "");
  press(editor, Qt::Key_Z, Ctrl | Shift);
  EXPECT_EQ(editor->text(), "x");
  EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST_F(KeymapFilterTest, EveryCollidingEditorCommandGoesToTheKeymap) {
  // The audit: each QScintilla command key with Ctrl or Meta that the key map
  // binds in a query tab reaches the key map, never the editor.
  std::vector<std::string> colliding;
  // The editor stays in place in the widget tree, so its context path can be taken once for all
  // commands.
  std::vector<std::string> path = keys::context_path(editor_);
  for (QsciCommand* command : editor_->standardCommands()->commands()) {
    // A command can have two keys, and 0 means that the slot is empty.
    for (int key : {command->key(), command->alternateKey()}) {
      if (key == 0) continue;
      QKeyCombination combo = QKeyCombination::fromCombined(key);
      // This event is used only to translate the key into the map's form; `press` below sends the
      // real one.
      QKeyEvent event(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
      auto stroke = keys::keystroke_of(event);
      if (!stroke || !(stroke->cmd || stroke->ctrl)) continue;
      // Keys that a multi-line input keeps for editing are left out, as are those for which the
      // map has no binding on this path. What remains would run two commands if the filter did not
      // step in.
      if (keys::input_keeps(keys::InputKind::MultiLine, *stroke)) continue;
      if (map_.resolve(*stroke, path).empty()) continue;
      colliding.push_back(stroke->text());
      log_.clear();
      press(editor_, combo.key(), combo.keyboardModifiers());
      // Exactly one entry means that one recorded handler ran, so an action newly bound to such a
      // key also needs a recorder in `SetUp`.
      EXPECT_EQ(log_.size(), 1u) << stroke->text() << " (" << command->description().toStdString() << ")";
    }
  }
  // The list follows the order of the editor's command set. Binding another of its keys makes this
  // fail until the new stroke is listed, which keeps each collision a conscious choice.
  EXPECT_EQ(colliding, (std::vector<std::string>{"cmd-/", "shift-cmd-/", "cmd-t", "cmd-y", "cmd-+", "cmd--"}));
}
