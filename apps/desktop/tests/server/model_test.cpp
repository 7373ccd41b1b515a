// The server tab's plain rules: numbers and status names per engine, the
// grid's rows, samples, kill ids and prompts, the uptime text, the cards and
// the ticker.

#include <gtest/gtest.h>

#include <cmath>

#include "server/model/server_model.hpp"
#include "tavix/session/server_queries.hpp"

namespace tavix::server {
namespace {

using tavix_core::driver::TextRows;

// Feeds hand-built text rows, statuses and process lists to the plain functions behind the server
// tab and checks exact results, with no server, widget or timer involved. The tests follow the
// path of the data: text rows become ServerStatus or ProcessInfo values, two statuses become a
// Sample, and statuses and samples become the text and bars of the dashboard. Each test builds its
// own inputs, so they share no state and can run in any order. The ticker keeps state between
// calls, so the steps of its test depend on their sequence.
TEST(ServerModel, MysqlNumberRule) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // A bad character fails the whole text; no leading digits are kept. One leading plus is
  // accepted, but not a plus alone. The 2^53 + 1 case catches a detour through double, which would
  // round it to 9007199254740992.
  const Case cases[] = {
      {"+5", 5},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1.5", std::nullopt},
      {"-1", std::nullopt},
      {" 7", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},     // 2^64
      {"9007199254740993", 9007199254740993ull},  // 2^53 + 1 stays itself
  };
  for (const auto& c : cases) EXPECT_EQ(tavix_core::parse_unsigned(c.text), c.value) << c.text;
}

// Fills only the rows and leaves the rest of TextRows at its defaults. A nullopt cell stands for
// NULL, which is distinct from an empty string.
TextRows rows_of(std::vector<std::vector<std::optional<std::string>>> rows) {
  TextRows t;
  t.rows = std::move(rows);
  return t;
}

TEST(ServerModel, StatusNamesPerEngine) {
  // MySQL: a missing name gives 0, a later row replaces an earlier one, bad values read 0.
  auto mysql = rows_of({{"Questions", "10"},
                        {"Questions", "12"},
                        {"Threads_connected", "3"},
                        {"Threads_running", "1.5"},
                        {"Bytes_received", "-4"},
                        {"Bytes_sent", "+99"},
                        {"Uptime", "90061"},
                        {"Max_used_connections", "8"},
                        {"questions", "777"}});
  // The third argument becomes at_ms unchanged. The lower-case "questions" row comes last yet does
  // not replace 12, so names match by exact case.
  auto st = tavix_core::status_from(tavix_core::Driver::Mysql, mysql, 42);
  EXPECT_EQ(st.at_ms, 42u);
  EXPECT_EQ(st.queries, 12u);
  EXPECT_EQ(st.connected, 3u);
  // "1.5" gives 0 here, not 1: the MySQL path takes whole numbers only, while the SQL Server path
  // below cuts 1000.9 to 1000.
  EXPECT_EQ(st.running, 0u);
  EXPECT_EQ(st.bytes_in, 0u);
  EXPECT_EQ(st.bytes_out, 99u);
  EXPECT_EQ(st.slow_queries, 0u);
  EXPECT_EQ(st.uptime_s, 90061u);
  EXPECT_EQ(st.max_used, 8u);
  // SQL Server: "User Connections" fills connected and max_used; fractions cut, negatives 0.
  auto mssql = rows_of({{"Batch Requests/sec", "500"},
                        {"User Connections", "7"},
                        {"Page lookups/sec", "1000.9"},
                        {"Page reads/sec", "-3"},
                        {"uptime", "3600"},
                        {"running", "2"}});
  st = tavix_core::status_from(tavix_core::Driver::Mssql, mssql, 1);
  // Despite the "/sec" in the counter's name, the value lands in queries, the running total whose
  // growth sample_between turns into a rate.
  EXPECT_EQ(st.queries, 500u);
  EXPECT_EQ(st.connected, 7u);
  EXPECT_EQ(st.max_used, 7u);
  EXPECT_EQ(st.logical_reads, 1000u);
  EXPECT_EQ(st.physical_reads, 0u);
  EXPECT_EQ(st.running, 2u);
  EXPECT_EQ(st.uptime_s, 3600u);
  // PostgreSQL: one row by position.
  auto pg = rows_of({{"100", "4", "5000", "50", "1", "7200"}});
  st = tavix_core::status_from(tavix_core::Driver::Postgres, pg, 1);
  // The first six fields are listed in the row's column order. The row has no seventh value, so
  // max_used repeats connected, 4.
  EXPECT_EQ(
      std::tie(st.queries, st.connected, st.logical_reads, st.physical_reads, st.running, st.uptime_s, st.max_used),
      std::make_tuple(100u, 4u, 5000u, 50u, 1u, 7200u, 4u));
}

TEST(ServerModel, ProcessesFromRowsAndToCells) {
  // Cells go by position: id, user, host, db, command, time, state, info. The first row holds the
  // largest 64-bit id, and a time whose fraction is cut to 12.
  auto t = rows_of({{"18446744073709551615", "app", "10.0.0.1", "", "Query", "12.7", "", ""},
                    {"+9", std::nullopt, "", "shop", "", "-1", "running", "SELECT 1"}});
  auto ps = tavix_core::processes_from(t);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0].id, UINT64_MAX);
  EXPECT_EQ(ps[0].time, 12u);
  EXPECT_EQ(ps[1].id, 9u);
  EXPECT_EQ(ps[1].user, "");
  EXPECT_EQ(ps[1].time, 0u);
  // Row by row from the cells' bytes, the same sessions; bytes that are not
  // UTF-8 read as U+FFFD, and missing cells as empty.
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    // The views borrow the strings in t.rows, so t must stay alive and unchanged while cells is in
    // use.
    const std::vector<std::optional<std::string_view>> cells(t.rows[r].begin(), t.rows[r].end());
    EXPECT_EQ(tavix_core::process_from(cells), ps[r]);
  }
  // Only four cells: a row may be shorter than eight, and time and info then read as 0 and empty.
  // The byte FF never occurs in valid UTF-8, so it becomes the three bytes of U+FFFD.
  const std::vector<std::optional<std::string_view>> odd = {"7", "a\xff", std::nullopt, "db"};
  const auto p = tavix_core::process_from(odd);
  EXPECT_EQ(std::tie(p.id, p.user, p.host, p.db, p.time, p.info),
            std::make_tuple(7u, std::string("a\xEF\xBF\xBD"), std::string(), std::string("db"), 0u, std::string()));
  auto rows = process_rows(ps);
  using C = std::optional<std::string>;
  // On the way back to cells, an empty db, state or info turns into NULL, while an empty user,
  // host or command stays empty text, as the next row shows.
  EXPECT_EQ(rows[0], (std::vector<C>{"18446744073709551615", "app", "10.0.0.1", std::nullopt, "Query", "12",
                                     std::nullopt, std::nullopt}));
  EXPECT_EQ(rows[1], (std::vector<C>{"9", "", "", "shop", "", "0", "running", "SELECT 1"}));
  // Columns must keep the order of the cells from process_rows: id at 0, time at 5, info at 7.
  auto cols = process_columns();
  ASSERT_EQ(cols.size(), 8u);
  EXPECT_EQ(cols[0].kind, 0);
  EXPECT_EQ(cols[5].kind, 0);
  EXPECT_EQ(cols[7].name, "info");
}

