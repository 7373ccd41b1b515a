// Table tabs against the test servers: paging and counts, the filter
// operators, key navigation both ways, editability and commits, and the
// mends around staged edits.

#include <fmt/format.h>

#include "home_environment.hpp"
#include "pump.hpp"
#include "session_test_support.hpp"
#include "table/model/table_tab.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

using tavix::app::Modal;
using tavix::app::TabEvent;
using tavix::table::TableTab;
using tavix_core::FilterOp;

// GoogleTest takes ownership of a registered environment and deletes it, so the bare new needs no
// matching delete. Initialising this constant performs the registration before main runs, which
// puts the environment's set-up ahead of the first test.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Each test runs once per engine on a freshly seeded items table. open() builds a tab whose events
// land in events_, settled() runs the queued foreground work until the tab is idle, and modals()
// and toasts() pick the messages out of the recorded events.
class TableTabTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure or a skip in the base set-up only leaves that function, so it has to be
    // checked here before any SQL is sent.
    if (HasFatalFailure() || IsSkipped()) return;
    setup("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), qty INT, made DATE)");
    std::string insert = "INSERT INTO items VALUES ";
    // One multi-row INSERT seeds ids 1 to 1000. qty is i % 10, so every tenth row holds 0, and i %
    // 28 + 1 keeps the day between 1 and 28, valid in January: row 28 gets day 01 and row 27 gets
    // day 28.
    for (int i = 1; i <= 1000; ++i)
      insert += fmt::format("{}({}, 'item {}', {}, '2024-01-{:02}')", i == 1 ? "" : ",", i, i, i % 10, i % 28 + 1);
    setup(insert);
    // Two rows for the edge cases: 1001 has LIKE metacharacters and a backslash in its name, 1002
    // has an empty name, and both have qty 0 and no date. They bring the total to 1002, which the
    // paging and count checks rely on.
    setup("INSERT INTO items VALUES (1001, 'a%b_c\\\\d', 0, NULL), (1002, '', 0, NULL)");
  }

  // Opens a tab on the given table and waits for its first page. Without a given profile it uses
  // the fixture's own; either way it works on a copy with safe mode off.
  std::shared_ptr<TableTab> open(const std::string& table, std::optional<tavix::app::TableFilter> filter = {},
                                 std::optional<config::ConnectionConfig> given = std::nullopt) {
    auto profile = given.value_or(profile_);
    profile.safe_mode = false;
    TableTab::Init init;
    init.session = connect(profile);
    init.database = db_;
    init.table = tavix_core::catalog::table_ref(engine(), table);
    init.filter = std::move(filter);
    init.id = 42;
    auto tab = TableTab::create(std::move(init), fg_);
    // The handler is attached before open(), so events raised while opening are recorded too.
    tab->on_event = [this](TabEvent e) { events_.push_back(std::move(e)); };
    tab->open();
    EXPECT_TRUE(settled(*tab));
    return tab;
  }

  // Idle means that no page is being polled, the row key is known, and neither a count nor a
  // commit is running. Tests call this after each asynchronous step, because grid contents and
  // editability are settled only then.
  bool settled(TableTab& tab) {
    return tavix::query::model::pump_until(
        fg_, [&] { return !tab.polling() && tab.row_key() && !tab.counting() && !tab.committing(); });
  }

  // Reads column 0 of the rows the grid holds now, so it gives ids only where id is the first
  // column, and covers the loaded page rather than the whole table.
  std::vector<std::string> ids(TableTab& tab) {
    std::vector<std::string> out;
    for (std::uint64_t r = 0; r < tab.grid()->total_rows(); ++r)
      out.push_back(tab.grid()->cell_value(r, 0).value_or("NULL"));
    return out;
  }

  // The pointers refer into events_, so they are valid only until that vector is cleared or grows.
  std::vector<const Modal*> modals() const {
    std::vector<const Modal*> out;
    for (const auto& e : events_)
      if (auto* m = std::get_if<tavix::app::tab_event::ShowModal>(&e)) out.push_back(&m->modal);
    return out;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& e : events_)
      if (auto* t = std::get_if<tavix::app::tab_event::Toast>(&e)) out.push_back(t->text);
    return out;
  }

  tavix::ui::ManualForeground fg_;
  // Shared by the tabs a test opens and added to in order; a test that checks one action clears it
  // first.
  std::vector<TabEvent> events_;
};

