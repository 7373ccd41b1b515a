// Copy As against the test servers: the INSERT, UPDATE and DELETE a grid
// copies run back to exactly its rows, the copy with structure brings the
// table's own CREATE, and the header menu's count runs.

#include <fmt/format.h>

#include "grid/model/data_grid.hpp"
#include "grid/model/menu.hpp"
#include "home_environment.hpp"
#include "session_test_support.hpp"
#include "tavix/export/options.hpp"
#include "tavix/sql/split.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

using tavix::grid::DataGrid;
using tavix::grid::Edits;
using tavix::grid::GridEvent;
using tavix::grid::OwnerKind;
using tavix::grid::Sel;
using tavix::ui::ManualForeground;

// A namespace-scope initializer registers the environment before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// The format numbers that copy_as() takes. The enum is unscoped over std::uint8_t, so its values
// pass to copy() without a cast.
enum Format : std::uint8_t { kInsert = 7, kUpdate = 8, kDelete = 9 };

// Builds a table on the server, loads it into a grid, catches the copied script in clipboard_ and
// runs it back through a console. The structure option is saved outside the fixture and would
// carry over between tests, so it is switched off both before and after each one.
class CopyAsServer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it has to be
    // looked at here before going on.
    if (HasFatalFailure() || IsSkipped()) return;
    set_structure(false);
  }
  void TearDown() override {
    set_structure(false);
    EngineTest::TearDown();
  }
  // Loads, changes one field and saves, which leaves the other options as they were.
  static void set_structure(bool on) {
    auto o = tavix_core::export_::SqlOptions::load();
    o.structure = on;
    o.save();
  }

  // Quotes, backslashes, NULLs, an empty text and non-ASCII text.
  void make_table(const std::string& name) {
    const std::string q = sql::quote_ident_for(engine(), name);
    // The backslash is made by a function and not written in a literal, so the stored text is the
    // same however the server reads backslashes. Row 2 becomes back\slash\, whose last backslash
    // would swallow the closing quote if a copied literal were escaped wrongly.
    const std::string bs = is_mysql() ? "CHAR(92)" : "chr(92)";
    const std::string cat = is_mysql() ? fmt::format("CONCAT('back', {0}, 'slash', {0})", bs)
                                       : fmt::format("'back' || {0} || 'slash' || {0}", bs);
    // The emoji takes four bytes in UTF-8, which MySQL stores only in utf8mb4.
    setup(fmt::format("CREATE TABLE {} (id INT PRIMARY KEY, note VARCHAR(100){}, n INT)", q,
                      is_mysql() ? " CHARACTER SET utf8mb4" : ""));
    setup(fmt::format(
        "INSERT INTO {} VALUES (1, 'it''s \"quoted\"', NULL), (2, {}, 5), (3, 'naïve — 日本 😀', -7), (4, NULL, NULL), "
        "(5, '', 0)",
        q, cat));
  }

  // The table's rows in a grid with every cell selected, addressed by id.
  std::shared_ptr<DataGrid> grid_of(const std::shared_ptr<Session>& session, const std::string& table) {
    auto console = console_of(session);
    auto exec = run_done(*console, {"SELECT * FROM " + sql::quote_ident_for(engine(), table) + " ORDER BY id"});
    auto result = exec->results().at(0);
    EXPECT_EQ(result->error(), std::nullopt);
    tavix::grid::GridServices services;
    // The callback writes into the fixture, so a grid must not outlive the test that made it.
    services.clipboard = [this](const std::string& text) { clipboard_ = text; };
    auto grid = DataGrid::create(OwnerKind::Table, fg_, std::move(services));
    grid->set_result(result);
    grid->session = session;
    grid->target = std::pair<std::string, std::string>{db_, table};
    grid->edits = Edits{};
    // Position 0 is id. UPDATE and DELETE need a key column to address their rows.
    grid->edits->keys = {0};
    // Reaches from the first cell to the last: with five rows, {0, 0} to {4, 2}. The table must
    // have at least one row, since row_count() - 1 is the end row.
    grid->sel = Sel{{}, {0, 0}, {result->row_count() - 1, 2}, true};
    return grid;
  }

  // Takes one copy and returns its text. The clipboard is emptied first, so a text left from an
  // earlier copy cannot pass for this one.
  std::string copy(DataGrid& grid, std::uint8_t format) {
    clipboard_.clear();
    grid.copy_as(format);
    // A copy can land during the call or later through the foreground, as when the table's CREATE
    // is fetched first. The wait is needed only in the second case.
    if (clipboard_.empty()) fg_.wait_posted(std::chrono::seconds(20));
    EXPECT_FALSE(clipboard_.empty()) << "format " << int(format);
    return clipboard_;
  }

  // Runs a copied script statement by statement on `console`.
  void run_back(Console& console, const std::string& script) {
    std::vector<std::string> statements;
    for (auto& s : sql::split_for(script, engine())) statements.push_back(std::move(s.text));
    // Without this an empty copy would run nothing and count as a success.
    ASSERT_FALSE(statements.empty());
    auto exec = run_done(console, statements, confirmed());
    for (const auto& r : exec->results()) EXPECT_EQ(r->error(), std::nullopt) << script;
  }

  // "id|note|n" per row, NULL as "<null>", by id.
  std::vector<std::string> dump(const std::string& table) {
    auto r = rows("SELECT id, note, n FROM " + sql::quote_ident_for(engine(), table) + " ORDER BY id");
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
      std::string line;
      // The separator is left out only while the line is empty, which holds just for the id. Row 5
      // gives "5||0" and row 4 gives "4|<null>|<null>", so empty text and NULL stay apart.
      for (const auto& v : row) line += (line.empty() ? "" : "|") + v.value_or("<null>");
      out.push_back(line);
    }
    return out;
  }

  std::vector<std::string> ids(const std::string& table) {
    auto r = rows("SELECT id FROM " + sql::quote_ident_for(engine(), table) + " ORDER BY id");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.rows.size(); ++i) out.push_back(r.s(i, 0));
    return out;
  }

  ManualForeground fg_;
  std::string clipboard_;
};