TEST(ServerModel, Samples) {
  ServerStatus a;
  a.at_ms = 10'000;
  a.queries = 100;
  a.bytes_in = 1000;
  a.bytes_out = 5000;
  a.logical_reads = 1000;
  a.physical_reads = 10;
  ServerStatus b = a;
  b.at_ms = 12'000;
  b.queries = 300;
  b.connected = 5;
  b.running = 2;
  b.bytes_in = 3000;
  b.bytes_out = 5000;
  b.logical_reads = 2000;
  b.physical_reads = 60;
  // Two seconds lie between the statuses: 200 more queries give 100 per second, and 2000 more
  // bytes in give 1000. Connected and running are levels, so they come from the newer status as
  // they are. The hit is 1 - 50/1000 of the logical reads, or 95 %.
  Sample s = sample_between(a, b);
  EXPECT_DOUBLE_EQ(s.rate, 100);
  EXPECT_DOUBLE_EQ(s.connected, 5);
  EXPECT_DOUBLE_EQ(s.running, 2);
  EXPECT_DOUBLE_EQ(s.bytes_in_per_s, 1000);
  EXPECT_DOUBLE_EQ(s.bytes_out_per_s, 0);
  EXPECT_DOUBLE_EQ(s.hit_pct, 95);
  // The same instant: 1 ms elapsed, no division by zero.
  ServerStatus same = b;
  same.queries = b.queries + 1;
  EXPECT_DOUBLE_EQ(sample_between(b, same).rate, 1000);
  // A restart: counters went down, so no change and a 100 % hit.
  ServerStatus reset;
  // The other counters stay at 0, below those in b; a plain unsigned subtraction would wrap to a
  // huge rate.
  reset.at_ms = 14'000;
  Sample r = sample_between(b, reset);
  EXPECT_EQ(std::tie(r.rate, r.bytes_in_per_s, r.bytes_out_per_s, r.hit_pct), std::make_tuple(0.0, 0.0, 0.0, 100.0));
  std::deque<Sample> history;
  // Pushes rates 0 to 64. The history holds 60, so the five oldest leave at the front and 5
  // becomes the first.
  for (int i = 0; i < 65; ++i) push_sample(history, Sample{static_cast<double>(i)});
  ASSERT_EQ(history.size(), 60u);
  EXPECT_DOUBLE_EQ(history.front().rate, 5);
  EXPECT_DOUBLE_EQ(history.back().rate, 64);
}

