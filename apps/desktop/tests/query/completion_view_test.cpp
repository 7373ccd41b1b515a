// Completion in the query tab's editor, offscreen with a real QScintilla:
// which typed characters open the popup, its keys, and what accepting does.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QTest>

#include "query/completion_popup.hpp"
#include "query/editor_completion.hpp"
#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/session/session.hpp"
#include "widgets/popup_list.hpp"

namespace tavix::query {
namespace {

using Sci = QsciScintillaBase;

// Handling one event can post another, so a single pass may leave work behind. The passes take
// only what is pending and do not wait for timers that are due later.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// No server is needed: the pools pointer is null and the catalog is put straight into the
// session's cache. The names are chosen for the cases below: users and user_roles share a prefix,
// and logs_2024 can be matched up to a digit.
std::shared_ptr<tavix_core::Session> shop_session() {
  tavix_core::config::ConnectionConfig config;
  config.driver = tavix_core::Driver::Mysql;
  auto session =
      tavix_core::Session::create(config, "test", std::shared_ptr<tavix_core::driver::postgres::Pools>(), nullptr);
  auto cat = std::make_shared<tavix_core::Catalog>();
  cat->database = "shop";
  for (std::string t : {"users", "user_roles", "orders", "logs_2024"}) {
    tavix_core::ColumnInfo id;
    id.name = "id";
    cat->table_columns[t] = {id};
    cat->tables.push_back(t);
  }
  // The key has to equal the database that the tab is opened with, or completion would find no
  // cached tables.
  session->cache_catalog("shop", cat);
  return session;
}

class CompletionView : public testing::Test {
 protected:
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }
  // The window is shown and activated before the editor asks for the focus, because a widget has
  // the keyboard focus only in an active window. The settle() at the end lets these events through
  // before a test types its first key.
  CompletionView() {
    QueryTabInit init;
    init.title = "Query 1";
    init.session = shop_session();
    init.database = "shop";
    init.databases = {"shop", "archive"};
    tab = std::make_unique<QueryTabView>(std::move(init));
    tab->resize(900, 700);
    tab->show();
    tab->activateWindow();
    tab->editor()->setFocus();
    settle();
  }
  void type(const char* text) {
    QTest::keyClicks(tab->editor(), QString::fromUtf8(text));
    settle();
  }
  void key(Qt::Key k) {
    QTest::keyClick(tab->editor(), k);
    settle();
  }
  // cursor is a byte offset, not a character count, as Scintilla positions are. The text is
  // replaced from code and not typed, so a test can start from any text with the popup shut.
  void set(const std::string& text, std::size_t cursor) {
    tab->editor()->set_text_utf8(text);
    tab->editor()->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(cursor));
    settle();
  }
  // The popup widget and the menu model behind it must agree. The pointer is tested first, since
  // there may be no popup yet.
  bool shown() const {
    auto* popup = tab->completion()->popup();
    return popup && popup->isVisible() && tab->completion()->menu().open();
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& i : tab->completion()->menu().items()) out.push_back(i.label);
    return out;
  }
  std::string text() const { return tab->editor()->text_utf8(); }
  std::unique_ptr<QueryTabView> tab;
};

TEST_F(CompletionView, OpensOnWordCharactersAndStaysShutOnOthers) {
  // The last character typed decides each row. The rows that end shut also pass through letters
  // that open the list, so they show that the space, comma, parenthesis or quote closes it again.
  const struct {
    const char* name;
    const char* typed;
    bool open;
  } cases[] = {
      {"a letter", "SELECT * FROM u", true},
      {"a digit", "SELECT * FROM logs_2", true},
      {"a dot", "SELECT * FROM shop.", true},
      {"an underscore", "SELECT * FROM user_", true},
      {"a backtick", "SELECT * FROM `", true},
      {"a space", "SELECT * FROM ", false},
      {"a comma", "SELECT a,", false},
      {"a parenthesis", "SELECT COUNT(", false},
      {"a closing parenthesis", "SELECT COUNT(a)", false},
      {"a quote", "SELECT '", false},
  };
  for (const auto& c : cases) {
    set("", 0);
    type(c.typed);
    EXPECT_EQ(shown(), c.open) << c.name;
    EXPECT_TRUE(tab->editor()->hasFocus()) << c.name << ": the popup never takes the focus";
  }
  // The list is the engine's: the cached catalog's tables after FROM.
  set("", 0);
  type("SELECT * FROM us");
  ASSERT_TRUE(shown());
  EXPECT_EQ(labels().front(), "users");
  key(Qt::Key_Down);
  // Down moves the model from the first item, 0, to the second, and the next check makes sure that
  // the visible row moved with it.
  EXPECT_EQ(tab->completion()->menu().current(), 1U);
  EXPECT_EQ(tab->completion()->popup()->rows()->current(), 1) << "the popup marks the current item";
  // A space after the word closes it.
  type(" ");
  EXPECT_FALSE(shown());
}

