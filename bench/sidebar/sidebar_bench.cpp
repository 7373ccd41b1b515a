// The sidebar's filter over generated object lists (12,500 to 50,000
// objects), typed one key at a time through a 12-character word: p50 and p99
// per keystroke against the 16 ms frame. Then a connect through the
// connection list's event to the object tree of a 5,000-table database on
// PostgreSQL and MariaDB, against 1 s, with its phases (session, database
// list, objects, catalog, the sizes that follow).

#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "tavix/session/databases.hpp"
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

// Runs the event loop until `done` holds, waking at least every millisecond
// (QTest::qWaitFor sleeps 10 ms between looks); false after `timeout_ms`.
template <class Done>
bool wait_until(Done done, int timeout_ms) {
  QTimer tick;
  tick.start(1);
  const auto start = Clock::now();
  while (!done()) {
    if (ms_since(start) > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

template <class T>
T run_or_exit(asio::awaitable<T> work) {
  auto outcome = tavix_core::block_on(std::move(work));
  if (!outcome.ok()) {
    std::fprintf(stderr, "[bench] task failed: %s\n", outcome.error().text().c_str());
    std::exit(1);
  }
  return std::move(outcome).value();
}

// The connect's phases one by one on a fresh session, each as the
// workspace runs it: the session, the database list, the object list, the
// catalog load that warms the cache, then the sizes of every database the
// list gives, one at a time (after the tree is shown, not before).
void connect_phases(const char* engine, const tavix_core::config::ConnectionConfig& profile,
                    const std::string& password, const std::string& db) {
  double session_ms = 1e18, list_ms = 1e18, objects_ms = 1e18, catalog_ms = 1e18, sizes_ms = 1e18;
  std::size_t databases = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    auto session = run_or_exit(tavix_core::Session::connect(profile, password));
    if (!session.ok()) return;
    session_ms = std::min(session_ms, ms_since(t0));
    t0 = Clock::now();
    auto list = run_or_exit(tavix_core::list_databases(*session));
    if (!list.ok()) return;
    list_ms = std::min(list_ms, ms_since(t0));
    t0 = Clock::now();
    if (!run_or_exit(tavix_core::catalog::objects(*session, db)).ok()) return;
    objects_ms = std::min(objects_ms, ms_since(t0));
    t0 = Clock::now();
    (void)run_or_exit(tavix_core::catalog::load(*session, db, false));
    catalog_ms = std::min(catalog_ms, ms_since(t0));
    if (tavix_core::sizes_after_list(profile.driver)) {
      t0 = Clock::now();
      for (const auto& d : *list) (void)run_or_exit(tavix_core::database_size(*session, d.name));
      sizes_ms = std::min(sizes_ms, ms_since(t0));
    }
    databases = list->size();
    (void)tavix_core::block_on((*session)->disconnect());
  }
  std::printf(
      "%s: phases on a fresh session: session %.1f ms, database list %.1f ms (%zu databases), objects %.1f ms, "
      "catalog %.1f ms\n",
      engine, session_ms, list_ms, databases, objects_ms, catalog_ms);
  std::printf("figure sidebar_connect_%s_session %.1f ms\n", engine, session_ms);
  std::printf("figure sidebar_connect_%s_database_list %.1f ms\n", engine, list_ms);
  std::printf("figure sidebar_objects_%s %.1f ms\n", engine, objects_ms);
  std::printf("figure sidebar_connect_%s_catalog %.1f ms\n", engine, catalog_ms);
  if (sizes_ms < 1e18) {
    std::printf("%s: then the sizes of %zu databases, one at a time: %.1f ms\n", engine, databases, sizes_ms);
    std::printf("figure sidebar_connect_%s_sizes_after %.1f ms\n", engine, sizes_ms);
  }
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
  std::vector<double> runs, listed_runs;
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
    // Session and database list: the connection is added.
    (void)wait_until([&] { return !ws->connecting; }, 30000);
    listed_runs.push_back(ms_since(start));
    bool shown = wait_until(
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
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  const auto best_at = std::min_element(runs.begin(), runs.end()) - runs.begin();
  const double best = runs[static_cast<std::size_t>(best_at)];
  const double listed = listed_runs[static_cast<std::size_t>(best_at)];
  std::printf(
      "%s: connect to %d tables shown in %.1f ms (best of %zu): connected and listed after %.1f ms, "
      "objects and catalog in the tree %.1f ms later\n",
      engine, kTables, best, runs.size(), listed, best - listed);
  std::printf("figure sidebar_connect_%s_listed %.1f ms\n", engine, listed);
  std::printf("figure sidebar_connect_%s_tree_after_list %.1f ms\n", engine, best - listed);
  // Where the time goes, phase by phase.
  connect_phases(engine, profile, password, db);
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