TEST(ServerModel, KillIdAndPrompt) {
  auto row = [](std::optional<std::string> id) {
    return std::optional<grid::RowValues>(grid::RowValues{{"id", "", std::move(id)}, {"user", "", "x"}});
  };
  struct Case {
    const char* what;
    std::optional<grid::RowValues> row;
    std::optional<std::uint64_t> id;
  };
  // 4294967307 is 2^32 + 11, so an id squeezed into 32 bits would come out as 11 and name another
  // connection.
  const Case cases[] = {
      {"no cursor row", std::nullopt, std::nullopt},
      {"no cells", grid::RowValues{}, std::nullopt},
      {"NULL id", row(std::nullopt), std::nullopt},
      {"not a number", row("12a"), std::nullopt},
      {"a plus sign", row("+12"), 12},
      {"past 32 bits", row("4294967307"), 4294967307ull},
  };
  for (const auto& c : cases) EXPECT_EQ(kill_id(c.row), c.id) << c.what;
  std::vector<ProcessInfo> ps(1);
  ps[0].id = 7;
  ps[0].user = "app";
  ps[0].host = "10.0.0.2";
  ps[0].command = "Query";
  ps[0].info = "SELECT SLEEP(30)";
  KillPrompt k = kill_prompt(7, false, ps);
  EXPECT_EQ(k.title, "Kill query on connection 7?");
  EXPECT_EQ(k.body, "app@10.0.0.2 · Query · SELECT SLEEP(30)");
  EXPECT_EQ(k.button, "Kill Query");
  // No process in the list has id 8, so the body is empty, but the title and button still work
  // from the id and the flag alone.
  k = kill_prompt(8, true, ps);
  EXPECT_EQ(k.title, "Kill connection 8?");
  EXPECT_EQ(k.body, "");
  EXPECT_EQ(k.button, "Kill Connection");
  ps[0].info = "select sleep(30)";
  // The statement is matched without regard to case, and the result is the id of the process
  // running it.
  EXPECT_EQ(sleeping_process(ps), 7u);
  ps[0].info = "SELECT 1";
  EXPECT_EQ(sleeping_process(ps), std::nullopt);
}

TEST(ServerModel, UptimeText) {
  // Seconds are dropped, not rounded: 59 stays at 0m and 86399 stops one minute short of a day.
  // 90061 is 86400 + 3600 + 60 + 1.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0d 0h 0m"}, {59, "0d 0h 0m"}, {3661, "0d 1h 1m"}, {90061, "1d 1h 1m"}, {86399, "0d 23h 59m"}};
  for (auto [s, t] : cases) EXPECT_EQ(uptime_text(s), t) << s;
}

