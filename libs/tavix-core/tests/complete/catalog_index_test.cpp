// The catalog index: relations read through it equal join inference's on
// random catalogs, the column-name lookup answers like a pass over every
// column, each catalog value gets an index of its own, kept however many
// catalogs are loaded after it and released with it, and a catalog prepared
// ahead answers as one whose index is built on demand.

#include "../../src/complete/catalog_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "../join/fixtures.hpp"
#include "tavix/complete/complete.hpp"
#include "tavix/complete/relations.hpp"
#include "tavix/join/query.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete {
namespace {
using tavix_test::make_catalog;

// The pool is small and full of near matches: names that differ only in case, an underscore or a
// plural ending, such as "users" and "Users", or "x_y" and "xy". Random draws therefore often put
// look-alikes, or the same name twice, into one catalog.
constexpr const char* kTables[] = {"user",       "users",     "order",        "orders", "order_item", "order_items",
                                   "OrderItems", "customers", "categories",   "boxes",  "addresses",  "class",
                                   "statuses",   "s",         "ies",          "x_y",    "xy",         "s_s",
                                   "i_es",       "ünï",       "sales.orders", "Users",  "t"};
constexpr const char* kColumns[] = {
    "id",          "ID",          "user_id", "userId", "UserID",   "order_id",  "orderid", "order_item_id",
    "customer_id", "category_id", "box_id",  "name",   "user__id", "a_id",      "uuid",    "x_y_id",
    "xy_id",       "s_s_id",      "ss_id",   "i_e_id", "ünï_id",   "status_id", "t_id",    "code"};
// Repeated entries weight the draw: no marker and "PRI" come up two times in six each, "MUL" and
// "UNI" once each.
constexpr const char* kMarkers[] = {"", "", "PRI", "PRI", "MUL", "UNI"};

Catalog random_catalog(std::mt19937& rng) {
  Catalog c;
  c.database = "shop";
  // One to fourteen draws, never zero: the foreign keys below and the join test take rng() modulo
  // tables.size(), which must not be 0.
  for (std::size_t t = 1 + rng() % 14; t-- > 0;) {
    const std::string name = kTables[rng() % std::size(kTables)];
    c.tables.push_back(name);  // a key may come twice
    auto& cols = c.table_columns[name];
    // A name drawn again keeps the columns of its first draw. Only if that draw gave none does it
    // get another chance.
    if (!cols.empty()) continue;
    for (std::size_t k = rng() % 7; k-- > 0;) {
      ColumnInfo col;
      col.name = kColumns[rng() % std::size(kColumns)];
      col.key = kMarkers[rng() % std::size(kMarkers)];
      cols.push_back(col);
    }
  }
  // Both ends come from the listed tables, so a key may point from a table to itself.
  for (std::size_t f = rng() % 4; f-- > 0;) {
    ForeignKey fk;
    fk.name = "fk" + std::to_string(f);
    fk.table = c.tables[rng() % c.tables.size()];
    fk.ref_table = c.tables[rng() % c.tables.size()];
    // One key in four points to another schema. The rest split evenly between no schema and
    // "SHOP", which differs from the catalog's "shop" only in case.
    fk.ref_schema = rng() % 4 == 0 ? "other" : (rng() % 2 ? "" : "SHOP");
    // Zero to two column pairs, drawn from the whole pool, so a key may name columns its table
    // does not have.
    for (std::size_t k = rng() % 3; k-- > 0;) {
      fk.columns.push_back(kColumns[rng() % std::size(kColumns)]);
      fk.ref_columns.push_back(kColumns[rng() % std::size(kColumns)]);
    }
    // Leaves the two lists unequal in length, for instance no columns against one referenced
    // column, so uneven keys are compared too.
    if (rng() % 5 == 0) fk.ref_columns.push_back("id");
    c.foreign_keys.push_back(fk);
  }
  return c;
}

TEST(CatalogIndex, RelationsEqualJoinInference) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int i = 0; i < 400; ++i) {
    const Catalog cat = random_catalog(rng);
    // The pointer from index_of is dropped when this statement ends, yet the loop goes on using
    // the index: the catalog itself keeps it alive.
    const auto& index = detail::index_of(cat)->joins(cat);
    for (const auto& table : cat.tables) ASSERT_EQ(detail::relations(cat, index, table), join::relations(cat, table));
    // No name in kTables is "missing", so this compares the answers for an unknown table.
    ASSERT_EQ(detail::relations(cat, index, "missing"), join::relations(cat, "missing"));
  }
}

// The public entry and a join step built on it give what join inference
// gives, step after step (the nearest related table decides).
TEST(CatalogIndex, PublicRelationsAndJoinStepsEqualJoinInference) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int i = 0; i < 300; ++i) {
    const Catalog cat = random_catalog(rng);
    for (const auto& table : cat.tables) ASSERT_EQ(complete::relations(cat, table), join::relations(cat, table));
    join::JoinQuery plain, indexed;
    plain.base = indexed.base = cat.tables[rng() % cat.tables.size()];
    // The next table may repeat the base or an earlier step. Both queries get the same sequence
    // and differ only in where relations come from.
    for (int k = 0; k < 3; ++k) {
      const std::string next = cat.tables[rng() % cat.tables.size()];
      plain.add_step(&cat, next, join::JoinKind::Inner, Driver::Postgres);
      indexed.add_step(&cat, next, join::JoinKind::Inner, Driver::Postgres,
                       [&cat](std::string_view t) { return complete::relations(cat, t); });
    }
    ASSERT_EQ(indexed.steps, plain.steps);
  }
}

