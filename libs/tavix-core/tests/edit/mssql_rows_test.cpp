// SQL Server table browsing and row changes against the scripted TDS
// responder: a filtered page, its count, the read-only guard, committed
// changes, a failing change and a change that matched no row.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "home_environment.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/edit/row_change.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix_core;
namespace tds = tavix_test::tds;
using tds::Type;
using tds::Value;

// Registered while globals are initialised, before main runs the tests, so its set-up comes ahead
// of every test. GoogleTest takes ownership of the pointer, which must not be deleted here.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Runs a coroutine to its end on the calling thread. The outcome checked here tells whether the
// task itself ran; T is often a result of its own, which the caller still has to check. A failed
// task leaves no T to return, hence the abort.
template <class T>
T sync(asio::awaitable<T> work) {
  auto outcome = block_on(std::move(work));
  if (!outcome.ok()) {
    ADD_FAILURE() << "task failed: " << outcome.error().text();
    std::abort();
  }
  return std::move(outcome).value();
}

// Matches the start only, so the tests don't depend on the size that is sent.
bool is_textsize(const std::string& sql) { return sql.starts_with("set textsize "); }

// One row with one unnamed integer column, the shape of both a COUNT(*) and the @@ROWCOUNT that
// follows a change.
tds::Response one_int(std::int64_t n) { return tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(n)}}); }

// An error message followed by a closing token with the error flag, in place of any result.
tds::Response server_error(std::int32_t number, std::string text) {
  tds::Message m;
  m.number = number;
  m.text = std::move(text);
  return tds::Response().error(m).done(tds::kDoneError);
}

// What the lease sends for a statement whose affected rows it reads.
std::string counted(const std::string& sql) { return sql + "\nSELECT @@ROWCOUNT"; }

const std::string kBegin = counted("BEGIN TRANSACTION");
const std::string kCommit = counted("COMMIT TRANSACTION");
// The check on @@TRANCOUNT matters after a failure: the server may have ended the transaction
// already, and a bare ROLLBACK would then raise an error of its own.
const std::string kRollback = counted("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");

// Scripts the replies that every test needs: the login batches, the switch to shop and the
// transaction statements. Tests add replies for their own statements, then compare the full list
// of batches received, so both the text and the order of the SQL are pinned. Sessions are locals
// of the test body and are gone before server_ is destroyed.
class MssqlRows : public testing::Test {
 protected:
  MssqlRows() {
    server_.on(is_textsize, tds::Response().done());
    server_.on(std::string(kMssqlVersionQuery),
               tds::Response().result(
                   {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
                   {{Value::text("16.0.1000.6"), Value::text("Developer Edition (64-bit)"), Value::integer(51),
                     Value::integer(3)}}));
    server_.on("USE [shop]", tds::Response().use_database("shop", "sales").done());
    server_.on(kBegin, one_int(0));
    server_.on(kCommit, one_int(0));
    server_.on(kRollback, one_int(0));
    profile_.name = "responder";
    profile_.driver = Driver::Mssql;
    profile_.host = server_.address();
    profile_.port = server_.port();
    profile_.user = "tavix";
    // Differs from shop, the database most tests ask for, so a switch has to show up as a USE
    // batch.
    profile_.database = "sales";
    profile_.trust_cert = true;
  }

  // Reads profile_ at the time of the call, so a test that changes the profile has to do it first.
  std::shared_ptr<Session> connect() {
    auto session = sync(Session::connect(profile_, "secret"));
    if (!session.ok()) {
      ADD_FAILURE() << "connect failed: " << session.error().text();
      std::abort();
    }
    return std::move(session).value();
  }

  // Batches after the connect, without the logins' textsize batches.
  std::vector<std::string> batches() const {
    std::vector<std::string> out;
    for (auto& b : server_.batches())
      if (!is_textsize(b) && b != kMssqlVersionQuery) out.push_back(b);
    return out;
  }

  tds::Responder server_;
  config::ConnectionConfig profile_;
};

// The second page of two rows: skipping 2 and taking 2 becomes OFFSET 2 ROWS FETCH NEXT 2 ROWS
// ONLY.
BrowseSpec open_orders_page() {
  BrowseSpec spec;
  spec.filters = {{"status", "open", true, FilterOp::Eq}};
  spec.sort = {{"id", true}};
  spec.limit = 2;
  spec.offset = 2;
  return spec;
}

// The page is read in the background, so this polls every 2 ms for up to 30 seconds. A timeout is
// recorded as a failure, and the unfinished execution is still returned.
std::shared_ptr<Execution> browse_done(std::shared_ptr<Session> session, BrowseSpec spec) {
  auto exec = browse::browse(std::move(session), "shop", "orders", std::move(spec));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!exec->done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(exec->done());
  return exec;
}

TEST_F(MssqlRows, PageReadsTheFilteredWindowInTheDatabase) {
  const std::string page =
      "SELECT * FROM [shop].[dbo].[orders] WHERE [status] = N'open' ORDER BY [id] ASC OFFSET 2 ROWS FETCH NEXT 2 "
      "ROWS ONLY";
  server_.on(page,
             tds::Response().result({{"id", Type::intn(4)}, {"status", Type::nvarchar(20)}},
                                    {{Value::integer(3), Value::text("open")}, {Value::integer(4), Value::null()}}));
  auto session = connect();

  auto exec = browse_done(session, open_orders_page());

  auto results = exec->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->status(), kStatusDone);
  auto rows = results[0]->rows();
  ASSERT_EQ(rows->count(), 2u);
  EXPECT_EQ(rows->cell(0, 0).bytes(), "3");
  EXPECT_EQ(rows->cell(1, 0).bytes(), "4");
  EXPECT_FALSE(rows->cell(1, 1).has_value());
  // A filter built from a column and a value on a writable profile needs no transaction, so there
  // is no BEGIN or ROLLBACK around the page.
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [shop]", page}));
}

