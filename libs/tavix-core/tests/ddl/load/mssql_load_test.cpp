// SQL Server design loading and DDL execution against the scripted TDS
// responder: the statements sent, the design built from scripted catalog
// rows, and one batch per DDL element.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home_environment.hpp"
#include "session_test_support.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"
#include "test_support.hpp"

namespace tavix_core::ddl {
namespace {

namespace tds = tavix_test::tds;
using tds::Type;
using tds::Value;

// Loads SQL Server designs and runs DDL against a scripted server, so both the batches sent and
// the replies are under the test's control. The fixture scripts the replies a session needs to
// connect and open a console; each test adds replies for its own statements, which has to happen
// before the code under test sends them. Loading then turns rows of text cells into a TableDesign,
// while execution is judged by its count, its error and the batches recorded by the server. The
// home environment is registered during static initialization, before any test runs, and
// GoogleTest owns it from then on.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

using session_test::sync;

// Compares only the start, so the match does not depend on the number that follows.
bool is_textsize(const std::string& sql) { return sql.starts_with("set textsize "); }

const std::string kCollationQuery = "SELECT CAST(DATABASEPROPERTYEX(DB_NAME(), 'Collation') AS nvarchar(128))";

// A result of text columns; "\x01" in a cell stands for NULL.
tds::Response texts(std::size_t width, const std::vector<std::vector<std::string>>& rows) {
  // All columns are unnamed text, so the cells have meaning only by position, and numbers and
  // flags travel as strings such as "4" or "1".
  std::vector<tds::Column> columns(width, tds::Column{"", Type::nvarchar(4000)});
  std::vector<std::vector<Value>> values;
  for (const auto& r : rows) {
    auto& row = values.emplace_back();
    // An empty string stays an empty text value, which is different from NULL; only the marker
    // gives NULL.
    for (const auto& cell : r) row.push_back(cell == "\x01" ? Value::null() : Value::text(cell));
  }
  return tds::Response().result(columns, values);
}

class MssqlDdl : public testing::Test {
 protected:
  // These replies are in place before a test calls connect() or console(), since those calls
  // already send queries.
  MssqlDdl() {
    server_.on(is_textsize, tds::Response().done());
    server_.on(std::string(kMssqlVersionQuery),
               tds::Response().result(
                   {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
                   {{Value::text("16.0.1000.6"), Value::text("Developer Edition (64-bit)"), Value::integer(51),
                     Value::integer(3)}}));
    // The reported database is the one the profile below asks for.
    server_.on(std::string(kMssqlConsoleQuery), tds::Response().result({{"", Type::nvarchar(256)}, {"", Type::intn(2)}},
                                                                       {{Value::text("shop"), Value::integer(57)}}));
    server_.on(std::string(kMssqlAliveQuery), tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
    answer(kCollationQuery, texts(1, {{"SQL_Latin1_General_CP1_CI_AS"}}));
    profile_.name = "responder";
    profile_.driver = Driver::Mssql;
    profile_.host = server_.address();
    profile_.port = server_.port();
    profile_.user = "tavix";
    profile_.database = "shop";
    profile_.trust_cert = true;
  }

  std::shared_ptr<Session> connect() {
    auto session = sync(Session::connect(profile_, "secret"));
    // ASSERT_* cannot be used in a function that returns a value. The failure is recorded with its
    // text, and abort() ends the whole program before value() is called on an error.
    if (!session.ok()) {
      ADD_FAILURE() << "connect failed: " << session.error().text();
      std::abort();
    }
    return std::move(session).value();
  }

  std::shared_ptr<Console> console(const std::shared_ptr<Session>& session) {
    auto opened = sync(session->console(std::nullopt));
    if (!opened.ok()) {
      ADD_FAILURE() << "console failed: " << opened.error().text();
      std::abort();
    }
    return std::move(opened).value();
  }

  // Answers the statement sent alone or after the session's USE.
  void answer(const std::string& sql, tds::Response reply) {
    // The suffix form accepts a batch such as "USE [shop];\n" followed by the statement. The
    // predicate holds its own copy of sql because the server calls it after this function has
    // returned.
    server_.on([sql](const std::string& b) { return b == sql || b.ends_with(";\n" + sql); }, std::move(reply));
  }

  // The batches that hold one of `wanted`, in arrival order.
  std::vector<std::string> sent(const std::vector<std::string>& wanted) const {
    // Returns the wanted text and not the batch, so a leading USE does not disturb comparisons.
    // The break counts a batch once, under the first entry it contains.
    std::vector<std::string> out;
    for (const auto& b : server_.batches())
      for (const auto& w : wanted)
        if (b.find(w) != std::string::npos) {
          out.push_back(w);
          break;
        }
    return out;
  }

  tds::Responder server_;
  config::ConnectionConfig profile_;
};

TEST_F(MssqlDdl, LoadOnReadsTheDesignFromTheCatalogViews) {
  // The expected text comes from the function that generates the catalog queries. The replies
  // below follow its order: columns, indexes, foreign keys, table description.
  const auto statements = mssql::design_statements("dbo.orders");
  ASSERT_EQ(statements.size(), 4u);
  const std::string n = "\x01";
  // id identity, qty with a default, twice computed, note with a description.
  answer(statements[0], texts(13, {{"id", "int", "4", "10", "0", "0", "1", "", "", "", "0", "", "C"},
                                   {"qty", "int", "4", "10", "0", "0", "0", "((0))", "", "", "0", "", "C"},
                                   {"twice", "int", "4", "10", "0", "1", "0", "", "", "([qty]*(2))", "1", "", "C"},
                                   {"note", "nvarchar", "200", "0", "0", "1", "0", "(getdate())", "Latin1_CI", "", "0",
                                    "it's the note", "C"}}));
  // There is one row for each column of an index. The two uq_note rows fold into a single index:
  // note is its key, and qty, with "1" in the last cell, becomes an included column.
  answer(statements[1], texts(9, {{"PK_orders", "1", "1", "id", "0", "0", "CLUSTERED", "", "0"},
                                  {"ix_qty", "0", "0", "qty", "1", "1", "NONCLUSTERED", "", "0"},
                                  {"uq_note", "0", "1", "note", "0", "0", "NONCLUSTERED", "([qty]>(0))", "0"},
                                  {"uq_note", "0", "1", "qty", "0", "0", "NONCLUSTERED", "([qty]>(0))", "1"}}));
  // The referenced schema and table arrive in separate cells and are joined to "sales.customers".
  // The last cell is the delete action.
  answer(statements[2], texts(7, {{"fk_c", "qty", "sales", "customers", "id", "NO_ACTION", "CASCADE"}}));
  answer(statements[3], texts(1, {{"orders table"}}));
  auto session = connect();
  auto con = console(session);
  ServerInfo server = ServerInfo::parse(session->version());
  // The result is a pair: the server's meta first, then the optional design.
  auto got = sync(load_on(session, con, "shop", std::string("dbo.orders"), server));
  ASSERT_TRUE(got.ok()) << got.error().text();
  // Equality of the whole list shows the order, with the collation first, and also that no query
  // was sent twice.
  EXPECT_EQ(sent({kCollationQuery, statements[0], statements[1], statements[2], statements[3]}),
            (std::vector<std::string>{kCollationQuery, statements[0], statements[1], statements[2], statements[3]}));
  EXPECT_EQ(got->first.default_collation, "SQL_Latin1_General_CP1_CI_AS");
  ASSERT_TRUE(got->second);
  const TableDesign& d = *got->second;
  // The design's schema field holds the database, while the SQL Server schema stays part of the
  // name.
  EXPECT_EQ(d.schema, "shop");
  EXPECT_EQ(d.name, "dbo.orders");
  ASSERT_EQ(d.columns.size(), 4u);
  EXPECT_TRUE(d.columns[0].auto_increment);
  // Both pairs of parentheses around ((0)) are removed and the number becomes a literal. From
  // (getdate()) only the outer pair goes, because the call's own belongs to it, and the result is
  // an expression.
  EXPECT_EQ(d.columns[1].default_value, DefaultValue::literal("0"));
  // ([qty]*(2)) loses its outer pair only; the inner one is part of the formula. The "1" in the
  // following cell makes the column stored.
  EXPECT_EQ(d.columns[2].generated, (Generated{"[qty]*(2)", GeneratedKind::Stored}));
  // The catalog gives the length in bytes and NVARCHAR takes two for each unit of length, so 200
  // becomes 100.
  EXPECT_EQ(d.columns[3].ty, ColumnType::named("NVARCHAR", 100));
  EXPECT_EQ(d.columns[3].default_value, DefaultValue::expression("getdate()"));
  EXPECT_EQ(d.columns[3].collation, "Latin1_CI");
  EXPECT_EQ(d.columns[3].comment, "it's the note");
  ASSERT_EQ(d.indexes.size(), 3u);
  EXPECT_EQ(d.indexes[0].kind, IndexKind::Primary);
  // ix_qty has "1" in both flag cells after its column: one makes the key part descending, the
  // other makes the index invisible.
  EXPECT_FALSE(d.indexes[1].visible);
  EXPECT_TRUE(d.indexes[1].parts[0].descending);
  EXPECT_EQ(d.indexes[2].kind, IndexKind::Unique);
  // Unlike a default or a computed column, the filter keeps its outer parentheses.
  EXPECT_EQ(d.indexes[2].predicate, "([qty]>(0))");
  EXPECT_EQ(d.indexes[2].include, std::vector<std::string>{"qty"});
  ASSERT_EQ(d.foreign_keys.size(), 1u);
  EXPECT_EQ(d.foreign_keys[0].ref_table, "sales.customers");
  EXPECT_EQ(d.foreign_keys[0].on_delete, "CASCADE");
  EXPECT_EQ(d.options.comment, "orders table");
  // The design as read gives nothing to alter.
  EXPECT_EQ(MssqlDialect::alter_sql(d, d, server), std::vector<std::string>{});
}

TEST_F(MssqlDdl, MissingTableFailsAfterTheFourStatements) {
  const auto statements = mssql::design_statements("dbo.nope");
  // The reply has its columns but no rows. A table always has at least one column, so this is how
  // a missing table looks.
  answer(statements[0], texts(13, {}));
  answer(statements[1], texts(9, {}));
  answer(statements[2], texts(7, {}));
  answer(statements[3], texts(1, {}));
  auto session = connect();
  auto con = console(session);
  auto got = sync(load_on(session, con, "shop", std::string("dbo.nope"), ServerInfo::parse(session->version())));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "Table dbo.nope not found in shop");
  // All four queries are sent even though the first already came back empty.
  EXPECT_EQ(sent(statements), statements);
}

// Each element, IF and DECLARE batches included, goes as one batch exactly
// as generated; an error in a later statement of a batch names its element.
TEST_F(MssqlDdl, ExecuteSendsEachElementAsOneBatch) {
  const std::string first = MssqlDialect::drop_default_sql("dbo.orders", "qty", "[shop].[dbo].[orders]");
  // The quote in the text has to be escaped by the generator, so this batch also covers a literal
  // with a quote.
  const std::string second = MssqlDialect::comment_sql("dbo.orders", "qty", "it's");
  const std::string third = "ALTER TABLE [shop].[dbo].[orders] DROP COLUMN [qty]";
  server_.on(first, tds::Response().done(tds::kDoneFinal, 0, 0xC1));
  // The reply first completes one statement with more to come, then carries the error, then ends.
  // The failure is found only if the reply is read past its first completion.
  server_.on(second, tds::Response()
                         .done(tds::kDoneMore, 0, 0xC1)
                         .error(tds::Message{15135, 1, 16, "Object is invalid. Extended properties are not permitted.",
                                             "TAVIXTDS", "", 1})
                         .done(tds::kDoneFinal | tds::kDoneError, 0, 0xC1));
  server_.on(third, tds::Response().done(tds::kDoneFinal, 0, 0xC1));
  auto session = connect();
  auto con = console(session);
  const Executed ran = sync(execute(con, {first, second, third}));
  // The second batch got partway but counts as failed, so only the first is in the count.
  EXPECT_EQ(ran.count, 1u);
  ASSERT_TRUE(ran.error);
  EXPECT_NE(ran.error->find("Extended properties"), std::string::npos) << *ran.error;
  std::vector<std::string> ddl;
  // Comparing whole batches leaves out the connection's own queries and demands the DDL without a
  // prefix. The third batch is absent because the run stopped at the second.
  for (const auto& b : server_.batches())
    if (b == first || b == second || b == third) ddl.push_back(b);
  EXPECT_EQ(ddl, (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace tavix_core::ddl