TEST_P(CopyAsServer, InsertUpdateAndDeleteRunBackToExactlyTheRows) {
  make_table("t");
  const auto original = table_rows(db_, "t");
  ASSERT_EQ(original.size(), 5U);
  // Pairs a session, whose quoting decides how the copied text is written, with the statement that
  // puts the server connection into the matching mode.
  struct Mode {
    const char* name;
    std::shared_ptr<Session> session;
    std::optional<std::string> set;
  };
  std::vector<Mode> modes = {{"server default", admin_, std::nullopt}};
  if (is_mysql()) {
    // A session as over a server whose sql_mode has NO_BACKSLASH_ESCAPES.
    sql::ValueQuoting off;
    // A backslash is now written as it is, not doubled. Run on a connection that still treats it
    // as an escape, the text of row 2 would come back different.
    off.backslash_escapes = false;
    // Shares the pool and history of admin_ and differs in its quoting. The SET appends to
    // sql_mode, so the modes already on stay on.
    modes.push_back({"NO_BACKSLASH_ESCAPES",
                     Session::create(admin_->config(), admin_->version(), admin_->pool(), admin_->history(), off),
                     "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"});
  }
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    auto console = console_of(m.session);
    ASSERT_TRUE(console);
    // The mode belongs to the server session, so it is set through the same console that runs the
    // scripts afterwards.
    if (m.set) run_back(*console, *m.set);
    auto grid = grid_of(m.session, "t");
    // The three scripts are taken before the table is touched. They come from the rows the grid
    // has loaded, so they still describe the original once the table is empty.
    const std::string insert = copy(*grid, kInsert), update = copy(*grid, kUpdate), remove = copy(*grid, kDelete);

    // The order makes each script prove itself: DELETE must empty the table, INSERT must refill
    // it, and UPDATE must undo a change made to every row. The ids survive that change, so UPDATE
    // can still find its rows. The table ends as it began, ready for the next mode.
    run_back(*console, remove);
    EXPECT_TRUE(table_rows(db_, "t").empty());
    run_back(*console, insert);
    EXPECT_EQ(table_rows(db_, "t"), original);
    setup("UPDATE t SET note = 'x', n = 1");
    run_back(*console, update);
    EXPECT_EQ(table_rows(db_, "t"), original);

    // Only the selected rows go: view rows 1 and 2 are ids 2 and 3.
    grid->sel = Sel{{}, {1, 0}, {2, 2}, true};
    run_back(*console, copy(*grid, kDelete));
    EXPECT_EQ(ids("t"), (std::vector<std::string>{"1", "4", "5"}));
    run_back(*console, copy(*grid, kInsert));
    EXPECT_EQ(table_rows(db_, "t"), original);
  }
}