TEST_F(MssqlRows, PageOfAMissingTableEndsWithTheServerError) {
  // Matches by prefix, because only the table matters here and not the rest of the page query.
  server_.on([](const std::string& sql) { return sql.starts_with("SELECT * FROM [shop].[dbo].[orders]"); },
             server_error(208, "Invalid object name 'shop.dbo.orders'."));
  auto session = connect();

  auto exec = browse_done(session, open_orders_page());

  auto results = exec->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0]->status(), kStatusDone);
  EXPECT_NE(results[0]->error().value_or("").find("Invalid object name 'shop.dbo.orders'."), std::string::npos)
      << results[0]->error().value_or("");
}

// Typed SQL on a read-only profile runs inside a transaction that is
// rolled back, for the page and for the count.
TEST_F(MssqlRows, ReadOnlyProfileWrapsTypedSqlInARolledBackTransaction) {
  profile_.read_only = true;
  // The typed condition is put in parentheses, so it stays one unit whatever operators it holds.
  const std::string page = "SELECT * FROM [shop].[dbo].[orders] WHERE (id > 1)";
  const std::string count = "SELECT COUNT(*) FROM [shop].[dbo].[orders] WHERE (id > 1)";
  server_.on(page, tds::Response().result({{"id", Type::intn(4)}}, {{Value::integer(2)}}));
  server_.on(count, one_int(1));
  auto session = connect();
  BrowseSpec spec;
  spec.where_sql = "id > 1";

  // Takes its own copy of spec, which leaves the original for the count below.
  auto exec = browse_done(session, spec);
  auto n = sync(browse::count(session, "shop", catalog::table_ref(Driver::Mssql, "orders"), spec));

  ASSERT_EQ(exec->results().size(), 1u);
  EXPECT_EQ(exec->results()[0]->status(), kStatusDone);
  ASSERT_TRUE(n.ok()) << n.error().text();
  EXPECT_EQ(*n, 1u);
  // The page and the count each open and roll back a transaction of their own, and each selects
  // the database again first.
  EXPECT_EQ(batches(),
            (std::vector<std::string>{"USE [shop]", kBegin, page, kRollback, "USE [shop]", kBegin, count, kRollback}));
}

