/*
 * Checks completion without a server, on small catalogs built in memory. Most tests pass a
 * statement with a bar at the cursor through at(), which removes the bar, sets the dialect and
 * calls complete_impl; find(), labels() and has_kind() then pick candidates from the result.
 * Expected scores are exact sums of how well the typed word matches and a bonus for the kind of
 * candidate, so a change in ranking shows up here as a changed number. The last tests call the
 * tokenizer, the scoring helper add() and the dialect guard directly. The dialect is shared state,
 * which is why code that depends on it runs under a guard.
 */
#include "tavix/complete/complete.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../join/fixtures.hpp"
#include "tavix/complete/join_suggest.hpp"

namespace tavix_core::complete {
namespace {
using tavix_test::make_catalog;
using tavix_test::make_fk;
using K = CompletionKind;

constexpr Driver My = Driver::Mysql;
constexpr Driver Ms = Driver::Mssql;
constexpr Driver Pg = Driver::Postgres;

// Columns are given as name, key and type; without a type the tests expect "int". Several tests
// count the contents, such as five tables in all and six columns in users, so additions here
// change their numbers. `odd` holds names that need quotes, next to user_id, which doesn't.
Catalog shop() {
  return make_catalog(
      "shop",
      {
          {"users",
           {{"id", "PRI"},
            {"name", "", "varchar(80)"},
            {"email", "UNI", "varchar(120)"},
            {"created_at", "", "datetime"},
            {"status", "", "varchar(10)"},
            {"role", "", "varchar(10)"}}},
          {"orders",
           {{"id", "PRI"}, {"user_id", "MUL"}, {"total", "", "decimal(10,2)"}, {"created_at", "", "datetime"}}},
          {"order_items", {{"id", "PRI"}, {"order_id", "MUL"}, {"product_id", "MUL"}, {"qty"}}},
          {"products", {{"id", "PRI"}, {"name", "", "varchar(80)"}}},
          {"odd", {{"from"}, {"2fa"}, {"full name"}, {"user_id"}, {"order"}, {"key"}}},
      },
      {make_fk("fk_orders_user", "orders", {"user_id"}, "users", {"id"}),
       make_fk("fk_items_order", "order_items", {"order_id"}, "orders", {"id"})});
}

// Completes `marked` at its "|".
CompletionResult at(std::string_view marked, const Catalog* cat, Driver d = My,
                    const std::vector<std::string>& dbs = {}) {
  // The bar is required, and the first one counts. `cat` may be null, which stands for completing
  // without a catalog.
  auto pos = marked.find('|');
  std::string text(marked.substr(0, pos));
  text += marked.substr(pos + 1);
  DialectGuard guard(d);
  return complete_impl(text, pos, cat, dbs);
}

// The kind is part of the search because one label can occur as a table, a column and an alias.
// The pointer refers into `r`: with a temporary result it may be used within the same expression
// but not stored. It is null when nothing matches.
const Completion* find(const CompletionResult& r, std::string_view label, K kind) {
  for (const auto& c : r.completions)
    if (c.label == label && c.kind == kind) return &c;
  return nullptr;
}

// Keeps the order of the list, and several tests compare it unsorted, so they check order as well
// as content.
std::vector<std::string> labels(const CompletionResult& r, K kind) {
  std::vector<std::string> out;
  for (const auto& c : r.completions)
    if (c.kind == kind) out.push_back(c.label);
  return out;
}

bool has_kind(const CompletionResult& r, K kind) {
  return std::any_of(r.completions.begin(), r.completions.end(), [&](const Completion& c) { return c.kind == kind; });
}

TEST(Complete, EmptyEditorGivesFunctionsThenKeywords) {
  auto r = at("|", nullptr);
  // The 49 functions and 99 keywords are fixed counts: a new built-in changes them and, if it is a
  // function, moves the first keyword away from index 49. The check is fatal because the lines
  // below index into the list.
  ASSERT_EQ(r.completions.size(), 49u + 99u);
  EXPECT_EQ(r.completions[0].label, "IF");
  EXPECT_EQ(r.completions[0].insert, "IF()");
  EXPECT_EQ(r.completions[0].detail, "flow");
  EXPECT_EQ(r.completions[1].label, "ABS");
  for (std::size_t i = 0; i < r.completions.size(); ++i) {
    EXPECT_EQ(r.completions[i].kind, i < 49 ? K::Function : K::Keyword) << i;
    // With nothing typed there is no match part, so the score is the bare bonus of the kind. Both
    // are negative, which puts functions and keywords below tables, columns and aliases.
    EXPECT_EQ(r.completions[i].score, i < 49 ? -50 : -100) << i;
  }
  EXPECT_EQ(r.completions[49].label, "AS");
  // The insert differs from the label: it ends in the empty parentheses of the window, which the
  // label leaves out.
  EXPECT_EQ(find(r, "ROW_NUMBER() OVER ", K::Function)->insert, "ROW_NUMBER() OVER ()");
  EXPECT_EQ(r.start, 0u);
  EXPECT_EQ(r.end, 0u);
}

TEST(Complete, TablePosition) {
  auto cat = shop();
  auto r = at("SELECT * FROM us|", &cat, My, {"users_db", "mysql"});
  ASSERT_EQ(r.completions.size(), 3u);
  // The expected match part fits 1000 minus the letters still missing: `us` leaves three of users,
  // so 997, plus 200 for a table. users_db leaves six and has no bonus, so 994. products merely
  // contains u and s in that order and gets 294 plus 200. The database mysql has no u and is
  // dropped.
  EXPECT_EQ(r.completions[0], (Completion{"users", "users", "", 997 + 200, K::Table}));
  EXPECT_EQ(r.completions[1], (Completion{"users_db", "users_db.", "database", 994, K::Database}));
  EXPECT_EQ(r.completions[2].label, "products");
  EXPECT_EQ(r.completions[2].score, 294 + 200);
  EXPECT_EQ(r.start, 14u);
  EXPECT_EQ(r.end, 16u);

  auto cte = at("WITH us_recent AS (SELECT 1) SELECT * FROM us|", &cat);
  // us_recent leaves seven letters, so 993, and a CTE has a bonus of 300. The sum of 1293 puts it
  // above users with 1197, although users is the closer match.
  EXPECT_EQ(cte.completions[0], (Completion{"us_recent", "us_recent", "CTE", 993 + 300, K::Table}));

  // After a comma in a FROM list, and without a catalog only CTEs and databases.
  EXPECT_NE(find(at("SELECT * FROM users, |", &cat), "orders", K::Table), nullptr);
  // With a null catalog the one known database is the whole list, so functions and keywords are
  // not offered at a table position either.
  auto bare = at("SELECT * FROM |", nullptr, My, {"shop"});
  ASSERT_EQ(bare.completions.size(), 1u);
  EXPECT_EQ(bare.completions[0].kind, K::Database);
}

TEST(Complete, ColumnsOfOneReference) {
  auto cat = shop();
  auto r = at("SELECT * FROM users WHERE na|", &cat);
  ASSERT_FALSE(r.completions.empty());
  // 998 for two missing letters plus 300 for a column. With a single table in FROM the insert has
  // no qualifier.
  EXPECT_EQ(r.completions[0], (Completion{"name", "name", "varchar(80)", 998 + 300, K::Column}));
  EXPECT_TRUE(has_kind(r, K::Function));
  EXPECT_TRUE(has_kind(r, K::Keyword));

  auto all = at("SELECT * FROM users WHERE |", &cat);
  // Nothing is typed, so the bonus shows alone. The one point between created_at and the pair
  // status and role is enough to sort those two lower.
  EXPECT_EQ(find(all, "created_at", K::Column)->score, 300);
  EXPECT_EQ(find(all, "status", K::Column)->score, 299);
  EXPECT_EQ(find(all, "role", K::Column)->score, 299);
  // A lone table's name is not offered as an alias, since its columns need no qualifier.
  EXPECT_FALSE(has_kind(all, K::Alias));
}

TEST(Complete, ColumnsOfSeveralReferences) {
  auto cat = shop();
  // With two references, inserts are qualified: by the alias `u` for users and by the table name
  // for orders, which has no alias. The detail then also names the table.
  auto r = at("SELECT | FROM users u, orders", &cat);
  EXPECT_EQ(*find(r, "total", K::Column),
            (Completion{"total", "orders.total", "orders · decimal(10,2)", 300, K::Column}));
  // One id: the first reference's, as u.id.
  auto ids =
      std::count_if(r.completions.begin(), r.completions.end(), [](const Completion& c) { return c.label == "id"; });
  // users and orders both have an id, but the label may appear once. The reference that comes
  // first in FROM supplies it.
  EXPECT_EQ(ids, 1);
  EXPECT_EQ(find(r, "id", K::Column)->insert, "u.id");
  // The alias bonus of 150 lies between columns at 300 and functions at -50.
  EXPECT_EQ(*find(r, "u", K::Alias), (Completion{"u", "u", "users", 150, K::Alias}));
  EXPECT_EQ(*find(r, "orders", K::Alias), (Completion{"orders", "orders", "orders", 150, K::Alias}));

  EXPECT_EQ(labels(at("SELECT | FROM users, orders, products", &cat), K::Alias),
            (std::vector<std::string>{"users", "orders", "products"}));
  EXPECT_EQ(labels(at("UPDATE users, orders SET |", &cat), K::Alias), (std::vector<std::string>{"users", "orders"}));
}

TEST(Complete, QualifiedWords) {
  auto cat = shop();
  auto r = at("SELECT u.| FROM users u", &cat);
  // After a qualifier the list holds the columns alone, six for users, and their bonus is 100
  // instead of 300. `role` is again one point lower.
  ASSERT_EQ(r.completions.size(), 6u);
  EXPECT_EQ(r.completions[0], (Completion{"id", "id", "int", 100, K::Column}));
  EXPECT_EQ(find(r, "role", K::Column)->score, 99);
  EXPECT_EQ(at("SELECT u.na| FROM users u", &cat).completions.size(), 1u);
  // By table name, and by catalog key without a reference.
  EXPECT_NE(find(at("SELECT users.| FROM users", &cat), "email", K::Column), nullptr);
  // The inner query doesn't mention orders, so the qualifier is looked up among the catalog's
  // tables, without regard to case.
  EXPECT_NE(find(at("SELECT * FROM users WHERE EXISTS (SELECT 1 FROM x WHERE ORDERS.t|", &cat), "total", K::Column),
            nullptr);
  // An unknown qualifier gives an empty list rather than falling back to functions and keywords,
  // which could not follow the dot. The same holds for a known alias without a catalog.
  EXPECT_TRUE(at("SELECT zz.| FROM users", &cat).completions.empty());
  EXPECT_TRUE(at("SELECT u.| FROM users u", nullptr).completions.empty());

  // A qualifier equal to the database lists its tables, also right after FROM.
  EXPECT_EQ(at("SELECT shop.| FROM users", &cat).completions.size(), 5u);
  auto db = at("SELECT * FROM shop.|", &cat);
  ASSERT_EQ(db.completions.size(), 5u);
  EXPECT_NE(find(db, "order_items", K::Table), nullptr);
  // `ord` fits orders and order_items; products and odd don't contain these letters in that order.
  EXPECT_EQ(at("SELECT * FROM shop.ord|", &cat).completions.size(), 2u);
}

TEST(Complete, SchemaQualifiers) {
  // Catalog keys carry the schema except for tables of the default one, so in PostgreSQL `public`
  // has to select the keys without a dot.
  auto cat = make_catalog("app", {{"users", {{"id", "PRI"}}},
                                  {"sales.orders", {{"id", "PRI"}, {"user_id"}}},
                                  {"sales.order_items", {{"id"}}},
                                  {"sales.Order Details", {{"id"}}}});
  auto pub = at("SELECT * FROM public.|", &cat, Pg);
  EXPECT_EQ(labels(pub, K::Table), (std::vector<std::string>{"users"}));
  auto sales = at("SELECT * FROM sales.|", &cat, Pg);
  // Once the schema is typed, labels and inserts drop it; repeating it would give
  // sales.sales.orders.
  EXPECT_EQ(labels(sales, K::Table), (std::vector<std::string>{"orders", "order_items", "Order Details"}));
  EXPECT_EQ(find(sales, "Order Details", K::Table)->insert, "\"Order Details\"");
  // A schema-qualified reference resolves its columns through its key.
  EXPECT_NE(find(at("SELECT o.| FROM sales.orders o", &cat, Pg), "user_id", K::Column), nullptr);
  EXPECT_NE(find(at("SELECT | FROM sales.orders", &cat, Pg), "user_id", K::Column), nullptr);
  // Without a qualifier the schema is part of the insert, and each part is quoted by its own need:
  // sales stays bare while the mixed-case name with a space gets quotes.
  EXPECT_EQ(find(at("SELECT * FROM |", &cat, Pg), "sales.Order Details", K::Table)->insert, "sales.\"Order Details\"");
}

// schema.table.| names that schema's table, never a same-named one elsewhere.
TEST(Complete, SchemaTableQualifierTakesThatSchemasTable) {
  auto cat = make_catalog("app", {{"orders", {{"id", "PRI"}, {"total"}}},
                                  {"archive.orders", {{"id", "PRI"}, {"archived_at"}}},
                                  {"sales.invoices", {{"id"}}}});
  struct Case {
    const char* text;
    Driver dialect;
    std::vector<std::string> columns;
  };
  // The rows with an empty list are the strict ones: schema sales exists but has no orders, and
  // `other` doesn't exist, so the orders table named in FROM must not stand in. In MySQL the first
  // part is the database, which is why app.orders matches.
  const Case cases[] = {
      {"SELECT archive.orders.| FROM archive.orders", Pg, {"id", "archived_at"}},
      {"SELECT \"archive\".\"orders\".| FROM archive.orders", Pg, {"id", "archived_at"}},
      {"SELECT public.orders.| FROM orders", Pg, {"id", "total"}},
      {"SELECT sales.orders.| FROM orders", Pg, {}},
      {"SELECT app.orders.| FROM orders", My, {"id", "total"}},
      {"SELECT other.orders.| FROM orders", My, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(labels(at(c.text, &cat, c.dialect), K::Column), c.columns) << c.text;
}

TEST(Complete, NothingInsideLiteralsAndComments) {
  auto cat = shop();
  // Each text leaves a literal or comment open at the cursor. The doubled quote in PostgreSQL and
  // the backslash in MySQL do not end the string. Double quotes are a string in the MySQL row.
  // Start and end both go to 0, so there is no range to replace.
  const std::pair<const char*, Driver> empty[] = {
      {"SELECT 'abc|", My}, {"SELECT 1 -- co|", My}, {"SELECT 1 # co|", My}, {"SELECT /* x |", Pg},
      {"SELECT \"ab|", My}, {"SELECT 'it''s |", Pg}, {"SELECT 'a\\'b|", My},
  };
  for (const auto& [text, d] : empty) {
    auto r = at(text, &cat, d);
    EXPECT_TRUE(r.completions.empty()) << text;
    EXPECT_EQ(r.start, 0u) << text;
    EXPECT_EQ(r.end, 0u) << text;
  }
  // An open quote that begins a name must still complete: the backtick in MySQL and the double
  // quote in PostgreSQL, the same text that is a string for MySQL above.
  EXPECT_FALSE(at("SELECT * FROM `us|", &cat, My).completions.empty());
  EXPECT_FALSE(at("SELECT \"ab|", &cat, Pg).completions.empty());
}

TEST(Complete, ReservedAndOddNamesAreQuoted) {
  auto cat = shop();
  auto r = at("SELECT * FROM odd WHERE |", &cat);
  const std::pair<const char*, const char*> inserts[] = {
      {"from", "`from`"},     {"2fa", "`2fa`"},     {"full name", "`full name`"},
      {"user_id", "user_id"}, {"order", "`order`"}, {"key", "`key`"},
  };
  // Reserved words, a leading digit and a space each force quotes; user_id shows that plain names
  // stay as they are.
  for (const auto& [label, insert] : inserts) EXPECT_EQ(find(r, label, K::Column)->insert, insert) << label;

  // `Orders` is quoted for PostgreSQL alone, where an unquoted name is folded to lower case and
  // would miss the table.
  const std::tuple<Driver, const char*, const char*> names[] = {
      {My, "group", "`group`"},
      {Ms, "user", "[user]"},
      {Pg, "table", "\"table\""},
      {Pg, "Orders", "\"Orders\""},
      {My, "Orders", "Orders"},
      {Ms, "Orders", "Orders"},
      {Pg, "", ""},
      {My, "user_id", "user_id"},
  };
  for (const auto& [d, name, sql] : names) {
    DialectGuard g(d);
    EXPECT_EQ(quote_if_needed(name), sql) << name;
  }
  DialectGuard g(Pg);
  // In PostgreSQL the name is split at the dot and its parts are quoted separately. With nothing
  // before the dot there is no schema, so ".x" is one name. MySQL doesn't split, and "a.b" is
  // quoted as a whole.
  EXPECT_EQ(quote_name("sales.Order Details"), "sales.\"Order Details\"");
  EXPECT_EQ(quote_name(".x"), "\".x\"");
  DialectGuard g2(My);
  EXPECT_EQ(quote_name("a.b"), "`a.b`");
}

TEST(Complete, QuotedTablesStayQuotedInInserts) {
  auto cat = make_catalog(
      "shop", {{"orders", {{"id", "PRI"}}}, {"Order Details", {{"id", "PRI"}, {"order_id"}, {"Unit Price"}}}});
  EXPECT_EQ(find(at("SELECT * FROM Ord|", &cat), "Order Details", K::Table)->insert, "`Order Details`");
  auto clause = at("SELECT * FROM `Order Details` JOIN |", &cat);
  ASSERT_FALSE(clause.completions.empty());
  // This catalog declares no foreign key, so the condition comes from the names: order_id points
  // to the id of orders. The new table gets the alias `o`, while the table already in the text has
  // none and must be referred to by its full quoted name.
  EXPECT_EQ(clause.completions[0].insert, "orders o ON o.id = `Order Details`.order_id");
  auto multi = at("SELECT | FROM `Order Details`, orders", &cat);
  EXPECT_EQ(find(multi, "Unit Price", K::Column)->insert, "`Order Details`.`Unit Price`");
  EXPECT_EQ(find(multi, "Order Details", K::Alias)->insert, "`Order Details`");

  // PostgreSQL: a quoted mixed-case name is quoted, a bare alias is kept bare.
  auto pg = make_catalog("app", {{"Clients", {{"Name"}, {"id", "PRI"}}}, {"orders", {{"id"}}}});
  EXPECT_EQ(find(at("SELECT | FROM \"Clients\"", &pg, Pg), "Name", K::Column)->insert, "\"Name\"");
  auto aliased = at("SELECT | FROM \"Clients\" C, orders", &pg, Pg);
  // An unquoted alias folds the same way wherever it is written, so `C` needs no quotes. Without
  // an alias the qualifier is the table's own name, which was created in mixed case and must keep
  // its quotes.
  EXPECT_EQ(find(aliased, "Name", K::Column)->insert, "C.\"Name\"");
  auto unaliased = at("SELECT | FROM \"Clients\", orders", &pg, Pg);
  EXPECT_EQ(find(unaliased, "Name", K::Column)->insert, "\"Clients\".\"Name\"");
}

TEST(Complete, ReferencesAndStatements) {
  auto cat = shop();
  auto sub = at("SELECT * FROM (SELECT * FROM orders) x WHERE |", &cat);
  // The subquery's star hands on the columns of orders. As `x` is the one reference outside, the
  // column goes in without a qualifier, but the alias is offered as well.
  EXPECT_EQ(find(sub, "total", K::Column)->insert, "total");
  EXPECT_NE(find(sub, "x", K::Alias), nullptr);

  auto second = at("SELECT * FROM users u;\nSELECT | FROM orders", &cat);
  // The statement ends at the semicolon: neither the tables nor the aliases of the first one may
  // reach the second.
  EXPECT_EQ(find(second, "email", K::Column), nullptr);
  EXPECT_EQ(find(second, "u", K::Alias), nullptr);
  EXPECT_NE(find(second, "total", K::Column), nullptr);

  // Past the end counts as the end.
  DialectGuard g(My);
  std::string text = "SELECT * FROM us";
  // The text has 16 characters, so a cursor of 1000 is treated as 16, and the word still starts at
  // 14. This call doesn't go through at(), so it needs the guard above.
  auto past = complete_impl(text, 1000, &cat, {});
  EXPECT_EQ(past.completions, at("SELECT * FROM us|", &cat).completions);
  EXPECT_EQ(past.start, 14u);
}

TEST(Complete, CompleteWordAndLimit) {
  auto cat = shop();
  // When the word is already complete and is the sole match, there is nothing left to offer and
  // the list is empty. If a longer name also fits, as with users and users_archive, both stay and
  // the exact one leads.
  EXPECT_TRUE(at("SELECT * FROM order_items|", &cat).completions.empty());
  auto two = make_catalog("db", {{"users", {{"id"}}}, {"users_archive", {{"id"}}}});
  auto r = at("SELECT * FROM users|", &two);
  ASSERT_EQ(r.completions.size(), 2u);
  EXPECT_EQ(r.completions[0].label, "users");

  tavix_core::Catalog many;
  for (int i = 0; i < 500; ++i) {
    many.tables.push_back("t" + std::to_string(i));
    // Indexing the map creates an entry without columns, so each table has a key in the catalog.
    many.table_columns[many.tables.back()];
  }
  // All 500 names start with t, so the 200 shows the upper limit of the list and not a filter.
  EXPECT_EQ(at("SELECT * FROM t|", &many).completions.size(), 200u);

  // Accepting in the middle of a word replaces the whole word.
  auto mid = at("SELECT * FROM us|ers_x WHERE 1", &cat);
  // Only `us` before the cursor is matched, but the range covers the seven letters of users_x,
  // from 14 to 21, so no rest of the old word is left behind.
  EXPECT_EQ(mid.start, 14u);
  EXPECT_EQ(mid.end, 21u);
}

TEST(Complete, SqlServerTokens) {
  DialectGuard g(Ms);
  auto toks = tokenize("SELECT @var, #temp FROM [Order Details] WHERE x = 1.5 -- c\n/* d */ `q`");
  std::vector<std::pair<Tok::Kind, std::string>> got;
  got.reserve(toks.size());
  for (const auto& t : toks) got.emplace_back(t.kind, std::string(t.text));
  using TK = Tok::Kind;
  // @ and # belong to the word they start, comments vanish, and brackets or backticks turn into a
  // Quoted token without its quotes. The number 1.5 falls into three tokens, since the dot is
  // always a symbol of its own here.
  EXPECT_EQ(got, (std::vector<std::pair<TK, std::string>>{{TK::Word, "SELECT"},
                                                          {TK::Word, "@var"},
                                                          {TK::Sym, ","},
                                                          {TK::Word, "#temp"},
                                                          {TK::Word, "FROM"},
                                                          {TK::Quoted, "Order Details"},
                                                          {TK::Word, "WHERE"},
                                                          {TK::Word, "x"},
                                                          {TK::Sym, "="},
                                                          {TK::Word, "1"},
                                                          {TK::Sym, "."},
                                                          {TK::Word, "5"},
                                                          {TK::Quoted, "q"}}));
  // The offset points to the opening bracket, not to the first letter of the name, so replacing
  // the token replaces the quotes too.
  EXPECT_EQ(toks[5].start, 24u);

  auto cat = make_catalog("shop", {{"orders", {{"id", "PRI"}, {"total"}}}});
  auto r = at("SELECT | FROM [dbo].[orders] o", &cat, Ms);
  // The catalog lists the table as plain orders, so the dbo schema, with or without the database
  // before it, has to be stripped to find it.
  EXPECT_EQ(find(r, "total", K::Column)->insert, "total");
  EXPECT_EQ(find(r, "o", K::Alias)->detail, "orders");
  auto three = at("SELECT | FROM shop.dbo.orders", &cat, Ms);
  EXPECT_NE(find(three, "total", K::Column), nullptr);
}

TEST(Complete, AddScoresOrDrops) {
  std::vector<Completion> list;
  add(list, "users", "`users`", K::Table, "x", 200, "us");
  add(list, "orders", "orders", K::Table, "", 200, "us");
  // orders doesn't contain `us` and is dropped. For users the match is made on the label, so the
  // backticks of the insert cost nothing: 997 plus the bonus of 200 gives 1197.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (Completion{"users", "`users`", "x", 1197, K::Table}));
}

TEST(Complete, DialectGuardRestores) {
  // Tests in one process share this value, so it must be back at its default whenever another test
  // has finished. Nested guards each restore what they found: leaving the inner block returns to
  // PostgreSQL, not straight to MySQL.
  EXPECT_EQ(DIALECT, My);
  {
    DialectGuard a(Pg);
    {
      DialectGuard b(Ms);
      EXPECT_EQ(DIALECT, Ms);
    }
    EXPECT_EQ(DIALECT, Pg);
  }
  EXPECT_EQ(DIALECT, My);
}

}  // namespace
}  // namespace tavix_core::complete
