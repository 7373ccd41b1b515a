// The join builder's model on an in-memory catalog: limits, steps, table
// suggestions, replacing a table, the active pair, the SQL and finishing.

#include <gtest/gtest.h>

#include <memory>

#include "join/fixtures.hpp"
#include "join_builder/model/join_builder.hpp"
#include "shop_catalog.hpp"

namespace tavix::join_builder {
namespace {

using tavix_core::Driver;
using tavix_core::join::Cond;
using tavix_test::make_catalog;
using tavix_test::make_fk;

using test::shop;

// A builder that has not been given a catalog yet. Tests that look at the state before loading, or
// need a host or developer settings, start here.
std::shared_ptr<JoinBuilder> builder(std::optional<std::string> first = {}, std::optional<std::string> second = {},
                                     Host host = {}, std::optional<JoinDevSettings> dev = {}) {
  JoinBuilder::Options options;
  options.dialect = Driver::Postgres;
  options.database = "shop";
  options.first = std::move(first);
  options.second = std::move(second);
  options.host = std::move(host);
  options.dev = std::move(dev);
  return std::make_shared<JoinBuilder>(std::move(options));
}

// The same builder after a successful load of the shop catalog. Loading is synchronous, so the
// result can be checked at once.
std::shared_ptr<JoinBuilder> loaded(std::optional<std::string> first = {}, std::optional<std::string> second = {}) {
  auto b = builder(std::move(first), std::move(second));
  b->loaded(shop());
  return b;
}

// The base comes first and then the steps, so an index in this list is a table's position: step i
// stands at position i + 1.
std::vector<std::string> tables_of(const JoinBuilder& b) {
  std::vector<std::string> out{b.query.base};
  for (const auto& s : b.query.steps) out.push_back(s.table);
  return out;
}

TEST(JoinBuilderModel, LimitTextGivesTheQueryLimit) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::uint64_t> limit;
  };
  // Text that is no number, and 0 as well, means no limit at all. The largest 64-bit value is
  // still accepted, and one more is refused.
  const Case cases[] = {
      {"empty text", "", std::nullopt},
      {"zero", "0", std::nullopt},
      {"comma groups", "1,000", 1000},
      {"underscore groups", "1_000", 1000},
      {"blanks around", " 25 ", 25},
      {"plus sign", "+7", 7},
      {"letters", "abc", std::nullopt},
      {"negative", "-5", std::nullopt},
      {"overflow", "18446744073709551616", std::nullopt},
      {"largest", "18446744073709551615", 18446744073709551615ull},
  };
  auto b = builder("orders");
  EXPECT_EQ(b->limit.text(), "100");
  EXPECT_EQ(b->query.limit, 100u);
  // One builder goes through all the cases, so a bad text has to clear the limit and not keep the
  // last one: "abc" comes after "+7" and must not leave 7.
  for (const auto& c : cases) {
    b->limit.set_text(c.text);
    EXPECT_EQ(b->query.limit, c.limit) << c.name;
  }
}

TEST(JoinBuilderModel, LimitTypedBeforeTheCatalogSurvivesTheLoad) {
  // Typed while there is only a placeholder query. Loading sets up the query again and must not
  // bring back the default of 100.
  auto b = builder("orders");
  b->limit.set_text("30");
  b->loaded(shop());
  EXPECT_EQ(b->query.limit, 30u);
  EXPECT_EQ(b->query.base, "orders");
}

TEST(JoinBuilderModel, LoadChoosesBaseAndSecondTable) {
  struct Case {
    const char* name;
    std::optional<std::string> first, second;
    std::vector<std::string> tables;
  };
  // Names are matched without regard to case, and the catalog's spelling is taken: "ORDERS"
  // becomes "orders". A related second table is added by itself, but a table related to nothing,
  // or just to itself, stays alone.
  const Case cases[] = {
      {"first table in other case", "ORDERS", std::nullopt, {"orders", "customers"}},
      {"no tables asked: first table with a key", std::nullopt, std::nullopt, {"orders", "customers"}},
      {"second table asked for", "customers", "Invoices", {"customers", "invoices"}},
      {"unknown tables fall back", "nope", "nada", {"orders", "customers"}},
      {"self reference adds no step", "employees", std::nullopt, {"employees"}},
      {"table without relations", "blank", std::nullopt, {"blank"}},
  };
  for (const auto& c : cases) {
    auto b = loaded(c.first, c.second);
    EXPECT_EQ(tables_of(*b), c.tables) << c.name;
    EXPECT_EQ(b->active, 0u) << c.name;
  }
}