TEST_P(TableTabTest, PagesToTheEndAndCounts) {
  auto tab = open("items");
  // Setting sort changes the model only; reload() sends the request. Without an ORDER BY the
  // server may return rows in any order, and the checks on the first cell would mean nothing.
  tab->sort = {{"id", true}};
  tab->reload();
  ASSERT_TRUE(settled(*tab));
  EXPECT_EQ(tab->page_rows(), 300U);
  EXPECT_EQ(tab->grid()->cell_value(0, 0), "1");
  tab->go_next();
  ASSERT_TRUE(settled(*tab));
  EXPECT_EQ(tab->grid()->cell_value(0, 0), "301");
  tab->count_exact();
  ASSERT_TRUE(settled(*tab));
  EXPECT_EQ(tab->exact_count, 1002U);
  // With 1002 rows and pages of 300 the offsets are 0, 300, 600 and 900, so the last page holds
  // 1002 - 900 = 102 rows.
  tab->go_last();
  ASSERT_TRUE(settled(*tab));
  EXPECT_EQ(tab->offset, 900U);
  EXPECT_EQ(tab->page_rows(), 102U);
  EXPECT_FALSE(tab->has_next());
  tab->go_prev();
  ASSERT_TRUE(settled(*tab));
  EXPECT_EQ(tab->offset, 600U);
}

// Operator, value and the rows they keep: LIKE metacharacters typed into a
// pattern operator match only themselves; "is empty" does not match zeros
// or dates; values are always literals.
TEST_P(TableTabTest, FilterOperatorsKeepTheRightRows) {
  struct Case {
    const char* column;
    FilterOp op;
    const char* value;
    std::vector<std::string> want;
  };
  // Contains and StartsWith take % and _ literally, while Like keeps them as wildcards: "item 99_"
  // needs one more character after 99, so it finds 990 to 999 but not 99. In trims the spaces
  // around its items, and Between accepts either "and" or a comma.
  const std::vector<Case> cases = {
      {"name", FilterOp::Contains, "%b_c\\", {"1001"}},
      {"name", FilterOp::StartsWith, "a%", {"1001"}},
      {"name", FilterOp::Like, "item 99_", {"990", "991", "992", "993", "994", "995", "996", "997", "998", "999"}},
      {"id", FilterOp::In, "3, 5 ,7", {"3", "5", "7"}},
      {"id", FilterOp::Between, "10 and 12", {"10", "11", "12"}},
      {"id", FilterOp::Between, "998,1000", {"998", "999", "1000"}},
      {"qty", FilterOp::IsEmpty, "", {}},
      {"made", FilterOp::IsEmpty, "", {"1001", "1002"}},
      {"name", FilterOp::IsEmpty, "", {"1002"}},
      {"id",
       FilterOp::Contains,
       "00",
       {"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000", "1001", "1002"}},
      {"id", FilterOp::Sql, "id > 1000", {"1001", "1002"}},
  };
  auto tab = open("items");
  tab->sort = {{"id", true}};
  for (const auto& c : cases) {
    // The whole list is replaced, so no condition carries over from the previous case on this
    // shared tab.
    tab->filters = {tavix::table::FilterRow{c.column, c.value, true, c.op, true}};
    tab->apply_filters();
    ASSERT_TRUE(settled(*tab));
    // qty is 0 in 102 rows, so a comparison that took 0 for an empty string would return those
    // instead of none.
    if (std::string(c.column) == "qty" && c.op == FilterOp::IsEmpty) {
      EXPECT_EQ(tab->page_rows(), 0U) << "zeros are not empty";
      continue;
    }
    EXPECT_EQ(ids(*tab), c.want) << c.column << " op " << int(c.op) << " " << c.value;
  }
  EXPECT_TRUE(modals().empty()) << modals().front()->text;
}

