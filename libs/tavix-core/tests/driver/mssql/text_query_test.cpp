// rows, pooled_rows and pooled_sets against the scripted TDS responder.

#include "mssql_test_support.hpp"
#include "tavix/runtime/race.hpp"

using namespace mssql_test;
using tavix_core::driver::TextRows;

namespace {

using Cells = std::vector<std::vector<std::optional<std::string>>>;

// rows() takes the column names from the first result that has columns, skipping the UPDATE's
// count, and appends the rows of later results below. The last row therefore has one cell under
// three names.
TEST(MssqlRows, NamesOfTheFirstResultWithColumnsAndRowsOfAll) {
  Peer peer;
  peer.server.on("q", tds::Response()
                          .done(tds::kDoneCount | tds::kDoneMore, 2, tds::kCmdUpdate)
                          .result({{"name", Type::nvarchar(20)}, {"n", Type::intn(8)}, {"b", Type::bigvarbinary(4)}},
                                  {{Value::text("a"), Value::integer(1), Value::bytes({0x41, 0xFF})},
                                   {Value::null(), Value::null(), Value::null()}},
                                  true)
                          .result({{"other", Type::intn(4)}}, {{Value::integer(7)}}));
  auto client = peer.connect();
  ASSERT_TRUE(client);

  auto rows = run(mssql::rows(client, "q"));

  ASSERT_TRUE(rows.ok()) << rows.error().text();
  EXPECT_EQ(rows->columns, (std::vector<std::string>{"name", "n", "b"}));
  // Binary cells become valid UTF-8 here: 0x41 stays "A", while 0xFF, which no UTF-8 text
  // contains, turns into U+FFFD.
  EXPECT_EQ(rows->rows, (Cells{{"a", "1", "A\uFFFD"}, {std::nullopt, std::nullopt, std::nullopt}, {"7"}}));
}

TEST(MssqlRows, ErrorEndsTheCallAndTheClientStaysUsable) {
  Peer peer;
  peer.server.on("bad", tds::Response().error(message(102, 15, 1, "Incorrect syntax near 'x'.")).done(2));
  peer.server.on("SELECT 1", tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
  auto client = peer.connect();
  ASSERT_TRUE(client);

  auto rows = run(mssql::rows(client, "bad"));

  ASSERT_FALSE(rows.ok());
  EXPECT_TRUE(rows.error().is_server());
  EXPECT_EQ(rows.error().text(), "Msg 102, Level 15, State 1, Line 1: Incorrect syntax near 'x'.");
  // The same client again: the failed call must have read its reply to the end.
  auto one = run(mssql::rows(client, "SELECT 1"));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->n(0, 0), 1u);
}

// Gives false when the time limit ends the query. The arguments are taken by value, so they live
// in the coroutine's frame while it is suspended.
asio::awaitable<bool> rows_within(std::shared_ptr<mssql::Client> client, std::string query) {
  auto r = co_await tavix_core::with_timeout(std::chrono::milliseconds(200), mssql::rows(client, std::move(query)));
  co_return r.has_value();
}

// A caller's time limit (the console's health check) must not leave the
// client half way through a reply: it is broken instead.
TEST(MssqlRows, AbandonedQueryBreaksTheClient) {
  Peer peer;
  // Without an attention this reply never comes, so the 200 ms limit is what ends the call.
  peer.server.on("hang", tds::Response().wait_for_attention());
  auto client = peer.connect();
  ASSERT_TRUE(client);

  EXPECT_FALSE(run(rows_within(client, "hang")));
  EXPECT_TRUE(client->is_dead());
}

// The database is chosen by a bracketed USE in front of the query, in the same batch; an empty
// name adds no prefix.
TEST(MssqlPooledRows, UsePrefixAndTheClientGoesBack) {
  Peer peer;
  peer.server.on("USE [my db];\nSELECT DB_NAME()", tds::Response()
                                                       .use_database("my db", "master")
                                                       .done(tds::kDoneMore)
                                                       .result({{"", Type::nvarchar(256)}}, {{Value::text("my db")}}));
  peer.server.on("SELECT 2", tds::Response().result({{"two", Type::intn(4)}}, {{Value::integer(2)}}));
  auto pool = mssql::Pool::create(peer.config());

  auto named = run(mssql::pooled_rows(pool, "my db", "SELECT DB_NAME()"));
  // Starts after the first call has finished, so it can take the client that the first one gave
  // back.
  auto plain = run(mssql::pooled_rows(pool, "", "SELECT 2"));

  ASSERT_TRUE(named.ok()) << named.error().text();
  EXPECT_EQ(named->s(0, 0), "my db");
  ASSERT_TRUE(plain.ok()) << plain.error().text();
  EXPECT_EQ(plain->columns, (std::vector<std::string>{"two"}));
  EXPECT_EQ(batches(peer.server), (std::vector<std::string>{"USE [my db];\nSELECT DB_NAME()", "SELECT 2"}));
  // One client served both and stays in the database it was switched to.
  EXPECT_EQ(peer.server.logins_seen(), 1u);
  // Fatal, so that get() below is sure to find the idle client instead of opening a new one.
  ASSERT_EQ(pool->idle_count(), 1u);
  auto guard = run(pool->get());
  ASSERT_TRUE(guard.ok());
  EXPECT_EQ((*guard)->client()->database(), "my db");
}

// A failing reply with the error kind it must give and the number of clients left idle: 1 if the
// client went back, 0 if it was closed.
struct CloseCase {
  const char* name;
  tds::Response reply;
  tavix_core::Error::Kind kind;
  std::size_t idle_after;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class MssqlPooledClose : public testing::TestWithParam<CloseCase> {};

// After a Friendly or Io error the client may be broken: it is closed
// instead of going back. After a server error it goes back.
TEST_P(MssqlPooledClose, ByErrorKind) {
  const auto& c = GetParam();
  Peer peer;
  peer.server.on("q", c.reply);
  auto pool = mssql::Pool::create(peer.config());

  // Both calls get the same reply, since each has to follow the rule. After a cut connection the
  // second call needs a new client, as the first one's was closed.
  auto rows = run(mssql::pooled_rows(pool, "", "q"));
  auto sets = run(mssql::pooled_sets(pool, "", "q"));

  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error().kind(), c.kind) << rows.error().text();
  ASSERT_FALSE(sets.ok());
  EXPECT_EQ(sets.error().kind(), c.kind) << sets.error().text();
  EXPECT_EQ(pool->idle_count(), c.idle_after);
}

// ConnectionCut breaks off after a row, in the middle of a result set, so the rows read so far
// must not pass for a complete answer.
INSTANTIATE_TEST_SUITE_P(
    Errors, MssqlPooledClose,
    testing::Values(
        CloseCase{"ServerError", tds::Response().error(message(208, 16, 1, "Invalid object name 'x'.")).done(2),
                  tavix_core::Error::Kind::Server, 1},
        CloseCase{"ConnectionCut",
                  tds::Response().colmetadata({{"id", Type::intn(4)}}).row({Value::integer(1)}).disconnect(),
                  tavix_core::Error::Kind::Io, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike rows(), pooled_sets() keeps the results apart, each with its own names. The USE in front
// yields no set of its own, so three results give three entries.
TEST(MssqlPooledSets, OneTextRowsPerResultSet) {
  Peer peer;
  peer.server.on("USE [cat];\nq", tds::Response()
                                      .use_database("cat", "master")
                                      .done(tds::kDoneMore)
                                      .result({{"a", Type::intn(4)}}, {{Value::integer(1)}, {Value::integer(2)}}, true)
                                      .result({{"b", Type::nvarchar(10)}, {"c", Type::bitn()}}, {}, true)
                                      .result({{"d", Type::moneyn(8)}}, {{Value::money(125000)}}));
  auto pool = mssql::Pool::create(peer.config());

  auto sets = run(mssql::pooled_sets(pool, "cat", "q"));

  ASSERT_TRUE(sets.ok()) << sets.error().text();
  ASSERT_EQ(sets->size(), 3u);
  EXPECT_EQ((*sets)[0], (TextRows{{"a"}, {{"1"}, {"2"}}}));
  // A result without rows still counts and keeps its column names.
  EXPECT_EQ((*sets)[1], (TextRows{{"b", "c"}, {}}));
  // Money is sent in ten-thousandths, so 125000 reads as 12.5000.
  EXPECT_EQ((*sets)[2], (TextRows{{"d"}, {{"12.5000"}}}));
  EXPECT_EQ(pool->idle_count(), 1u);
}

}  // namespace
