// Every completion accepted at cursor positions in real statements yields SQL
// that the server accepts (EXPLAIN), on MariaDB and PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "../join/server_db.hpp"
#include "tavix/complete/complete.hpp"
#include "tavix/join/query.hpp"
#include "tavix/sql/quote.hpp"
#include "test_support.hpp"

namespace tavix_core::complete {
namespace {
using tavix_test::ServerDb;
using K = CompletionKind;

// Two columns marked "PRI" in one table form a composite key, as in order_items. "MUL" goes into
// the catalog only; ddl() creates nothing for it.
struct ColDef {
  std::string name;
  std::string key;  // "PRI", "MUL" or empty
};

// The referenced column isn't stored because ddl() and catalog_for() both use `id`. A table named
// in `ref_table` therefore needs an `id` column that is its whole primary key, as customers and
// orders have.
struct FkDef {
  std::string column;
  std::string ref_table;
};

// A name may carry a schema, as "sales.invoices" does. With `postgres_only` set, the table is left
// out of both the DDL and the catalog for other drivers; the two must skip the same tables, or
// completions would name tables that the server doesn't have.
struct TableDef {
  std::string name;
  std::vector<ColDef> cols;
  std::vector<FkDef> fks;
  bool postgres_only = false;
};

// Reserved words, a name with a space and mixed case, a composite key, a
// second schema.
const std::vector<TableDef>& tables() {
  // The list is built once and read by both ddl() and catalog_for(), which keeps the catalog in
  // step with the server. Its order counts: customers comes before orders and orders before
  // order_items, because a foreign key can be created only when its target table exists.
  static const std::vector<TableDef> defs = {
      {"customers", {{"id", "PRI"}, {"name", ""}, {"email", ""}, {"group", ""}}, {}},
      {"orders", {{"id", "PRI"}, {"customer_id", "MUL"}, {"total", ""}, {"order", ""}}, {{"customer_id", "customers"}}},
      {"order_items", {{"order_id", "PRI"}, {"line", "PRI"}, {"qty", ""}}, {{"order_id", "orders"}}},
      {"Order Details", {{"id", "PRI"}, {"OrderID", "MUL"}, {"Unit Price", ""}, {"key", ""}}, {}},
      {"user", {{"id", "PRI"}, {"customer_id", ""}, {"select", ""}}, {}},
      {"sales.invoices", {{"id", "PRI"}, {"order_id", ""}}, {}, true},
  };
  return defs;
}

// Returns the statements in the order they must run, the schema ahead of the table inside it.
// Quoting aside, order_items becomes CREATE TABLE order_items (order_id int, line int, qty int,
// PRIMARY KEY (order_id, line), FOREIGN KEY (order_id) REFERENCES orders (id)).
std::vector<std::string> ddl(Driver d) {
  std::vector<std::string> out;
  if (d == Driver::Postgres) out.push_back("CREATE SCHEMA sales");
  for (const auto& t : tables()) {
    if (t.postgres_only && d != Driver::Postgres) continue;
    std::vector<std::string> parts;
    std::vector<std::string> pk;
    for (const auto& c : t.cols) {
      // The type follows from the column's name: name and email are text, the rest are int.
      // catalog_for() repeats this condition, so a change here has to be made there too. Names go
      // through join::ident because order, group, key and select are reserved words and "Unit
      // Price" has a space.
      parts.push_back(join::ident(d, c.name) + (c.name == "name" || c.name == "email" ? " varchar(50)" : " int"));
      if (c.key == "PRI") pk.push_back(join::ident(d, c.name));
    }
    // The key is written as a clause of the table since a composite key can't be declared on
    // single columns. A table without a "PRI" column would end up with an empty, invalid "PRIMARY
    // KEY ()".
    std::string pk_list;
    for (const auto& p : pk) pk_list += (pk_list.empty() ? "" : ", ") + p;
    parts.push_back("PRIMARY KEY (" + pk_list + ")");
    for (const auto& fk : t.fks)
      parts.push_back(::fmt::format("FOREIGN KEY ({}) REFERENCES {} (id)", join::ident(d, fk.column),
                                    join::table_ref(d, fk.ref_table)));
    std::string body;
    for (const auto& p : parts) body += (body.empty() ? "" : ", ") + p;
    out.push_back(::fmt::format("CREATE TABLE {} ({})", join::table_ref(d, t.name), body));
  }
  return out;
}

// Describes the tables from the same definitions as ddl() instead of reading them back from the
// server. `database` has to be the name of the opened test database, because one position
// completes after that name and a dot.
Catalog catalog_for(Driver d, const std::string& database) {
  Catalog cat;
  cat.database = database;
  cat.driver = d;
  for (const auto& t : tables()) {
    if (t.postgres_only && d != Driver::Postgres) continue;
    cat.tables.push_back(t.name);
    // operator[] creates the entry, keyed by the same full name that goes into `tables`, schema
    // included.
    auto& cols = cat.table_columns[t.name];
    for (const auto& c : t.cols) {
      ColumnInfo info;
      info.name = c.name;
      info.key = c.key;
      info.column_type = c.name == "name" || c.name == "email" ? "varchar(50)" : "int";
      cols.push_back(info);
    }
    for (const auto& fk : t.fks) {
      ForeignKey k;
      // The name is built from the column alone, giving fk_customer_id and fk_order_id. They stay
      // distinct as long as no two tables declare a foreign key on a column of the same name.
      k.name = "fk_" + fk.column;
      k.table = t.name;
      k.columns = {fk.column};
      k.ref_schema = database;
      k.ref_table = fk.ref_table;
      k.ref_columns = {"id"};
      cat.foreign_keys.push_back(k);
    }
  }
  return cat;
}

// One cursor position: the statement with "|" and the kinds accepted there,
// each with the text typed after it so that the statement is complete.
struct Position {
  std::string marked;
  // Kinds that are not listed are ignored at this position. The string is appended right after the
  // insert: with " jx ON 1 = 1", accepting the table orders after "JOIN " gives "JOIN orders jx ON
  // 1 = 1".
  std::vector<std::pair<K, std::string>> accept;
  /// A kind that must be among the accepted completions.
  std::optional<K> expect;
};

std::vector<Position> positions(Driver d, const std::string& database) {
  auto q = [&](std::string_view name) { return sql::quote_ident_for(d, name); };
  const std::string od = q("Order Details");
  const std::string user = q("user");
  // An empty suffix means that the insert completes the statement by itself. An alias such as `c`
  // is no column, so it gets ".*" and is tried as "SELECT c.* FROM ...".
  const std::pair<K, std::string> column{K::Column, ""}, table{K::Table, ""}, join{K::Join, ""},
      alias_all{K::Alias, ".*"};
  // The extra alias jx matters where the offered table is already in the statement: "Order
  // Details" joined to itself without an alias would be refused for using one name twice. A column
  // after ON gets " IS NULL" to make it a condition.
  std::vector<Position> out = {
      {"SELECT | FROM customers", {column}, K::Column},
      {"SELECT | FROM customers c JOIN orders o ON o.customer_id = c.id", {column, alias_all}, K::Alias},
      {"SELECT * FROM |", {table}, K::Table},
      {"SELECT * FROM customers c, |", {table}, K::Table},
      {"SELECT * FROM customers c JOIN |", {join, {K::Table, " jx ON 1 = 1"}}, K::Join},
      {"SELECT * FROM customers c JOIN orders o ON |", {join, {K::Column, " IS NULL"}}, K::Join},
      {"SELECT * FROM customers c WHERE c.| IS NULL", {column}, K::Column},
      {"SELECT * FROM customers c jo|", {join}, K::Join},
      {"SELECT * FROM orders o LEFT jo|", {join}, K::Join},
      {"SELECT * FROM " + od + " JOIN |", {join, {K::Table, " jx ON 1 = 1"}}, K::Join},
      {"SELECT | FROM " + od + ", orders", {column, alias_all}, K::Column},
      {"SELECT * FROM orders o JOIN " + od + " od ON |", {join}, K::Join},
      {"SELECT * FROM " + user + " WHERE | IS NULL", {column}, K::Column},
      {"SELECT * FROM " + user + " u JOIN |", {join}, K::Join},
      {"SELECT * FROM orders WHERE | IS NULL", {column}, K::Column},
      {"SELECT * FROM " + od + " x WHERE x.| IS NULL", {column}, K::Column},
  };
  // PostgreSQL completes the tables of a schema inside the database. In MySQL and MariaDB a schema
  // is the database, so its own quoted name is the qualifier.
  if (d == Driver::Postgres)
    out.push_back({"SELECT * FROM sales.|", {table}, K::Table});
  else
    out.push_back({"SELECT * FROM " + q(database) + ".|", {table}, K::Table});
  return out;
}

// Creates the tables, then runs EXPLAIN for each offered candidate of an accepted kind, whatever
// its rank. It has to return void, because the fatal gtest macros and GTEST_SKIP leave the
// function with a plain return.
void check_server(Driver d, const char* which) {
  auto url = tavix_test::server_url(which);
  if (!url) {
    // A server that isn't running is a failure in CI but a skip elsewhere, so CI can't pass
    // without having run these checks.
    if (tavix_test::in_ci()) FAIL() << "test server '" << which << "' is not running";
    GTEST_SKIP() << "test server '" << which << "' is not running (scripts/test-servers start)";
  }
  std::string error;
  auto db = ServerDb::open(d, *url, "tavix_complete", error);
  ASSERT_TRUE(db) << error;
  // exec() gives nullopt on success. The first failing statement ends the test, since the later
  // tables and all positions build on it.
  for (const auto& sql : ddl(d)) ASSERT_EQ(db->exec(sql), std::nullopt) << sql;
  const Catalog cat = catalog_for(d, db->name());

  DialectGuard guard(d);
  for (const auto& pos : positions(d, db->name())) {
    const std::size_t cursor = pos.marked.find('|');
    const std::string text = pos.marked.substr(0, cursor) + pos.marked.substr(cursor + 1);
    auto result = complete_impl(text, cursor, &cat, {});
    int accepted = 0;
    bool saw_expected = false;
    for (const auto& c : result.completions) {
      for (const auto& [kind, suffix] : pos.accept) {
        if (c.kind != kind) continue;
        // Replaces the completed range with the insert and adds the suffix. Taking the larger of
        // `end` and the cursor means that letters already typed before the cursor are never
        // repeated after the insert. For "SELECT * FROM |" with customers this gives "SELECT *
        // FROM customers".
        const std::string sql =
            text.substr(0, result.start) + c.insert + suffix + text.substr(std::max(result.end, cursor));
        // EXPLAIN makes the server parse the statement and look up its names, which is enough to
        // reject a wrong column, a missing quote or a broken join. A failure doesn't stop the
        // loop, so one run reports all rejected candidates.
        EXPECT_EQ(db->exec("EXPLAIN " + sql), std::nullopt) << which << ": " << sql;
        ++accepted;
        saw_expected = saw_expected || (pos.expect && kind == *pos.expect);
      }
    }
    // Without this count, a position where nothing was offered would pass, as no statement would
    // have been tried.
    EXPECT_GT(accepted, 0) << which << ": nothing offered at " << pos.marked;
    EXPECT_TRUE(!pos.expect || saw_expected) << which << ": expected kind missing at " << pos.marked;
  }
}

// Statements as servers print them and people write them; `label` names the
// candidate to accept, else the first one is taken.
struct FirstAccepted {
  std::string marked;
  std::string label;
};

// The rows test the insert together with the replaced range. "GROUP B| name" must become "GROUP BY
// name", not "GROUP GROUP BY name", and "LEFT OUTER J| customers c" must keep a single valid join
// phrase. Rows with text after the bar also need the insert to fit what follows, such as the
// second JOIN that uses the alias `o`.
std::vector<FirstAccepted> first_accepted(Driver d, const std::string& database) {
  const std::string db = sql::quote_ident_for(d, database);
  std::vector<FirstAccepted> out = {
      {"SELECT c.| FROM ((orders o JOIN customers c ON o.customer_id = c.id) LEFT JOIN order_items i ON i.order_id = "
       "o.id)",
       ""},
      {"SELECT * FROM order_items i JOIN | JOIN customers c ON c.id = o.customer_id", ""},
      {"SELECT * FROM customers c JOIN orders o ON | JOIN order_items i ON i.order_id = o.id", ""},
      {"SELECT * FROM order_items i WHERE EXISTS (SELECT 1 FROM orders o JOIN order_items i ON |)", ""},
      {"SELECT * FROM orders o L| JOIN customers c ON c.id = o.customer_id", "LEFT JOIN"},
      {"SELECT name FROM customers GROUP B| name", "GROUP BY"},
      {"SELECT name FROM customers ORDER B| name", "ORDER BY"},
      {"SELECT * FROM orders o LEFT OUTER J| customers c ON c.id = o.customer_id", "LEFT JOIN"},
      {"SELECT * FROM (orders o JOIN customers c ON o.customer_id = c.id) W| o.id > 0", ""},
      {"SELECT t.| FROM (SELECT customer_id, sum(total) AS spent FROM orders GROUP BY customer_id) t", ""},
      {"SELECT t.sp| FROM (SELECT customer_id, sum(total) spent FROM orders GROUP BY customer_id) AS t", ""},
      {"WITH s AS (SELECT 1 AS a, 2 AS b) SELECT s.| FROM s", ""},
      {"WITH s (x, y) AS (SELECT id, total FROM orders) SELECT s.| FROM s", ""},
      {"SELECT * FROM (cu| c JOIN orders o ON o.customer_id = c.id)", ""},
      {"SELECT * FROM orders o INNER JOIN cu| AS c ON c.id = o.customer_id", ""},
      {"SELECT sum(total) OVER (ORDER BY id ROWS BETWEEN UNBOUNDED P| AND CURRENT ROW) FROM orders", ""},
      {"SELECT sum(total) OVER (ORDER BY id ROWS BETWEEN C| AND 1 FOLLOWING) FROM orders", ""},
      {"SELECT * FROM orders WHERE customer_id IS NOT N|", ""},
  };
  // These clauses belong to one dialect, so they run on that server alone: NULLS and IS NOT
  // DISTINCT FROM on PostgreSQL, ON DUPLICATE KEY UPDATE, WITH ROLLUP and GROUP_CONCAT's SEPARATOR
  // on MariaDB.
  if (d == Driver::Postgres) {
    out.push_back({"SELECT * FROM orders ORDER BY total DESC N|", ""});
    out.push_back({"SELECT * FROM orders WHERE customer_id IS NOT D| 1", ""});
  } else {
    out.push_back({"INSERT INTO customers (id, name) VALUES (1, 'a') ON DUPLICATE | name = 'b'", ""});
    out.push_back({"SELECT customer_id, count(*) FROM orders GROUP BY customer_id WITH R|", ""});
    out.push_back({"SELECT GROUP_CONCAT(name ORDER BY name S| ', ') FROM customers", ""});
  }
  // The alias before the dot is declared inside nested parentheses. One form has backticks,
  // lower-case keywords and the database before each table; the other has doubled parentheses
  // around the conditions.
  if (d == Driver::Mysql)
    out.push_back({"select `c`.| from ((" + db + ".`orders` `o` join " + db +
                       ".`customers` `c` on(`o`.`customer_id` = "
                       "`c`.`id`)) left join " +
                       db + ".`order_items` `i` on(`i`.`order_id` = `o`.`id`))",
                   ""});
  else
    out.push_back(
        {"SELECT o.| FROM ((orders o JOIN customers c ON ((o.customer_id = c.id))) LEFT JOIN order_items i ON "
         "((i.order_id = o.id)))",
         ""});
  return out;
}

// Unlike check_server(), this tries one candidate per row and adds no suffix: what the user gets
// by accepting it must run as it stands. It opens a database name of its own, so the two checks
// don't create the same tables in one place.
void check_first_accepted(Driver d, const char* which) {
  auto url = tavix_test::server_url(which);
  if (!url) {
    if (tavix_test::in_ci()) FAIL() << "test server '" << which << "' is not running";
    GTEST_SKIP() << "test server '" << which << "' is not running (scripts/test-servers start)";
  }
  std::string error;
  auto db = ServerDb::open(d, *url, "tavix_complete_real", error);
  ASSERT_TRUE(db) << error;
  for (const auto& sql : ddl(d)) ASSERT_EQ(db->exec(sql), std::nullopt) << sql;
  const Catalog cat = catalog_for(d, db->name());

  DialectGuard guard(d);
  for (const auto& row : first_accepted(d, db->name())) {
    const std::size_t cursor = row.marked.find('|');
    const std::string text = row.marked.substr(0, cursor) + row.marked.substr(cursor + 1);
    auto result = complete_impl(text, cursor, &cat, {});
    // An empty label matches the first candidate, so such rows test the ranking as well. A row
    // with a label accepts that candidate at any rank.
    auto it = std::find_if(result.completions.begin(), result.completions.end(),
                           [&](const Completion& c) { return row.label.empty() || c.label == row.label; });
    // `it` is dereferenced below, so a missing candidate has to end the test here.
    ASSERT_NE(it, result.completions.end()) << which << ": nothing offered at " << row.marked;
    const std::string sql = text.substr(0, result.start) + it->insert + text.substr(std::max(result.end, cursor));
    EXPECT_EQ(db->exec("EXPLAIN " + sql), std::nullopt) << which << ": " << sql;
  }
}

TEST(CompleteServers, FirstCandidateInRealQueriesRunsOnPostgres) { check_first_accepted(Driver::Postgres, "pg"); }

// MariaDB is tested with the Mysql driver; "mysql" is the name under which its address is looked
// up.
TEST(CompleteServers, FirstCandidateInRealQueriesRunsOnMariaDb) { check_first_accepted(Driver::Mysql, "mysql"); }

TEST(CompleteServers, AcceptedCompletionsRunOnPostgres) { check_server(Driver::Postgres, "pg"); }

TEST(CompleteServers, AcceptedCompletionsRunOnMariaDb) { check_server(Driver::Mysql, "mysql"); }

}  // namespace
}  // namespace tavix_core::complete