TEST(JoinBuilderModel, FailedLoadKeepsThePlaceholderAndItsText) {
  auto b = builder("orders");
  // loaded takes either a catalog or an error. The error's text is kept for display and the
  // catalog stays null.
  b->loaded(tavix_core::Error::server("database \"gone\" does not exist"));
  EXPECT_EQ(b->error, "database \"gone\" does not exist");
  EXPECT_EQ(b->catalog, nullptr);
  EXPECT_EQ(tables_of(*b), std::vector<std::string>{"orders"});
  // Without a catalog a table cannot be added, not even by name.
  b->add_table("customers");
  EXPECT_TRUE(b->query.steps.empty());
  EXPECT_TRUE(b->table_choices(1).empty());
}

TEST(JoinBuilderModel, AddTableChoosesRelatedTablesThenCatalogOrderAndStopsAtThree) {
  auto b = loaded("line_notes");
  // line_notes → order_lines by key; then nothing relates order_lines or
  // line_notes to a new table by key, so name matches and catalog order.
  ASSERT_EQ(tables_of(*b), (std::vector<std::string>{"line_notes", "order_lines"}));
  b->add_table(std::nullopt);
  ASSERT_EQ(b->query.steps.size(), 2u);
  // active is the index of a step, not a position, and moves to the step just added.
  EXPECT_EQ(b->active, 1u);
  const std::string third = b->query.steps[1].table;
  // Just the exclusion of the tables already in the query is checked, not which table is chosen.
  EXPECT_NE(third, "line_notes");
  EXPECT_NE(third, "order_lines");
  b->add_table("orders");
  EXPECT_EQ(b->active, 2u);
  b->add_table("customers");
  // Three steps make four tables with the base, and that is the limit. The request for "customers"
  // is ignored.
  EXPECT_EQ(b->query.steps.size(), 3u) << "a fourth step is refused";

  auto fresh = loaded("notes");
  fresh->add_table(std::nullopt);
  ASSERT_EQ(fresh->query.steps.size(), 1u);
  // "notes" has no related table, so loading added no step, and add_table falls back to catalog
  // order.
  EXPECT_EQ(fresh->query.steps[0].table, "customers") << "no relation: the first catalog table not in the query";
}

TEST(JoinBuilderModel, AddTableWithoutNamePrefersTheLatestTable) {
  auto b = loaded("customers", "invoices");
  // invoices relates to orders by name; customers relates to orders by key:
  // the latest table (invoices) decides first.
  b->add_table(std::nullopt);
  ASSERT_EQ(b->query.steps.size(), 2u);
  EXPECT_EQ(b->query.steps[1].table, "orders");
  // A given name is used as is, even when already in the query.
  b->add_table("orders");
  ASSERT_EQ(b->query.steps.size(), 3u);
  // With "orders" in the query twice, the alias is the one thing that tells the two apart in the
  // SQL.
  EXPECT_NE(b->query.steps[2].alias, b->query.steps[1].alias);
}

TEST(JoinBuilderModel, TableChoicesListRelatedTablesFirst) {
  auto b = loaded("orders", "customers");
  // Position 0: every table with its column count.
  auto base = b->table_choices(0);
  ASSERT_EQ(base.size(), 8u);
  EXPECT_FALSE(base[0].suggested);
  EXPECT_EQ(base[0].detail, "3 cols");
  // One column is written "1 col", any other number, zero included, with "cols".
  EXPECT_EQ(base[6], (TableChoice{"notes", "notes", "1 col", false}));
  EXPECT_EQ(base[7], (TableChoice{"blank", "blank", "0 cols", false}));

  // Position 2: tables related to customers, then to orders, then the rest.
  auto third = b->table_choices(2);
  ASSERT_GE(third.size(), 3u);
  // The detail is the condition that would be used: the left column with the alias of a table in
  // the query, the right column bare because the offered table has no alias yet.
  EXPECT_EQ(third[0], (TableChoice{"orders", "orders", "c.id = customer_id", true}));
  // orders' own key to customers is suggested although customers is in the
  // query; then its name matches.
  EXPECT_EQ(third[1], (TableChoice{"customers", "customers", "o.customer_id = id", true}));
  EXPECT_EQ(third[2], (TableChoice{"invoices", "invoices", "o.id = order_id (name match)", true}));
  // The same eight as at position 0, so a table that is suggested is not listed again among the
  // rest.
  EXPECT_EQ(third.size(), 8u) << "every catalog table once";
  bool rest = false;
  // Once an entry without a suggestion has been seen, a suggested one after it fails.
  for (const auto& c : third) {
    if (!c.suggested) rest = true;
    EXPECT_FALSE(rest && c.suggested) << "suggestions come first";
  }

  auto pair = loaded("line_notes")->table_choices(1);
  // A key over two columns gives both comparisons, separated by a comma.
  EXPECT_EQ(pair[0], (TableChoice{"order_lines", "order_lines", "ln.order_id = order_id, ln.line_no = line_no", true}));
}