TEST_P(CopyAsServer, WithStructureTheCopyHoldsTheTablesOwnCreate) {
  // Already right, kept as a regression row: the name is quoted in its CREATE.
  const std::string name = is_mysql() ? "o`dd' t" : "o\"dd' t";
  make_table(name);
  const auto original = dump(name);
  ASSERT_EQ(original.size(), 5U);
  // Switched on before the copy, which is where the option takes effect.
  set_structure(true);
  auto grid = grid_of(admin_, name);
  const std::string script = copy(*grid, kInsert);
  EXPECT_NE(script.find("CREATE TABLE"), std::string::npos) << script;
  EXPECT_LT(script.find("CREATE TABLE"), script.find("INSERT")) << script;
  // With the table gone, the INSERTs can succeed only if the script's CREATE has run before them.
  setup("DROP TABLE " + sql::quote_ident_for(engine(), name));
  auto console = console_of(admin_);
  run_back(*console, script);
  EXPECT_EQ(dump(name), original);

  // A fetch that fails copies the statements without it.
  grid->target = std::pair<std::string, std::string>{db_, "missing_table"};
  const std::string without = copy(*grid, kInsert);
  EXPECT_EQ(without.find("CREATE"), std::string::npos) << without;
  EXPECT_NE(without.find("INSERT INTO"), std::string::npos) << without;
  EXPECT_NE(without.find("missing_table"), std::string::npos) << without;
}

TEST_P(CopyAsServer, CountByRuns) {
  make_table("t");
  // Raises n = 5 to three rows, ids 2, 6 and 7, so that it is the largest group.
  setup("INSERT INTO t VALUES (6, NULL, 5), (7, 'z', 5)");
  auto grid = grid_of(admin_, "t");
  std::vector<GridEvent> events;
  auto sub = grid->subscribe([&](const GridEvent& e) { events.push_back(e); });
  // Column 2 is n, hence the label looked up below.
  auto menu = tavix::grid::header_menu(*grid, 2);
  auto it = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return i.label == "Count by n"; });
  ASSERT_NE(it, menu.end());
  it->run();
  ASSERT_FALSE(events.empty());
  // The menu entry does not query anything itself. It sends an OpenQuery event with the SQL, which
  // the test then runs on its own console.
  auto* open = std::get_if<tavix::grid::grid_event::OpenQuery>(&events.back());
  ASSERT_TRUE(open);
  auto console = console_of(admin_);
  auto exec = run_done(*console, {open->sql});
  auto result = exec->results().at(0);
  ASSERT_EQ(result->error(), std::nullopt) << open->sql;
  EXPECT_EQ(result->columns().at(1).name, "count");
  // n = 5 three times comes first; NULL (ids 1 and 4) twice; -7, 0 once each.
  EXPECT_EQ(cell(result, 0, 0), "5");
  EXPECT_EQ(cell(result, 0, 1), "3");
  EXPECT_EQ(result->row_count(), 4U);
}

INSTANTIATE_TEST_SUITE_P(Engines, CopyAsServer, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace session_test