TEST_F(CompletionView, AcceptingReplacesTheWholeWord) {
  // "SELECT * FROM " is 14 bytes long, so each caret is 14 plus the length of the inserted name:
  // 19 for users, 24 for user_roles, 22 for "archive." with its dot. In the second row the cursor
  // at 16 splits "usrs", and typing e gives "use" and "rs". Accepting must replace the rest as
  // well, or the result would be "usersrs".
  const struct {
    const char* name;
    std::string text;
    std::size_t cursor;
    const char* typed;
    std::vector<Qt::Key> keys;
    std::string out;
    std::size_t caret;
  } cases[] = {
      {"Enter at the word's end", "", 0, "SELECT * FROM user", {Qt::Key_Return}, "SELECT * FROM users", 19},
      {"Enter inside a word takes its rest",
       "SELECT * FROM usrs",
       16,
       "e",
       {Qt::Key_Return},
       "SELECT * FROM users",
       19},
      {"Tab accepts too", "", 0, "SELECT * FROM ord", {Qt::Key_Tab}, "SELECT * FROM orders", 20},
      {"Down then Enter takes the second",
       "",
       0,
       "SELECT * FROM user",
       {Qt::Key_Down, Qt::Key_Return},
       "SELECT * FROM user_roles",
       24},
      {"a database inserts its dot", "", 0, "SELECT * FROM arch", {Qt::Key_Return}, "SELECT * FROM archive.", 22},
      {"Escape closes and keeps the text", "", 0, "SELECT * FROM user", {Qt::Key_Escape}, "SELECT * FROM user", 18},
  };
  for (const auto& c : cases) {
    set(c.text, c.cursor);
    type(c.typed);
    // Must hold before the keys are sent: without the popup, Enter and Tab would go to the editor
    // and change the text in their own way.
    ASSERT_TRUE(shown()) << c.name;
    for (Qt::Key k : c.keys) key(k);
    EXPECT_EQ(text(), c.out) << c.name;
    EXPECT_EQ(tab->editor()->cursor_byte(), c.caret) << c.name;
    EXPECT_FALSE(shown()) << c.name;
  }
  // Without the popup, Enter is the editor's own again.
  set("SELECT 1", 8);
  key(Qt::Key_Return);
  EXPECT_EQ(text(), "SELECT 1\n");
}

TEST_F(CompletionView, TheListFollowsTypingAndBackspaceAndAClickAccepts) {
  set("", 0);
  type("SELECT * FROM u");
  ASSERT_TRUE(shown());
  // The size of the list for "u" alone. It is checked further down to be more than one, since
  // otherwise the narrowing to user_roles would prove nothing.
  const auto wide = labels().size();
  type("ser_");
  ASSERT_TRUE(shown());
  EXPECT_EQ(labels().front(), "user_roles");
  key(Qt::Key_Backspace);
  EXPECT_TRUE(shown()) << "deleting inside the word keeps the list";
  EXPECT_EQ(labels().front(), "users");
  // The word is "user" at this point, so the fourth Backspace takes its first letter and nothing
  // is left to complete.
  for (int i = 0; i < 4; ++i) key(Qt::Key_Backspace);
  EXPECT_FALSE(shown()) << "deleting the word's start closes it";
  EXPECT_GT(wide, 1U);

  type("o");
  ASSERT_TRUE(shown());
  auto* rows = tab->completion()->popup()->rows();
  // Row rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list widget around it.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->row_rect(0).center());
  settle();
  EXPECT_EQ(text(), "SELECT * FROM orders");
  EXPECT_FALSE(shown());
  // A mouse click would normally move the focus to the clicked widget; typing can go on only if
  // the editor keeps it.
  EXPECT_TRUE(tab->editor()->hasFocus());

  // Moving the caret sideways or clicking in the editor closes it.
  type(" JOIN u");
  ASSERT_TRUE(shown());
  key(Qt::Key_Left);
  EXPECT_FALSE(shown());
  // After Left the caret stands in front of the u, so the s makes the word "su" and opens the list
  // again for the click test.
  type("s");
  ASSERT_TRUE(shown());
  QTest::mouseClick(tab->editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace tavix::query