TEST(CatalogIndex, ColumnNamesByPrefix) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int i = 0; i < 200; ++i) {
    const Catalog cat = random_catalog(rng);
    for (std::string_view prefix : {"", "u", "user", "id", "order_", "ü", "zzz"}) {
      // The first column of each name, in catalog order.
      std::vector<std::string> names, expected;
      // The prefix ignores case but the check for a repeated name does not. With users (id, ID)
      // and then orders (id), the prefix "id" expects "id users" and "ID users", and nothing from
      // orders.
      for (const auto& key : cat.tables)
        for (const auto& col : cat.columns(key))
          if (chars::istarts_with(col.name, prefix) && std::find(names.begin(), names.end(), col.name) == names.end()) {
            names.push_back(col.name);
            expected.push_back(col.name + " " + key);
          }
      std::vector<std::string> got;
      // Compares the table's key, not its position, so a key listed twice in cat.tables gives the
      // same text from either place.
      for (const auto& e : detail::index_of(cat)->names(cat).with_prefix(prefix))
        got.push_back(e.name + " " + cat.tables[e.table]);
      // Sorting leaves the order of the lookup out of the check, but a name returned twice still
      // fails it.
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, expected) << prefix;
    }
  }
}

TEST(CatalogIndex, EachCatalogValueHasItsOwn) {
  Catalog first = make_catalog("db", {{"users", {{"id", "PRI"}, {"name"}}}});
  EXPECT_EQ(detail::index_of(first), detail::index_of(first));

  DialectGuard guard(Driver::Mysql);
  auto labels = [](const Catalog& cat) {
    std::vector<std::string> out;
    // 8 is the length of "SELECT n", which puts the cursor at its end. The "n" leaves out the
    // column "id".
    for (const auto& c : complete_impl("SELECT n", 8, &cat, {}).completions)
      if (c.kind == CompletionKind::Column) out.push_back(c.label);
    return out;
  };
  EXPECT_EQ(labels(first), std::vector<std::string>{"name"});

  // A copy changed after its original was used.
  Catalog copy = first;
  // The labels call above has already used the original's index, so a copy that shared it would
  // still offer "name".
  copy.table_columns["users"][1].name = "nickname";
  EXPECT_NE(detail::index_of(copy), detail::index_of(first));
  EXPECT_EQ(labels(copy), std::vector<std::string>{"nickname"});

  // A catalog moved away from and filled again.
  Catalog moved = std::move(first);
  first = make_catalog("db", {{"users", {{"id", "PRI"}, {"nation"}}}});
  // Offering "name" here would mean the refilled catalog still answered from the index of its
  // former contents.
  EXPECT_EQ(labels(first), std::vector<std::string>{"nation"});
  EXPECT_EQ(labels(moved), std::vector<std::string>{"name"});
}

TEST(CatalogIndex, PreparedTablesStayWithTheirCatalog) {
  std::mt19937 rng(5);
  std::vector<Catalog> loaded;
  loaded.reserve(6);
  for (int i = 0; i < 6; ++i) loaded.push_back(random_catalog(rng));
  std::vector<std::shared_ptr<const detail::CatalogIndex>> prepared;
  for (const Catalog& cat : loaded) {
    prepare_catalog(cat);
    prepared.push_back(detail::index_of(cat));
  }
  // A weak pointer does not keep the index alive, so once the vector is cleared only the catalog's
  // own hold can stop it from expiring.
  std::weak_ptr<const detail::CatalogIndex> first = prepared.front();
  prepared.clear();
  ASSERT_FALSE(first.expired());
  const auto again = detail::index_of(loaded.front());
  EXPECT_EQ(again, first.lock());
  EXPECT_TRUE(again->built());

  // Released with the catalog.
  std::weak_ptr<const detail::CatalogIndex> last = detail::index_of(loaded.back());
  loaded.pop_back();
  EXPECT_TRUE(last.expired());
}

TEST(CatalogIndex, PreparedCatalogAnswersAsOneBuiltOnDemand) {
  constexpr const char* kProbes[] = {"SELECT * FROM o", "SELECT * FROM orders o JOIN ",
                                     "SELECT * FROM users u JOIN orders o ON ", "SELECT u", "SELECT * FROM sales."};
  std::mt19937 rng(11);
  DialectGuard guard(Driver::Mysql);
  for (int round = 0; round < 60; ++round) {
    const Catalog on_demand = random_catalog(rng);
    const Catalog prepared = on_demand;  // a value, and an index, of its own
    prepare_catalog(prepared);
    EXPECT_TRUE(detail::index_of(prepared)->built());
    // Asking for an index does not build it. This check has to come before the probes, since
    // completing against the catalog may build it.
    EXPECT_FALSE(detail::index_of(on_demand)->built());
    for (const std::string probe : kProbes) {
      EXPECT_EQ(complete_impl(probe, probe.size(), &prepared, {}).completions,
                complete_impl(probe, probe.size(), &on_demand, {}).completions)
          << probe;
    }
  }
}

}  // namespace
}  // namespace tavix_core::complete
