// The sidebar's filter over generated object lists (12,500 to 50,000
// objects), typed one key at a time through a 12-character word: p50 and p99
// per keystroke against the 16 ms frame. Then a connect through the
// connection list's event to the object tree of a 5,000-table database on
// PostgreSQL and MariaDB, against 1 s.

#include <unistd.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/shell.hpp"
#include "../support/short.hpp"

#include "sidebar/sidebar.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/secret/secret_store.hpp"
#include "tavix/session/session.hpp"
#include "welcome/welcome.hpp"
#include "workspace/workspace.hpp"

namespace {

using bench_shell::pipe_script;
using bench_shell::shell_quote;

using Clock = std::chrono::steady_clock;
using tavix_core::SchemaObjects;

constexpr const char* kWord = "order_items_";
constexpr int kFrameMs = 16;
// The short mode: 500 tables on the servers, fewer rounds.
const int kTables = bench_short::pick(5000, 500);
const int kRuns = bench_short::pick(3, 1);

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

SchemaObjects objects(std::size_t n) {
  const char* words[] = {"order", "customer", "invoice", "product", "payment", "stock", "audit", "user"};
  SchemaObjects o;
  o.database = "bench";
  o.schemas = {"public", "archive", "staging"};
  for (std::size_t i = 0; i < n; ++i) {
    tavix_core::TableInfo t;
    t.schema = o.schemas[i % 3];
    std::string name = fmt::format("{}_{}_{}", words[i % 8], words[(i / 8) % 8], i);
    t.name = t.schema == "public" ? name : t.schema + "." + name;
    t.is_view = i % 17 == 0;
    t.rows = i * 37;
    o.tables.push_back(std::move(t));
  }
  return o;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void bench_filter() {
  for (std::size_t n : {12500u, 25000u, 50000u}) {
    SchemaObjects o = objects(n);
    tavix::sidebar::TreeModel model;
    model.tree().set_objects(&o, tavix_core::Driver::Postgres);
    std::vector<double> keys;
    for (int round = 0; round < bench_short::pick(20, 4); ++round) {
      std::string typed;
      for (const char* c = kWord; *c; ++c) {
        typed.push_back(*c);
        auto start = Clock::now();
        model.rebuild(typed, {}, false);
        keys.push_back(ms_since(start));
      }
    }
    double p50 = percentile(keys, 0.5), p99 = percentile(keys, 0.99);
    std::printf("filter over %zu objects: p50 %.3f ms, p99 %.3f ms per keystroke (%zu keystrokes)\n", n, p50, p99,
                keys.size());
    std::printf("figure sidebar_filter_%zu_p50 %.3f ms\n", n, p50);
    std::printf("figure sidebar_filter_%zu_p99 %.3f ms\n", n, p99);
    if (n == 50000) std::printf("ratio sidebar_filter_vs_frame %.3f\n", kFrameMs / p99);
  }
}

// Connects through the connection list's event and waits until the tree
// shows the database's tables.
void bench_connect(const char* engine, const std::string& url, const std::string& db, const std::string& client) {
  auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  profile.database = db;
  std::string script;
  for (int t = 0; t < kTables; ++t)
    script += fmt::format("CREATE TABLE t{} (id int PRIMARY KEY, name varchar(40));\n", t);
  if (!pipe_script(client + " > /dev/null", script)) {
    std::fprintf(stderr, "[bench] %s: schema not created\n", engine);
    return;
  }
  char dir[] = "/tmp/tavix-bench-sidebar-XXXXXX";
  if (!mkdtemp(dir)) return;
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    tavix::app::WorkspaceOptions options;
    options.store = tavix_core::config::ConnectionStore::open_at(std::string(dir) + "/connections.json",
                                                                 tavix_core::memory_secret_store());
    options.dev_start = false;
    QWidget window;
    auto* ws = new tavix::app::Workspace(&window, options);
    window.show();
    auto start = Clock::now();
    Q_EMIT ws->welcome->connect_requested(tavix::welcome::WelcomeEvent{profile, password});
    bool shown = QTest::qWaitFor(
        [&] { return ws->object_tree()->model()->tree().rows().size() > static_cast<std::size_t>(kTables); }, 30000);
    double took = ms_since(start);
    if (!shown) {
      std::fprintf(stderr, "[bench] %s: objects not shown (%s)\n", engine, ws->welcome->error.value_or("").c_str());
      return;
    }
    runs.push_back(took);
    (void)QTest::qWaitFor([&] { return !ws->conns.empty() && !ws->conns[0].loading; }, 10000);
    ws->disconnect(0);
    QTest::qWait(200);
  }
  double best = *std::min_element(runs.begin(), runs.end());
  // Where the time goes: the object listing alone on a session already open.
  auto session = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  if (session.ok() && session->ok()) {
    double listing = 1e18;
    for (int i = 0; i < kRuns; ++i) {
      auto start = Clock::now();
      auto listed = tavix_core::block_on(tavix_core::catalog::objects(**session, db));
      if (listed.ok() && listed->ok()) listing = std::min(listing, ms_since(start));
    }
    std::printf("figure sidebar_objects_%s %.1f ms\n", engine, listing);
    (void)tavix_core::block_on((**session)->disconnect());
  }
  std::printf("%s: connect to %d tables shown in %.1f ms (best of %zu)\n", engine, kTables, best, runs.size());
  std::printf("figure sidebar_connect_%s %.1f ms\n", engine, best);
  std::printf("ratio sidebar_connect_%s_vs_limit %.3f\n", engine, 1000.0 / best);
}

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bench_filter();

  std::string db = fmt::format("tavix_bench_sidebar_{}", getpid());
  std::string pg = env_or("TAVIX_TEST_PG", "postgres://tavix:tavix@127.0.0.1:55432/postgres");
  std::string base = pg.substr(0, pg.rfind('/'));
  if (std::system(fmt::format("psql -q {} -c 'CREATE DATABASE {}'", shell_quote(pg), db).c_str()) == 0) {
    bench_connect("postgres", pg, db, fmt::format("psql -q -v ON_ERROR_STOP=1 -1 {}", shell_quote(base + "/" + db)));
    (void)std::system(fmt::format("psql -q {} -c 'DROP DATABASE {} WITH (FORCE)'", shell_quote(pg), db).c_str());
  }
  std::string my = env_or("TAVIX_TEST_MYSQL", "mysql://tavix:tavix@127.0.0.1:53306/");
  auto parsed = tavix_core::config::ConnectionConfig::from_url(my);
  if (parsed.ok()) {
    auto [p, pw] = std::move(parsed).value();
    std::string client = fmt::format("mariadb -h{} -P{} -u{} -p{}", p.host, p.port, p.user, shell_quote(pw));
    if (std::system(fmt::format("{} -e 'CREATE DATABASE {}'", client, db).c_str()) == 0) {
      bench_connect("mariadb", my, db, client + " " + db);
      (void)std::system(fmt::format("{} -e 'DROP DATABASE {}'", client, db).c_str());
    }
  }
  return 0;
}