TEST_P(TableTabTest, StagedEditsBlockReloadsUntilCommitted) {
  auto tab = open("items");
  tab->sort = {{"id", true}};
  tab->reload();
  ASSERT_TRUE(settled(*tab));
  ASSERT_TRUE(tab->grid()->editable) << tab->grid()->readonly_reason.value_or("");
  // Row 0 is id 1 because of the sort, and column 1 is name.
  tab->grid()->stage(0, 1, "renamed");
  // Each of these would replace the page and lose the staged cell. The whole toast list is
  // compared, so every action must give exactly one message, and must give it before it returns.
  for (const auto& reload :
       std::vector<std::function<void()>>{[&] { tab->go_next(); }, [&] { tab->refresh(); },
                                          [&] { tab->apply_filters(); }, [&] { tab->set_page_size(100); }}) {
    events_.clear();
    reload();
    EXPECT_EQ(toasts(), std::vector<std::string>{tavix::table::kStagedFirst});
  }
  // A refused action must leave the paging state alone as well: go_next() did not move the offset
  // and set_page_size(100) did not stick.
  EXPECT_EQ(tab->offset, 0U);
  EXPECT_EQ(tab->page_size, 300U);
  tab->commit();
  ASSERT_TRUE(settled(*tab));
  EXPECT_EQ(rows("SELECT name FROM items WHERE id = 1").rows[0][0], "renamed");
  EXPECT_EQ(tab->grid()->cell_value(0, 1), "renamed");  // the page came again
  EXPECT_EQ(tab->grid()->edits->count(), 0U);
}

TEST_P(TableTabTest, AnEditKeysTheRightRowAfterTheTableChanged) {
  auto tab = open("items");
  tab->sort = {{"id", true}};
  tab->reload();
  ASSERT_TRUE(settled(*tab));
  // A column added before the key moves it: the next page re-derives keys.
  setup(is_mysql() ? "ALTER TABLE items ADD COLUMN extra INT FIRST" : "ALTER TABLE items ADD COLUMN extra INT");
  tab->reload();
  ASSERT_TRUE(settled(*tab));
  // MySQL puts extra first, which moves name to index 2, while Postgres appends it and name stays
  // at 1. The column is therefore looked up by name in the reloaded result.
  const auto& cols = tab->grid()->result()->columns();
  const auto name_col = static_cast<std::size_t>(
      std::find_if(cols.begin(), cols.end(), [](const auto& c) { return c.name == "name"; }) - cols.begin());
  tab->grid()->stage(1, name_col, "second");
  tab->commit();
  ASSERT_TRUE(settled(*tab));
  EXPECT_TRUE(modals().empty()) << modals().front()->text;
  EXPECT_EQ(rows("SELECT name FROM items WHERE id = 2").rows[0][0], "second");
  // Exactly one match shows that the update reached no row besides id 2.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM items WHERE name = 'second'").rows[0][0], "1");
}

