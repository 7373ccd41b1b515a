// The join builder: the picker's filter and rank per keystroke over 5,000
// tables, one region count end to end (console opened, statement run,
// result parsed) beside psql and mariadb running the same SQL from a fresh
// connection (context figures), and the stop of a count held up by a lock.

#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "join_builder/model/join_builder.hpp"
#include "join_builder/picker.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"

namespace {

using namespace tavix_core;
using namespace tavix::join_builder;
using Clock = std::chrono::steady_clock;

const int kRuns = bench_short::pick(7, 2);

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Waits for `done` while the UI thread's events run; false after 20 s.
template <class F>
bool spin(F done) {
  const auto start = Clock::now();
  while (!done()) {
    if (ms_since(start) > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void bench_picker() {
  std::vector<PickChoice> choices;
  const char* words[] = {"order", "customer", "invoice", "product", "line", "stock", "user", "audit", "payment"};
  for (int i = 0; i < 5000; ++i) {
    const std::string name = fmt::format("{}_{}_{:04}", words[i % 9], words[(i / 9) % 9], i);
    choices.push_back({name, name, "12 cols", i < 4});
  }
  std::vector<double> ms;
  // Twenty rounds of typing five names, one rank per keystroke.
  for (int round = 0; round < 20; ++round) {
    for (const char* typed : {"order_line", "customer_audit_0042", "pay", "ZZZ", "stock_user_1"}) {
      std::string text;
      for (const char* c = typed; *c; ++c) {
        text += *c;
        const auto t0 = Clock::now();
        Ranking r = rank_choices(choices, text);
        ms.push_back(ms_since(t0));
        if (r.order.size() > choices.size()) std::abort();
      }
    }
  }
  const double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
  std::printf("picker: %zu keystrokes over %zu tables: p50 %.3f ms p99 %.3f ms (frame 16 ms)\n", ms.size(),
              choices.size(), p50, p99);
  std::printf("figure join_picker_keystroke_p50 %.3f ms\n", p50);
  std::printf("figure join_picker_keystroke_p99 %.3f ms\n", p99);
  std::printf("ratio join_picker_vs_frame %.3f\n", 16.0 / p99);
}

struct Server {
  const char* name;
  bool mysql;
  std::string url;
};

void run(const std::shared_ptr<Session>& admin, const std::string& db, const std::string& sql) {
  auto done = block_on(admin->query_text(db, sql));
  if (!done.ok() || !done->ok())
    std::fprintf(stderr, "[bench] %s: %s\n", sql.c_str(),
                 done.ok() ? done->error().text().c_str() : done.error().text().c_str());
}

void bench_server(const Server& server) {
  auto parsed = config::ConnectionConfig::from_url(server.url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  auto connected = block_on(Session::connect(profile, password));
  if (!connected.ok() || !connected->ok()) {
    std::printf("%s: not reachable, skipped\n", server.name);
    return;
  }
  auto admin = std::move(*connected).value();
  const std::string db = fmt::format("tavix_bench_join_{}", getpid());
  run(admin, "", "CREATE DATABASE " + db);
  run(admin, db, "CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(20))");
  run(admin, db, "CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT REFERENCES customers (id))");
  if (server.mysql) {
    run(admin, db, "ALTER TABLE orders ADD FOREIGN KEY (customer_id) REFERENCES customers (id)");
    run(admin, db, "INSERT INTO customers SELECT seq, 'c' FROM seq_1_to_20000");
    run(admin, db,
        "INSERT INTO orders SELECT seq, CASE WHEN seq % 7 = 0 THEN NULL ELSE seq % 15000 + 1 END FROM seq_1_to_100000");
  } else {
    run(admin, db, "INSERT INTO customers SELECT g, 'c' FROM generate_series(1, 20000) g");
    run(admin, db,
        "INSERT INTO orders SELECT g, CASE WHEN g % 7 = 0 THEN NULL ELSE g % 15000 + 1 END FROM generate_series(1, "
        "100000) g");
    run(admin, db, "ANALYZE");
  }
  auto config = profile;
  config.database = db;
  auto session_r = block_on(Session::connect(config, password));
  if (!session_r.ok() || !session_r->ok()) return;
  auto session = std::move(*session_r).value();

  auto builder_for = [&](std::chrono::milliseconds limit) {
    JoinBuilder::Options options;
    options.session = session;
    options.database = db;
    options.first = "customers";
    options.second = "orders";
    options.count_limit = limit;
    auto b = JoinBuilder::open(std::move(options), QCoreApplication::instance());
    spin([&] { return b->catalog || b->error; });
    return b;
  };
  auto b = builder_for(std::chrono::seconds(8));
  const auto key = b->count_key();
  if (!key) {
    std::printf("%s: no count key\n", server.name);
    return;
  }

  // The core path alone: console, run, poll, parse.
  double core = 1e18, builder = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    auto console = block_on(session->console(db));
    if (!console.ok() || !console->ok()) return;
    RunOptions options;
    options.max_rows = 10;
    options.stop_on_error = true;
    auto exec = (**console)->run({*key}, options);
    while (!exec->done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    Count c = count_of(*exec);
    core = std::min(core, ms_since(t0));
    if (!c.done()) std::printf("%s: count failed: %s\n", server.name, c.message() ? c.message()->text.c_str() : "");
  }
  // The builder's own path (with its 40 ms poll), a fresh builder per run.
  for (int i = 0; i < kRuns; ++i) {
    auto fresh = builder_for(std::chrono::seconds(8));
    const auto t0 = Clock::now();
    fresh->count_regions();
    spin([&] { return !fresh->counts.at(*key).counting(); });
    builder = std::min(builder, ms_since(t0));
  }
  std::string cli;
  if (server.mysql)
    cli = fmt::format("MYSQL_PWD={} mariadb -h{} -P{} -u{} -N -B {} -e {} > /dev/null", shell_quote(password),
                      profile.host, profile.port, profile.user, db, shell_quote(*key));
  else
    cli = fmt::format("psql -At {} -c {} > /dev/null",
                      shell_quote(server.url.substr(0, server.url.rfind('/')) + "/" + db), shell_quote(*key));
  double peer = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    if (std::system(cli.c_str()) != 0) {
      peer = -1;
      break;
    }
    peer = std::min(peer, ms_since(t0));
  }
  std::printf("%s: region count %.1f ms (console, run, parse), %.1f ms through the builder, client %.1f ms\n",
              server.name, core, builder, peer);
  std::printf("figure join_count_%s %.1f ms\n", server.name, core);
  std::printf("figure join_count_builder_%s %.1f ms\n", server.name, builder);
  if (peer > 0) {
    // A fresh client process (start, login) against a count on an open session.
    std::printf("figure context_join_count_%s_vs_client %.3f x\n", server.name, peer / core);
    std::printf("figure context_join_count_builder_%s_vs_client %.3f x\n", server.name, peer / builder);
  }

  // The stop: a lock holds the count; time from the limit to the statement
  // being gone from the server's list of running statements.
  auto holder_r = block_on(session->console(db));
  if (holder_r.ok() && holder_r->ok()) {
    auto holder = std::move(*holder_r).value();
    std::vector<std::string> lock =
        server.mysql ? std::vector<std::string>{"LOCK TABLES orders WRITE"}
                     : std::vector<std::string>{"BEGIN", "LOCK TABLE orders IN ACCESS EXCLUSIVE MODE"};
    auto locked = holder->run(lock, {});
    while (!locked->done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string running =
        server.mysql ? fmt::format(
                           "SELECT COUNT(*) FROM information_schema.processlist WHERE ID <> CONNECTION_ID() "
                           "AND DB = '{}' AND INFO LIKE '%a_only%'",
                           db)
                     : "SELECT COUNT(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND state = 'active' AND "
                       "query LIKE '%AS a_only%'";
    auto count_running = [&]() -> std::uint64_t {
      auto rows = block_on(admin->query_text(db, running));
      return rows.ok() && rows->ok() ? (*rows)->n(0, 0) : 0;
    };
    std::vector<double> stops;
    for (int i = 0; i < 5; ++i) {
      auto slow = builder_for(std::chrono::milliseconds(300));
      slow->count_regions();
      spin([&] { return !slow->counts.at(*key).counting(); });
      const auto t0 = Clock::now();
      while (count_running() > 0 && ms_since(t0) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stops.push_back(ms_since(t0));
    }
    auto unlocked = holder->run({server.mysql ? "UNLOCK TABLES" : "ROLLBACK"}, {});
    while (!unlocked->done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double stop = percentile(stops, 0.5);
    std::printf("%s: statement gone %.1f ms after the limit (median of %zu)\n", server.name, stop, stops.size());
    std::printf("figure join_stop_%s %.1f ms\n", server.name, stop);
  }
  session.reset();
  QCoreApplication::processEvents();
  run(admin, "", server.mysql ? "DROP DATABASE " + db : "DROP DATABASE " + db + " WITH (FORCE)");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench_picker();
  bench_server({"postgres", false, env_or("TAVIX_TEST_PG", "postgres://tavix:tavix@127.0.0.1:55432/postgres")});
  bench_server({"mariadb", true, env_or("TAVIX_TEST_MYSQL", "mysql://tavix:tavix@127.0.0.1:53306/")});
  return 0;
}
