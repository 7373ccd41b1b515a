#include "tavix/join/query.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace tavix_core::join {
namespace {

constexpr Driver My = Driver::Mysql;
constexpr Driver Ms = Driver::Mssql;
constexpr Driver Pg = Driver::Postgres;

// orders o joined to customers c on o.customer_id = c.id, limit 100.
JoinQuery orders_customers(JoinKind kind, std::optional<std::uint64_t> limit = 100) {
  JoinQuery q;
  q.limit = limit;
  q.base = "orders";
  q.base_alias = "o";
  q.steps.push_back({"customers", "c", {{"customer_id", "id", 0}}, kind});
  return q;
}

struct BuildCase {
  const char* name;
  JoinKind kind;
  Driver dialect;
  const char* sql;
  std::vector<std::string> notes;
};

const std::string kFullNote =
    "MySQL has no FULL OUTER JOIN: written as LEFT JOIN (all left rows) UNION ALL RIGHT JOIN … WHERE <left key> IS "
    "NULL (the right rows with no match).";
const std::string kFullAntiNote =
    "MySQL has no FULL OUTER JOIN: written as LEFT JOIN … WHERE <right key> IS NULL UNION ALL RIGHT JOIN … WHERE "
    "<left key> IS NULL.";

TEST(JoinBuild, OneStepPerKindAndDialect) {
  const BuildCase cases[] = {
      {"left mysql",
       JoinKind::Left,
       My,
       "SELECT o.*, c.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id\nLIMIT 100;",
       {}},
      {"left mssql",
       JoinKind::Left,
       Ms,
       "SELECT TOP (100) o.*, c.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id;",
       {}},
      {"inner postgres",
       JoinKind::Inner,
       Pg,
       "SELECT o.*, c.*\nFROM orders o\nINNER JOIN customers c ON o.customer_id = c.id\nLIMIT 100;",
       {}},
      {"right",
       JoinKind::Right,
       My,
       "SELECT o.*, c.*\nFROM orders o\nRIGHT JOIN customers c ON o.customer_id = c.id\nLIMIT 100;",
       {}},
      {"left anti",
       JoinKind::LeftAnti,
       My,
       "SELECT o.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id\nWHERE c.id IS NULL\nLIMIT 100;",
       {}},
      {"right anti",
       JoinKind::RightAnti,
       My,
       "SELECT c.*\nFROM orders o\nRIGHT JOIN customers c ON o.customer_id = c.id\nWHERE o.customer_id IS NULL\n"
       "LIMIT 100;",
       {}},
      {"full anti postgres",
       JoinKind::FullAnti,
       Pg,
       "SELECT o.*, c.*\nFROM orders o\nFULL OUTER JOIN customers c ON o.customer_id = c.id\n"
       "WHERE (o.customer_id IS NULL OR c.id IS NULL)\nLIMIT 100;",
       {}},
      {"full mysql",
       JoinKind::Full,
       My,
       "SELECT o.*, c.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id\nUNION ALL\n"
       "SELECT o.*, c.*\nFROM orders o\nRIGHT JOIN customers c ON o.customer_id = c.id\n"
       "WHERE o.customer_id IS NULL\nLIMIT 100;",
       {kFullNote}},
      {"full anti mysql",
       JoinKind::FullAnti,
       My,
       "SELECT o.*, c.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id\nWHERE c.id IS NULL\n"
       "UNION ALL\nSELECT o.*, c.*\nFROM orders o\nRIGHT JOIN customers c ON o.customer_id = c.id\n"
       "WHERE o.customer_id IS NULL\nLIMIT 100;",
       {kFullAntiNote}},
      {"cross", JoinKind::Cross, Pg, "SELECT o.*, c.*\nFROM orders o\nCROSS JOIN customers c\nLIMIT 100;", {}},
  };
  for (const auto& c : cases) {
    auto out = build(orders_customers(c.kind), c.dialect);
    EXPECT_EQ(out.sql, c.sql) << c.name;
    EXPECT_EQ(out.notes, c.notes) << c.name;
  }
}

TEST(JoinBuild, NoConditionsNoLimitAndPicks) {
  auto q = orders_customers(JoinKind::Inner, std::nullopt);
  q.steps[0].conds.clear();
  const std::string note = "No ON condition for customers: every pair of rows matches (like a CROSS JOIN).";
  EXPECT_EQ(build(q, Pg).sql, "SELECT o.*, c.*\nFROM orders o\nINNER JOIN customers c ON TRUE;");
  EXPECT_EQ(build(q, My).sql, "SELECT o.*, c.*\nFROM orders o\nINNER JOIN customers c ON 1 = 1;");
  EXPECT_EQ(build(q, Ms).notes, std::vector<std::string>{note});
  q.steps[0].kind = JoinKind::Cross;
  EXPECT_TRUE(build(q, My).notes.empty());

  // Conditions that point at the step itself give the always-true ON, no note.
  auto self = orders_customers(JoinKind::Inner, std::nullopt);
  self.steps[0].conds = {{"id", "id", 1}};
  EXPECT_EQ(build(self, My).sql, "SELECT o.*, c.*\nFROM orders o\nINNER JOIN customers c ON 1 = 1;");
  EXPECT_TRUE(build(self, My).notes.empty());

  auto picked = orders_customers(JoinKind::Left, std::nullopt);
  picked.picks = {PickColumn{"total", 0}, PickAll{1}, PickAll{5}, PickColumn{"order", 1}};
  EXPECT_EQ(build(picked, Pg).sql,
            "SELECT o.total, c.*, c.\"order\"\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id;");
  picked.picks = {PickAll{2}};
  EXPECT_EQ(build(picked, Pg).sql, "SELECT *\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id;");
}

TEST(JoinBuild, MysqlEmulatesOneFullJoin) {
  JoinQuery q = orders_customers(JoinKind::Full, std::nullopt);
  q.steps.push_back({"products", "p", {{"id", "id", 0}}, JoinKind::FullAnti});
  auto out = build(q, My);
  EXPECT_EQ(out.notes,
            (std::vector<std::string>{
                "MySQL can emulate only one FULL join per query: the join to products was written as a LEFT join.",
                kFullNote}));
  EXPECT_EQ(out.sql,
            "SELECT o.*, c.*, p.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id\n"
            "LEFT JOIN products p ON o.id = p.id\nWHERE p.id IS NULL\nUNION ALL\n"
            "SELECT o.*, c.*, p.*\nFROM orders o\nRIGHT JOIN customers c ON o.customer_id = c.id\n"
            "LEFT JOIN products p ON o.id = p.id\nWHERE o.customer_id IS NULL\n  AND p.id IS NULL;");
}

// Without a condition the second half adds the right rows only when the left
// side is empty, as FULL JOIN ON TRUE does; it must not repeat the product.
TEST(JoinBuild, MysqlFullJoinWithoutConditionCountsOnce) {
  auto q = orders_customers(JoinKind::Full, std::nullopt);
  q.steps[0].conds.clear();
  auto out = build(q, My);
  EXPECT_EQ(out.sql,
            "SELECT o.*, c.*\nFROM orders o\nLEFT JOIN customers c ON 1 = 1\nUNION ALL\n"
            "SELECT o.*, c.*\nFROM orders o\nRIGHT JOIN customers c ON 1 = 1\n"
            "WHERE NOT EXISTS (SELECT 1 FROM orders o);");
}

// A RIGHT join after the FULL one would add its unmatched rows to both halves.
TEST(JoinBuild, MysqlFullJoinFollowedByRightJoinIsWrittenLeft) {
  auto q = orders_customers(JoinKind::Full, std::nullopt);
  q.steps.push_back({"products", "p", {{"id", "id", 0}}, JoinKind::Right});
  auto out = build(q, My);
  EXPECT_EQ(out.sql,
            "SELECT o.*, c.*, p.*\nFROM orders o\nLEFT JOIN customers c ON o.customer_id = c.id\n"
            "RIGHT JOIN products p ON o.id = p.id;");
  EXPECT_EQ(out.notes, (std::vector<std::string>{"MySQL can emulate a FULL join only when no RIGHT join follows it: "
                                                 "the join to customers was written as a LEFT join."}));
  // PostgreSQL writes it as it is.
  EXPECT_NE(build(q, Pg).sql.find("FULL OUTER JOIN customers c"), std::string::npos);
}

TEST(JoinBuild, HiddenSidesOfAntiJoins) {
  JoinQuery q;
  q.base = "orders";
  q.base_alias = "o";
  q.steps.push_back({"customers", "c", {{"customer_id", "id", 0}}, JoinKind::Inner});
  q.steps.push_back({"products", "p", {{"id", "id", 1}}, JoinKind::RightAnti});
  auto sql = build(q, Pg).sql;
  EXPECT_EQ(sql.substr(0, sql.find('\n')), "SELECT o.*, p.*");
  q.steps[1].conds.clear();
  sql = build(q, Pg).sql;
  EXPECT_EQ(sql.substr(0, sql.find('\n')), "SELECT c.*, p.*");
}

TEST(JoinNames, IdentAndTableRef) {
  const std::tuple<Driver, const char*, const char*> cases[] = {
      {Pg, "Orders", "\"Orders\""},
      {My, "Orders", "Orders"},
      {Ms, "Orders", "Orders"},
      {My, "order", "`order`"},
      {Ms, "user", "[user]"},
      {Pg, "group", "\"group\""},
      {My, "2fa", "`2fa`"},
      {Pg, "Order Details", "\"Order Details\""},
      {My, "customer_id", "customer_id"},
      {Ms, "a]b", "[a]]b]"},
      {My, "", "``"},
      {Ms, "tran", "[tran]"},
      {Pg, "search_path", "\"search_path\""},
  };
  for (const auto& [d, name, sql] : cases) EXPECT_EQ(ident(d, name), sql) << name;

  EXPECT_EQ(table_ref(Pg, "sales.Orders"), "sales.\"Orders\"");
  EXPECT_EQ(table_ref(Ms, "sales.order"), "sales.[order]");
  EXPECT_EQ(table_ref(My, "sales.orders"), "`sales.orders`");
  EXPECT_EQ(table_ref(Pg, ".orders"), "\".orders\"");
  EXPECT_EQ(table_ref(Pg, "a.b.c"), "a.\"b.c\"");
}

TEST(JoinNames, Keywords) {
  EXPECT_TRUE(is_keyword(My, "ORDER"));
  EXPECT_TRUE(is_keyword(My, "some"));
  EXPECT_TRUE(is_keyword(My, "select"));
  EXPECT_TRUE(is_keyword(My, "transaction"));  // from START TRANSACTION
  EXPECT_TRUE(is_keyword(Pg, "is"));
  EXPECT_FALSE(is_keyword(My, "orders"));
  EXPECT_FALSE(is_keyword(My, "order by"));
  EXPECT_FALSE(is_keyword(Pg, "o"));
}

TEST(JoinNames, AliasesAndConditions) {
  const std::tuple<const char*, std::vector<std::string>, const char*> cases[] = {
      {"orders", {}, "o"},
      {"order_items", {}, "oi"},
      {"OrderItems", {}, "oi"},
      {"orders", {"O"}, "o2"},
      {"orders", {"o", "o2"}, "o3"},
      {"in_stock", {}, "is2"},
      {"123", {}, "t"},
      {"éclair", {}, "t"},
      {"sales.user_accounts", {}, "ua"},
      {"2fa_codes", {}, "c"},
      {"on", {}, "o"},
  };
  for (const auto& [table, taken, alias] : cases) EXPECT_EQ(alias_for(Pg, table, taken), alias) << table;

  EXPECT_EQ(condition(My, "l", "r", {{"customer_id", "id"}}), "r.id = l.customer_id");
  EXPECT_EQ(condition(Pg, "a", "b", {{"x", "Y"}, {"k", "order"}}), "b.\"Y\" = a.x AND b.\"order\" = a.k");
  EXPECT_EQ(condition(My, "a", "b", {}), "");
}

TEST(JoinRegions, CountsStatement) {
  EXPECT_EQ(region_counts_sql(My, "orders", "customers", {{"customer_id", "id"}}),
            "SELECT (SELECT COUNT(*) FROM orders l WHERE NOT EXISTS (SELECT 1 FROM customers r WHERE r.id = "
            "l.customer_id)) AS a_only, (SELECT COUNT(*) FROM orders l INNER JOIN customers r ON r.id = "
            "l.customer_id) AS matched, (SELECT COUNT(*) FROM customers r WHERE NOT EXISTS (SELECT 1 FROM orders l "
            "WHERE r.id = l.customer_id)) AS b_only");
  // Without pairs every pair of rows matches; the statement stays valid.
  auto empty = region_counts_sql(Pg, "Orders", "c", {});
  EXPECT_EQ(empty,
            "SELECT (SELECT COUNT(*) FROM \"Orders\" l WHERE NOT EXISTS (SELECT 1 FROM c r WHERE TRUE)) AS a_only, "
            "(SELECT COUNT(*) FROM \"Orders\" l INNER JOIN c r ON TRUE) AS matched, (SELECT COUNT(*) FROM c r WHERE "
            "NOT EXISTS (SELECT 1 FROM \"Orders\" l WHERE TRUE)) AS b_only");
  EXPECT_EQ(region_counts_sql(Ms, "a", "b", {}).find("WHERE )"), std::string::npos);
  EXPECT_NE(region_counts_sql(My, "a", "b", {}).find("WHERE 1 = 1)"), std::string::npos);
}

TEST(JoinQueryModel, AddStepPrefersTheLatestRelatedTable) {
  auto cat = tavix_test::shop_catalog();
  JoinQuery q;
  q.base = "customers";
  q.base_alias = "c";
  q.add_step(&cat, "orders", JoinKind::Inner, My);
  ASSERT_EQ(q.steps.size(), 1u);
  EXPECT_EQ(q.steps[0].alias, "o");
  EXPECT_EQ(q.steps[0].conds, (std::vector<Cond>{{"id", "customer_id", 0}}));
  // sales.invoices relates to customers and to orders: orders, the latest, decides.
  q.add_step(&cat, "sales.invoices", JoinKind::Left, My);
  EXPECT_EQ(q.steps[1].alias, "i");
  EXPECT_EQ(q.steps[1].conds, (std::vector<Cond>{{"id", "order_id", 1}}));
  EXPECT_EQ(q.aliases(), (std::vector<std::string>{"c", "o", "i"}));

  // Without relations the first same-named pair with the base; without a
  // catalog no condition at all.
  auto loose = tavix_test::make_catalog(
      "db",
      {{"a", {{"id", "PRI"}, {"code_id", "MUL"}}}, {"b", {{"id", "PRI"}, {"code_id", "MUL"}}}, {"code", {{"x"}}}});
  JoinQuery lq;
  lq.base = "a";
  lq.base_alias = "a";
  lq.add_step(&loose, "b", JoinKind::Inner, Pg);
  EXPECT_EQ(lq.steps[0].conds, (std::vector<Cond>{{"code_id", "code_id", 0}}));
  EXPECT_EQ(lq.steps[0].alias, "b");
  lq.add_step(nullptr, "b", JoinKind::Inner, Pg);
  EXPECT_EQ(lq.steps[1].alias, "b2");
  EXPECT_TRUE(lq.steps[1].conds.empty());
}

}  // namespace
}  // namespace tavix_core::join