TEST(JoinBuilderModel, RefillDropsConditionsAndColumnsOfTheReplacedTable) {
  auto b = loaded("customers", "orders");
  b->add_table("invoices");  // invoices.order_id = o.id on position 1
  // A condition holds the left column, the right column and the position of the left table. Here
  // orders.id at position 1 is compared with invoices.order_id.
  ASSERT_EQ(b->query.steps[1].conds, (std::vector<Cond>{{"id", "order_id", 1}}));
  b->query.steps[1].conds.push_back({"id", "id", 0});
  // Chosen columns are pairs of position and name, so replacing the table at position 1 affects
  // "total" and "id" there and nothing else.
  b->chosen = {{0, "name"}, {1, "total"}, {1, "id"}, {2, "amount"}};
  b->query.steps[0].kind = JoinKind::Left;

  b->query.steps[0].table = "notes";  // has no "id"
  // The new table is set first and refill then brings the rest in line. Its argument is the step
  // index, so 0 means the table at position 1.
  b->refill(0);
  EXPECT_EQ(b->query.steps[0].table, "notes");
  EXPECT_EQ(b->query.steps[0].kind, JoinKind::Left) << "the kind is kept";
  EXPECT_EQ(b->query.steps[0].alias, "n");
  // The condition on orders.id went because "notes" has no such column. The other one points at
  // position 0, whose table did not change.
  EXPECT_EQ(b->query.steps[1].conds, (std::vector<Cond>{{"id", "id", 0}})) << "the base's condition stays";
  EXPECT_EQ(b->chosen, (std::vector<std::pair<std::size_t, std::string>>{{0, "name"}, {2, "amount"}}));

  // A new table with the column keeps the later condition on it.
  b->query.steps[1].conds = {{"body", "amount", 1}};
  b->query.steps[0].table = "line_notes";
  b->refill(0);
  // The condition refers to "body" at position 1. line_notes has that column too, so here the
  // replacement does not drop it.
  EXPECT_EQ(b->query.steps[1].conds, (std::vector<Cond>{{"body", "amount", 1}}));
}

TEST(JoinBuilderModel, ActivePairAndCountKey) {
  auto b = loaded("customers", "orders");
  ASSERT_TRUE(b->active_pair());
  // The pair names the left table, the right table and the compared columns, with real table names
  // and not aliases.
  EXPECT_EQ(*b->active_pair(), (ActivePair{"customers", "orders", {{"id", "customer_id"}}}));
  // The key is the counting SQL itself, so two builders with the same active pair arrive at the
  // same key.
  EXPECT_EQ(b->count_key(),
            tavix_core::join::region_counts_sql(Driver::Postgres, "customers", "orders", {{"id", "customer_id"}}));

  struct Case {
    const char* name;
    std::function<void(JoinBuilder&)> change;
    std::optional<ActivePair> pair;
    bool countable;
  };
  // A pair can exist without being countable: with no conditions there is nothing to compare, and
  // a cross join is not counted even if conditions are left over from before.
  const Case cases[] = {
      {"active past the steps", [](JoinBuilder& j) { j.active = 5; }, std::nullopt, false},
      {"no conditions: previous table, no pairs", [](JoinBuilder& j) { j.query.steps[0].conds.clear(); },
       ActivePair{"customers", "orders", {}}, false},
      {"cross kind", [](JoinBuilder& j) { j.query.steps[0].kind = JoinKind::Cross; },
       ActivePair{"customers", "orders", {{"id", "customer_id"}}}, false},
      {"two pairs on the base",
       [](JoinBuilder& j) {
         j.query.steps[0].conds.push_back({"name", "total", 0});
       },
       ActivePair{"customers", "orders", {{"id", "customer_id"}, {"name", "total"}}}, true},
  };
  for (const auto& c : cases) {
    // Each case changes its own builder, so a change such as active = 5 does not reach the next
    // one.
    auto j = loaded("customers", "orders");
    c.change(*j);
    EXPECT_EQ(j->active_pair(), c.pair) << c.name;
    EXPECT_EQ(j->count_key().has_value(), c.countable) << c.name;
  }

  // A step on two left tables: its pair names the first one only.
  auto two = loaded("customers", "orders");
  two->add_table("invoices");
  // The step now compares invoices with orders (position 1) and customers (position 0). Region
  // counts cover two tables, so there is no key, although active_pair still answers.
  two->query.steps[1].conds.push_back({"id", "id", 0});
  EXPECT_EQ(two->active_pair(), (ActivePair{"orders", "invoices", {{"id", "order_id"}}}));
  EXPECT_FALSE(two->count_key());
  // The same SQL for the same pair, so counts are cached per pair.
  two->active = 0;
  // Only the active step counts. The third table leaves the key for customers and orders as it
  // was.
  EXPECT_EQ(two->count_key(), b->count_key());
}