TEST_P(TableTabTest, EditabilityReasons) {
  setup("CREATE TABLE nokey (a INT, b INT)");
  // Two identical rows: no combination of column values can tell them apart, which is why editing
  // starts off here until allow_editing() is called.
  setup("INSERT INTO nokey VALUES (1, 2), (1, 2)");
  setup("CREATE VIEW v AS SELECT id, name FROM items");
  auto keyless = open("nokey");
  EXPECT_FALSE(keyless->grid()->editable);
  EXPECT_TRUE(keyless->show_no_key_banner());
  keyless->allow_editing();
  EXPECT_TRUE(keyless->grid()->editable);
  EXPECT_FALSE(keyless->show_no_key_banner());
  auto profile = profile_;
  profile.read_only = true;
  auto ro = open("items", {}, profile);
  EXPECT_EQ(ro->grid()->readonly_reason, "Read-only connection — editing is off");
  // A raw WHERE that tries to write runs read-only and changes nothing.
  ro->raw_where = is_mysql() ? "0); DELETE FROM items; SELECT (1" : "false); DELETE FROM items; SELECT (1";
  ro->apply_filters();
  // The raw text closes the parenthesis put around it and opens another at the end, so the
  // combined SQL stays balanced. The tab has to become idle even if the server rejects the
  // statement.
  ASSERT_TRUE(settled(*ro));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM items").rows[0][0], "1002");
}

TEST_P(TableTabTest, KeysFollowedBothWays) {
  setup("CREATE TABLE parent (id INT PRIMARY KEY, label VARCHAR(20))");
  setup(is_mysql() ? "INSERT INTO parent VALUES (1, 'it''s \\\\ one')"
                   : "INSERT INTO parent VALUES (1, 'it''s \\ one')");
  // Six referencing tables, two more than the tab opens at once, so the limit of four is really
  // reached.
  for (int i = 0; i < 6; ++i) {
    setup(
        fmt::format("CREATE TABLE child{} (id INT PRIMARY KEY, parent_id INT, "
                    "CONSTRAINT fk_c{} FOREIGN KEY (parent_id) REFERENCES parent (id))",
                    i, i));
    setup(fmt::format("INSERT INTO child{} VALUES (1, 1)", i));
  }
  auto parent = open("parent");
  events_.clear();
  tavix::grid::GridEvent referencing = tavix::grid::grid_event::ShowReferencing{"id", "1"};
  parent->on_grid(referencing);
  std::vector<std::string> opened;
  for (const auto& e : events_)
    if (auto* o = std::get_if<tavix::app::tab_event::OpenTable>(&e)) {
      opened.push_back(o->table);
      EXPECT_EQ(o->filter->column, "parent_id");
      // 42 is the id open() gives its tabs, so each child tab knows which tab to go back to.
      EXPECT_EQ(o->back, 42U);
    }
  EXPECT_EQ(opened.size(), 4U);  // the first four keys only
  events_.clear();
  parent->on_grid(tavix::grid::grid_event::ShowReferencing{"label", "x"});
  EXPECT_EQ(toasts(), std::vector<std::string>{"No foreign keys reference parent.label"});
  // A followed value holding a quote and a backslash finds its row.
  auto by_label = open("parent", tavix::app::TableFilter{"label", "it's \\ one", FilterOp::Eq});
  EXPECT_EQ(ids(*by_label), std::vector<std::string>{"1"});
}

TEST_P(TableTabTest, AFailedCommitKeepsTheEdits) {
  setup("CREATE TABLE strict_t (id INT PRIMARY KEY, v VARCHAR(5) NOT NULL)");
  setup("INSERT INTO strict_t VALUES (1, 'a'), (2, 'b')");
  auto tab = open("strict_t");
  // The first edit is valid and the second puts NULL into a NOT NULL column. The commit must fail
  // as a whole: both edits stay staged and row 1 still reads 'a' in the database.
  tab->grid()->stage(0, 1, "z");
  tab->grid()->stage(1, 1, std::nullopt);
  tab->commit();
  ASSERT_TRUE(settled(*tab));
  ASSERT_EQ(modals().size(), 1U);
  EXPECT_EQ(modals()[0]->title, "Commit failed — nothing was changed");
  EXPECT_EQ(tab->grid()->edits->count(), 2U);
  EXPECT_EQ(rows("SELECT v FROM strict_t WHERE id = 1").rows[0][0], "a");
}

INSTANTIATE_TEST_SUITE_P(Engines, TableTabTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace session_test