TEST_F(MssqlRows, CountKeepsTheFilteredRows) {
  // The count uses the same filter as the page but drops its sort, limit and offset; with the
  // limit of 2 kept, it could not stand for the whole filtered set.
  const std::string count = "SELECT COUNT(*) FROM [shop].[dbo].[orders] WHERE [status] = N'open'";
  server_.on(count, one_int(41));
  auto session = connect();

  auto n = sync(browse::count(session, "shop", catalog::table_ref(Driver::Mssql, "orders"), open_orders_page()));

  ASSERT_TRUE(n.ok()) << n.error().text();
  EXPECT_EQ(*n, 41u);
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [shop]", count}));
}

// A pooled client may have been left in another database: a request
// without one runs in the profile's.
TEST_F(MssqlRows, ARequestWithoutADatabaseRunsInTheProfiles) {
  server_.on("USE [sales]", tds::Response().use_database("sales", "shop").done());
  // Without a database the table name carries only its schema, so the USE before it alone decides
  // which orders table is counted.
  server_.on("SELECT COUNT(*) FROM [dbo].[orders]", one_int(3));
  auto session = connect();

  auto n = sync(browse::count(session, "", catalog::table_ref(Driver::Mssql, "orders"), BrowseSpec{}));

  ASSERT_TRUE(n.ok()) << n.error().text();
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [sales]", "SELECT COUNT(*) FROM [dbo].[orders]"}));
}

const ColumnValues kKey = {{"id", "7"}};
// TOP (1) limits a change to one row even if the key matches more. Key values are sent as text
// literals, so id 7 is written N'7' and the server converts it.
const std::string kUpdate = "UPDATE TOP (1) [shop].[dbo].[orders] SET [status] = N'shipped' WHERE [id] = N'7'";
const std::string kDelete = "DELETE TOP (1) FROM [shop].[dbo].[orders] WHERE [id] = N'8'";

// Two changes on different rows, so a test can let the first succeed and the second fail.
std::vector<RowChange> update_then_delete() {
  return {RowChange::update(kKey, {{"status", "shipped"}}), RowChange::remove({{"id", "8"}})};
}

TEST_F(MssqlRows, ChangesCommitTogether) {
  server_.on(counted(kUpdate), one_int(1));
  server_.on(counted(kDelete), one_int(1));
  auto session = connect();

  auto applied = sync(edit::apply_changes(session, "shop", "orders", update_then_delete()));

  ASSERT_TRUE(applied.ok()) << applied.error().text();
  // The total adds up the row counts the server reported, one for each change.
  EXPECT_EQ(*applied, 2u);
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [shop]", kBegin, counted(kUpdate), counted(kDelete), kCommit}));
}

// The update has already succeeded when the delete fails, so it must be undone too: the batches
// end in a rollback with no commit.
TEST_F(MssqlRows, AFailingSecondChangeRollsAllBack) {
  server_.on(counted(kUpdate), one_int(1));
  server_.on(counted(kDelete), server_error(547, "The DELETE statement conflicted with the REFERENCE constraint."));
  auto session = connect();

  auto applied = sync(edit::apply_changes(session, "shop", "orders", update_then_delete()));

  ASSERT_FALSE(applied.ok());
  const std::string& text = applied.error().text();
  EXPECT_NE(text.find("The DELETE statement conflicted with the REFERENCE constraint."), std::string::npos) << text;
  // The message quotes the statement that failed, without the @@ROWCOUNT query that was sent along
  // with it.
  EXPECT_TRUE(text.ends_with("\n\nRolled back. Statement:\n" + kDelete)) << text;
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [shop]", kBegin, counted(kUpdate), counted(kDelete), kRollback}));
}

TEST_F(MssqlRows, AChangeThatMatchesNoRowRollsBack) {
  // The statement succeeds but reports 0 rows, as when the row was deleted or its key changed in
  // the meantime. That counts as a failure, and the delete is not sent at all.
  server_.on(counted(kUpdate), one_int(0));
  auto session = connect();

  auto applied = sync(edit::apply_changes(session, "shop", "orders", update_then_delete()));

  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().text(), edit::no_match_message(1, kUpdate));
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [shop]", kBegin, counted(kUpdate), kRollback}));
}

}  // namespace