TEST(ServerModel, CardsPerEngine) {
  auto labels = [](const std::vector<Card>& cards) {
    std::vector<std::string> out;
    out.reserve(cards.size());
    for (const auto& c : cards) out.push_back(c.label);
    return out;
  };
  // Before any answer: zeros.
  auto mysql = dashboard_cards(Driver::Mysql, std::nullopt, {});
  EXPECT_EQ(labels(mysql), (std::vector<std::string>{"Queries / s", "Threads connected", "Threads running",
                                                     "Network in", "Network out", "Buffer pool hit"}));
  EXPECT_EQ(mysql[0].value, "0");
  EXPECT_EQ(mysql[0].sub, "0 total");
  EXPECT_EQ(mysql[3].value, "0 B/s");
  // With no sample the hit shows 0, unlike the 100 that sample_between gives when nothing was
  // read.
  EXPECT_EQ(mysql[5].value, "0.00%");
  EXPECT_EQ(mysql[5].sub, "uptime 0d 0h 0m");
  auto pg = dashboard_cards(Driver::Postgres, std::nullopt, {});
  EXPECT_EQ(labels(pg), (std::vector<std::string>{"Transactions / s", "Sessions connected", "Active requests",
                                                  "Buffer cache hit"}));
  EXPECT_EQ(pg[1].sub, "");
  EXPECT_EQ(dashboard_cards(Driver::Mssql, std::nullopt, {})[0].label, "Batches / s");
  ServerStatus st;
  st.bytes_in = 2048;
  st.max_used = 9;
  st.slow_queries = 3;
  // Values in field order: rate, connected, running, bytes in, bytes out, hit. 12.6 rounds to
  // "13", 1536.9 / 1024 shows as 1.5 KB, and the negative rate is shown as 0.
  std::deque<Sample> samples{Sample{12.6, 3, 1, 1536.9, -2, 99.5}};
  auto c = dashboard_cards(Driver::Mysql, st, samples);
  EXPECT_EQ(c[0].value, "13");
  EXPECT_EQ(c[1].sub, "max used 9");
  EXPECT_EQ(c[2].sub, "3 slow queries");
  EXPECT_EQ(c[3].value, "1.5 KB/s");
  EXPECT_EQ(c[3].sub, "2.0 KB total");
  EXPECT_EQ(c[4].value, "0 B/s");
  EXPECT_EQ(c[5].value, "99.50%");
  // The series keeps the unrounded rate; only the card's text is rounded.
  EXPECT_EQ(c[0].series, std::vector<double>{12.6});
}

TEST(ServerModel, SparklineBars) {
  auto bars = sparkline_bars({});
  ASSERT_EQ(bars.size(), 60u);
  EXPECT_TRUE(bars.back().placeholder);
  bars = sparkline_bars({0, 0});
  EXPECT_EQ(bars.size(), 60u);
  EXPECT_FALSE(bars[59].placeholder);
  // An all-zero series has no peak to scale by, yet its bars keep a height of 1 and so differ from
  // placeholders.
  EXPECT_DOUBLE_EQ(bars[59].height, 1);
  bars = sparkline_bars({1, 2, 4});
  EXPECT_TRUE(bars[56].placeholder);
  // Heights scale to the largest value, which gets 42: 1 of 4 gives 10.5. Values fill from the
  // right, so three of them take slots 57 to 59.
  EXPECT_DOUBLE_EQ(bars[57].height, 10.5);
  EXPECT_DOUBLE_EQ(bars[59].height, 42);
  std::vector<double> many(70, 1.0);
  bars = sparkline_bars(many);
  EXPECT_EQ(bars.size(), 60u);
  EXPECT_FALSE(bars[0].placeholder);
}

TEST(ServerModel, TickerRules) {
  using K = Ticker::Kind;
  struct Case {
    const char* what;
    bool visible, dashboard, auto_refresh;
    std::optional<K> fetch;
  };
  const Case cases[] = {
      {"hidden fetches nothing", false, false, true, std::nullopt},
      {"hidden dashboard fetches nothing", false, true, true, std::nullopt},
      {"processes with auto: the list", true, false, true, K::List},
      {"processes, auto off: nothing", true, false, false, std::nullopt},
      {"dashboard: the status", true, true, true, K::Status},
      {"dashboard, auto off: still the status", true, true, false, K::Status},
  };
  for (const auto& c : cases) {
    // A fresh ticker for each case, since a fetch left open by one would hold back the next.
    Ticker t;
    t.visible = c.visible;
    t.dashboard = c.dashboard;
    t.auto_refresh = c.auto_refresh;
    EXPECT_EQ(t.tick(), c.fetch) << c.what;
  }
  // A fetch that never returns is not stacked by later ticks.
  Ticker t;
  // tick() only says what to fetch; start() marks it as running and returns the number that
  // finish() needs. The dereference relies on a default ticker wanting a fetch.
  std::uint64_t first = t.start(*t.tick());
  EXPECT_EQ(t.tick(), std::nullopt);
  EXPECT_EQ(t.tick(), std::nullopt);
  // Refresh starts one anyway; the newer answers first, the older is dropped.
  std::uint64_t second = t.start(K::List);
  EXPECT_TRUE(t.finish(K::List, second));
  EXPECT_FALSE(t.finish(K::List, first));
  // With the newest fetch answered, ticks ask for the list again; the dropped answer does not
  // block them.
  EXPECT_EQ(t.tick(), K::List);
}

}  // namespace
}  // namespace tavix::server