TEST(JoinBuilderModel, BuiltUsesChosenColumnsOnlyInChooseMode) {
  auto b = loaded("customers", "orders");
  const std::string all = b->built().sql;
  EXPECT_NE(all.find("SELECT"), std::string::npos);
  b->choose = true;
  EXPECT_EQ(b->built().sql, all) << "Choose with nothing chosen selects everything";
  b->chosen = {{1, "total"}, {0, "name"}};
  const std::string picked = b->built().sql;
  EXPECT_NE(picked, all);
  // The select list follows the order in which columns were chosen, not the order of the tables:
  // "total" from position 1 comes before "name" from position 0.
  EXPECT_LT(picked.find("o.total"), picked.find("c.name"));
  b->choose = false;
  EXPECT_EQ(b->built().sql, all);
  // With neither a base table nor a catalog the SQL is empty, which finish treats as nothing to
  // hand over.
  EXPECT_EQ(builder()->built().sql, "");
}

TEST(JoinBuilderModel, FinishClosesFirstAndCallsBackAfterwards) {
  std::vector<std::string> log;
  std::vector<std::function<void()>> deferred;
  Host host;
  host.focus = [&] { log.push_back("focus"); };
  host.dispatch = [&](keys::Action a) { log.push_back(a == keys::Action::MenuCancel ? "cancel" : "other"); };
  // Keeps the deferred calls in place of running them, so the test can look at the state in
  // between.
  host.defer = [&](std::function<void()> f) { deferred.push_back(std::move(f)); };

  auto empty = builder(std::nullopt, std::nullopt, host);
  empty->on_done = std::make_shared<OnDone>([&](const std::string&, bool) { log.push_back("done"); });
  empty->finish(true);
  EXPECT_TRUE(log.empty()) << "no SQL: the modal stays open";
  EXPECT_TRUE(deferred.empty());

  // No catalog is loaded here. The placeholder query on "orders" is enough to give SQL with the
  // default limit.
  auto b = builder("orders", std::nullopt, host);
  std::optional<std::pair<std::string, bool>> got;
  b->on_done = std::make_shared<OnDone>([&](const std::string& sql, bool run) {
    log.push_back("done");
    got = {sql, run};
  });
  b->finish(true);
  // The order matters: focus goes back first, then the modal is cancelled. "done" is missing
  // because the callback is still waiting in deferred.
  EXPECT_EQ(log, (std::vector<std::string>{"focus", "cancel"}));
  ASSERT_EQ(deferred.size(), 1u);
  b.reset();  // the modal released the builder before the deferred call
  // The builder is gone by now, so the deferred function has to hold the callback, the SQL and the
  // run flag itself and not reach back into the builder.
  deferred[0]();
  EXPECT_EQ(log.back(), "done");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, "SELECT o.*\nFROM orders o\nLIMIT 100;");
  EXPECT_TRUE(got->second);
}

TEST(JoinBuilderModel, DeveloperSettingsApplyOnceAfterTheLoad) {
  JoinDevSettings dev;
  dev.add = "invoices";
  dev.kind = JoinKind::FullAnti;
  dev.columns = true;
  dev.insert = JoinDevSettings::Insert::InsertAndRun;
  std::optional<bool> ran;
  // The default Host has none of the test's hooks. on_done has still run by the time loaded
  // returns, as the last check shows.
  auto b = builder("customers", "orders", {}, dev);
  b->on_done = std::make_shared<OnDone>([&](const std::string&, bool run) { ran = run; });
  EXPECT_FALSE(b->pick_open);
  b->loaded(shop());
  // Cleared once used, so a second load would not add the table and insert again.
  EXPECT_FALSE(b->dev);
  EXPECT_EQ(tables_of(*b), (std::vector<std::string>{"customers", "orders", "invoices"}));
  // The kind goes to the step that dev.add has just created, while the chosen columns are from the
  // first two tables.
  EXPECT_EQ(b->query.steps[1].kind, JoinKind::FullAnti);
  EXPECT_TRUE(b->choose);
  EXPECT_EQ(b->chosen, (std::vector<std::pair<std::size_t, std::string>>{{0, "name"}, {1, "customer_id"}}));
  EXPECT_EQ(ran, true);
}

}  // namespace
}  // namespace tavix::join_builder
