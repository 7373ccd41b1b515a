// The server tab's two fetches against the raw client libraries on the test
// servers, with idle sessions around, and the UI side of one refresh. The
// two sides take turns call by call (each going first every other call), so
// that a change of load on the machine falls on both; beside the latencies,
// the process CPU per call of each. Back to back, a call finds the pooled
// connection just returned and the runtime's threads awake; the tab asks
// once every 2 seconds, so the process list is also timed with calls a
// second apart (past the pools' freshness, with the threads gone idle).
// Tavix's calls run as the tab runs them (server_reads_executor).
// On MariaDB a third side runs the raw call on the runtime's blocking pool,
// as Connector/C's blocking calls run here: its figures show what that
// hand-off costs. A last side hands the raw call to a thread of its own and
// waits: the least any client pays whose calling thread must not block.

#include <libpq-fe.h>
#include <mysql.h>
#include <sys/resource.h>
#include <thread>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "server/server_tab.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavix_core::Driver;
using tavix_core::config::ConnectionConfig;

const int kCalls = bench_short::pick(1000, 50);
const int kPacedCalls = bench_short::pick(12, 3);
const auto kPace = std::chrono::milliseconds(bench_short::pick(1000, 600));
constexpr double kFrameMs = 16.0;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1))))];
}

// User and system time of the whole process (the runtime's threads too).
double cpu_us() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(use.ru_utime) + us(use.ru_stime);
}

struct Side {
  std::vector<double> ms;
  double cpu_us = 0;  // over all calls
};

struct Timed {
  std::vector<Side> sides;
  bool ok = false;
};

// `calls` calls of each side, taking turns (each side going first in turn),
// `pause` before each call.
Timed take_turns(const std::vector<std::function<bool()>>& calls_of, int calls = kCalls,
                 Clock::duration pause = Clock::duration::zero()) {
  Timed out;
  out.sides.resize(calls_of.size());
  for (auto& side : out.sides) side.ms.reserve(static_cast<std::size_t>(calls));
  auto one = [pause](const std::function<bool()>& call, Side& side) {
    if (pause > Clock::duration::zero()) std::this_thread::sleep_for(pause);
    const double cpu = cpu_us();
    const auto t = Clock::now();
    if (!call()) return false;
    side.ms.push_back(ms_since(t));
    side.cpu_us += cpu_us() - cpu;
    return true;
  };
  const std::size_t n = calls_of.size();
  for (int i = 0; i < calls; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t at = (static_cast<std::size_t>(i) + k) % n;
      if (!one(calls_of[at], out.sides[at])) return out;
    }
  }
  out.ok = true;
  return out;
}

// The raw side: one open connection running the same statement text.
struct Raw {
  PGconn* pg = nullptr;
  MYSQL* my = nullptr;
  ~Raw() {
    if (pg) PQfinish(pg);
    if (my) mysql_close(my);
  }
  bool open(Driver d, const ConnectionConfig& p, const std::string& password) {
    if (d == Driver::Postgres) {
      std::string port = std::to_string(p.port);
      std::string db = p.database.empty() ? "postgres" : p.database;
      const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
      const char* values[] = {p.host.c_str(), port.c_str(), p.user.c_str(), password.c_str(),
                              db.c_str(),     "disable",    nullptr};
      pg = PQconnectdbParams(keys, values, 0);
      return pg && PQstatus(pg) == CONNECTION_OK;
    }
    my = mysql_init(nullptr);
    my_bool no = 0;
    mysql_optionsv(my, MYSQL_OPT_SSL_ENFORCE, &no);
    mysql_optionsv(my, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &no);
    return mysql_real_connect(my, p.host.c_str(), p.user.c_str(), password.c_str(), nullptr, p.port, nullptr, 0);
  }
  bool run(const std::string& sql) {
    if (pg) {
      PGresult* r = PQexec(pg, sql.c_str());
      bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
      return ok;
    }
    if (mysql_real_query(my, sql.data(), sql.size()) != 0) return false;
    if (MYSQL_RES* r = mysql_store_result(my)) mysql_free_result(r);
    return true;
  }
};

// What the raw call costs on the blocking pool: against the raw call, what
// a blocking call there adds; Tavix against it, its reads without that
// hand-off.
// The same lines for the raw call handed to a thread of its own and back
// (`name` "on_thread"): the least a client whose calling thread must not
// block pays, two wake-ups a call.
void floor_lines(const std::string& key, const Side& floor, double o50, double t50, const char* name = "on_pool") {
  const double f50 = pct(floor.ms, 0.5);
  std::printf("  raw %s p50 %.3f ms, %.1f us CPU a call\n",
              std::string_view(name) == "on_pool" ? "on the blocking pool" : "on a thread of its own", f50,
              floor.cpu_us / static_cast<double>(floor.ms.size()));
  std::printf("figure context_%s_raw_%s_p50 %.3f ms\n", key.c_str(), name, f50);
  std::printf("figure context_%s_raw_%s_vs_raw %.2f\n", key.c_str(), name, t50 / f50);
  std::printf("figure context_%s_p50_vs_raw_%s %.2f\n", key.c_str(), name, f50 / o50);
}

// One thread of its own that runs a call for the caller, who waits.
class Handoff {
 public:
  Handoff() : thread_([this] { loop(); }) {}
  ~Handoff() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  bool run(const std::function<bool()>& call) {
    std::unique_lock lock(mutex_);
    job_ = &call;
    done_ = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
    return ok_;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      const std::function<bool()>* call = std::exchange(job_, nullptr);
      lock.unlock();
      const bool ok = (*call)();
      lock.lock();
      ok_ = ok;
      done_ = true;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<bool()>* job_ = nullptr;
  bool done_ = false;
  bool ok_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// The raw call run as a blocking call runs in the product: from outside
// the runtime, on a runtime thread, on the blocking pool.
asio::awaitable<bool> on_pool(Raw* raw, const std::string* sql) {
  auto call = [raw, sql] { return raw->run(*sql); };
  co_return co_await tavix_core::run_blocking(std::move(call));
}

bool raw_on_pool(Raw& raw, const std::string& sql) {
  auto done = tavix_core::block_on(on_pool(&raw, &sql));
  return done.ok() && *done;
}

void engine(const char* name, const char* env) {
  const char* url = std::getenv(env);
  if (!url) {
    std::printf("%s: %s not set, skipped\n", name, env);
    return;
  }
  auto parsed = ConnectionConfig::from_url(url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  profile.tls = false;
  profile.ssl_mode = tavix_core::config::SslMode::Disable;
  Driver d = profile.driver;
  auto s = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  if (!s.ok() || !s->ok()) {
    std::printf("%s: connect failed\n", name);
    return;
  }
  auto session = s->value();
  // Each raw side on a connection of its own, as Tavix's calls have theirs:
  // a server thread that has just answered another side answers faster.
  Raw raw, pool_raw, thread_raw;
  if (!raw.open(d, profile, password) || !pool_raw.open(d, profile, password) ||
      !thread_raw.open(d, profile, password)) {
    std::printf("%s: raw connect failed\n", name);
    return;
  }
  // MariaDB answers the status from SHOW GLOBAL STATUS (performance schema off).
  std::string status_sql(tavix_core::status_query(d));
  if (d == Driver::Mysql) status_sql = std::string(tavix_core::kMysqlShowStatusQuery);
  std::printf("%s: peer %s on an open connection, in-process, running the same statement text\n", name,
              d == Driver::Postgres ? "libpq PQexec" : "Connector/C mysql_real_query + mysql_store_result");
  // Connector/C's blocking calls go to the runtime's blocking pool: a third
  // side runs the raw call there.
  const bool pool_floor = d == Driver::Mysql;
  Handoff handoff;
  std::vector<std::unique_ptr<Raw>> idle;
  for (int extra : {10, 80}) {
    while (static_cast<int>(idle.size()) < extra) {
      auto r = std::make_unique<Raw>();
      if (!r->open(d, profile, password)) break;
      idle.push_back(std::move(r));
    }
    struct Pair {
      const char* what;
      std::function<bool()> ours;
      std::string sql;
    };
    const Pair pairs[] = {
        {"status",
         [&] {
           auto r = tavix_core::spawn(session->server_reads_executor(), session->status()).block_on();
           return r.ok() && r->ok();
         },
         status_sql},
        {"processlist",
         [&] {
           auto r = tavix_core::spawn(session->server_reads_executor(), session->processlist()).block_on();
           return r.ok() && r->ok();
         },
         std::string(tavix_core::processlist_query(d))},
    };
    for (const auto& p : pairs) {
      std::vector<std::function<bool()>> sides = {p.ours, [&] { return raw.run(p.sql); }};
      if (pool_floor) sides.emplace_back([&] { return raw_on_pool(pool_raw, p.sql); });
      const std::function<bool()> raw_call = [&] { return thread_raw.run(p.sql); };
      sides.emplace_back([&] { return handoff.run(raw_call); });
      auto timed = take_turns(sides);
      if (!timed.ok) {
        std::printf("%s %s: a call failed\n", name, p.what);
        continue;
      }
      const auto& ours = timed.sides[0].ms;
      const auto& theirs = timed.sides[1].ms;
      std::string key = fmt::format("{}_{}_{}idle", name, p.what, idle.size());
      double o50 = pct(ours, 0.5), o99 = pct(ours, 0.99), t50 = pct(theirs, 0.5), t99 = pct(theirs, 0.99);
      const double ocpu = timed.sides[0].cpu_us / kCalls, tcpu = timed.sides[1].cpu_us / kCalls;
      std::printf(
          "%s %s, %zu idle sessions: Tavix p50 %.3f p99 %.3f ms, %.1f us CPU a call; raw p50 %.3f p99 %.3f ms, "
          "%.1f us CPU a call\n",
          name, p.what, idle.size(), o50, o99, ocpu, t50, t99, tcpu);
      std::printf("figure %s_p50 %.3f ms\nfigure %s_p99 %.3f ms\n", key.c_str(), o50, key.c_str(), o99);
      std::printf("figure %s_cpu_per_call %.1f us\nfigure %s_raw_cpu_per_call %.1f us\n", key.c_str(), ocpu,
                  key.c_str(), tcpu);
      std::printf("ratio %s_p50_vs_raw %.2f\nratio %s_p99_vs_raw %.2f\n", key.c_str(), t50 / o50, key.c_str(),
                  t99 / o99);
      if (pool_floor) floor_lines(key, timed.sides[2], o50, t50);
      floor_lines(key, timed.sides.back(), o50, t50, "on_thread");
    }
  }
  // The tab's pace: one process list now and then.
  const std::string list_sql(tavix_core::processlist_query(d));
  std::vector<std::function<bool()>> sides = {
      [&] {
        auto r = tavix_core::spawn(session->server_reads_executor(), session->processlist()).block_on();
        return r.ok() && r->ok();
      },
      [&] { return raw.run(list_sql); }};
  if (pool_floor) sides.emplace_back([&] { return raw_on_pool(pool_raw, list_sql); });
  const std::function<bool()> raw_list = [&] { return thread_raw.run(list_sql); };
  sides.emplace_back([&] { return handoff.run(raw_list); });
  auto paced = take_turns(sides, kPacedCalls, kPace);
  if (paced.ok) {
    const std::string key = fmt::format("{}_processlist_paced", name);
    const double o50 = pct(paced.sides[0].ms, 0.5), t50 = pct(paced.sides[1].ms, 0.5);
    std::printf("%s processlist, calls %lld ms apart: Tavix p50 %.3f ms, raw p50 %.3f ms\n", name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(kPace).count()), o50, t50);
    std::printf("figure %s_p50 %.3f ms\n", key.c_str(), o50);
    std::printf("ratio %s_p50_vs_raw %.2f\n", key.c_str(), t50 / o50);
    if (pool_floor) floor_lines(key, paced.sides[2], o50, t50);
    floor_lines(key, paced.sides.back(), o50, t50, "on_thread");
  } else {
    std::printf("%s paced processlist: a call failed\n", name);
  }
  (void)tavix_core::block_on(session->disconnect());
}

// What any call through the runtime adds to a statement: the hand-over to a
// runtime thread and back, with no work between.
void runtime_round_trip() {
  std::vector<double> t;
  for (int i = 0; i < kCalls; ++i) {
    const auto start = Clock::now();
    if (!tavix_core::block_on([]() -> asio::awaitable<int> { co_return 1; }()).ok()) return;
    t.push_back(ms_since(start));
  }
  std::printf("A call through the runtime and back, no work: p50 %.3f p99 %.3f ms\n", pct(t, 0.5), pct(t, 0.99));
  std::printf("figure context_runtime_round_trip_p50 %.3f ms\n", pct(t, 0.5));
}

// A server tab over `work` that never polls by itself, at 1200 x 700.
std::unique_ptr<tavix::server::ServerTab> bench_tab(tavix::server::ServerWork work) {
  work.kill = [](QObject*, std::uint64_t, bool, tavix::server::ServerWork::KillDone) {};
  tavix::server::ServerTabInit init;
  init.work = std::move(work);
  init.interval_ms = 3'600'000;
  auto tab = std::make_unique<tavix::server::ServerTab>(std::move(init));
  tab->resize(1200, 700);
  return tab;
}

// One UI tick timed whole (its work and one paint) 100 times, then its
// work and its paint apart 100 times more.
struct Ticks {
  std::vector<double> whole, step, paint;
};
template <class Step, class Paint>
Ticks time_ticks(Step step, Paint paint) {
  Ticks t;
  for (int i = 0; i < 100; ++i) {
    const auto start = Clock::now();
    step();
    paint();
    t.whole.push_back(ms_since(start));
  }
  for (int i = 0; i < 100; ++i) {
    auto start = Clock::now();
    step();
    t.step.push_back(ms_since(start));
    start = Clock::now();
    paint();
    t.paint.push_back(ms_since(start));
  }
  return t;
}

void ui_side() {
  std::vector<tavix::server::ProcessInfo> ps(5000);
  for (std::size_t i = 0; i < ps.size(); ++i) {
    ps[i].id = 1000 + i;
    ps[i].user = "app";
    ps[i].host = fmt::format("10.0.{}.{}", i / 250, i % 250);
    ps[i].db = "shop";
    ps[i].command = "Query";
    ps[i].time = 5000 - i;
    ps[i].state = "executing";
    ps[i].info = fmt::format("SELECT * FROM orders WHERE id = {}", i);
  }
  tavix::server::ServerWork work;
  work.processlist = [&](QObject*, tavix::server::ServerWork::ListDone done) { done(ps); };
  work.status = [](QObject*, tavix::server::ServerWork::StatusDone) {};
  auto tab_ptr = bench_tab(std::move(work));
  auto& tab = *tab_ptr;
  QImage canvas(1200, 700, QImage::Format_ARGB32_Premultiplied);
  // rows, set_static, toolbar
  const Ticks ticks = time_ticks([&] { tab.refresh(); }, [&] { tab.render(&canvas); });
  std::printf("  of which rows and set_static p50 %.3f ms, paint p50 %.3f ms\n", pct(ticks.step, 0.5),
              pct(ticks.paint, 0.5));
  const double p50 = pct(ticks.whole, 0.5), p99 = pct(ticks.whole, 0.99);
  std::printf("UI refresh: in-process, against the limit of one frame (%.0f ms)\n", kFrameMs);
  std::printf("UI refresh of 5,000 processes (rows, set_static, one paint): p50 %.3f ms, p99 %.3f ms\n", p50, p99);
  std::printf("figure server_ui_refresh_5000_p99 %.3f ms\n", p99);
  std::printf("ratio server_ui_refresh_5000_vs_frame %.2f\n", kFrameMs / p99);
}

// The Dashboard view: one status answer applied (a sample, the cards) and
// one paint, as each of its ticks does.
void dashboard_side() {
  tavix::server::ServerWork work;
  std::uint64_t n = 0;
  work.processlist = [](QObject*, tavix::server::ServerWork::ListDone) {};
  work.status = [&n](QObject*, tavix::server::ServerWork::StatusDone done) {
    ++n;
    tavix::server::ServerStatus st;
    st.at_ms = 1'000'000 + n * 2000;
    st.queries = n * 5000;
    st.connected = 40 + n % 7;
    st.running = n % 5;
    st.bytes_in = n * 100'000;
    st.bytes_out = n * 900'000;
    st.logical_reads = n * 80'000;
    st.physical_reads = n * 300;
    st.uptime_s = 86'400 + n * 2;
    st.max_used = 60;
    done(st);
  };
  auto tab_ptr = bench_tab(std::move(work));
  auto& tab = *tab_ptr;
  tab.set_dashboard(true);
  QImage canvas(1200, 700, QImage::Format_ARGB32_Premultiplied);
  const Ticks ticks = time_ticks([&] { tab.poll_status(); }, [&] { tab.render(&canvas); });
  std::printf("  of which the answer applied p50 %.3f ms, paint p50 %.3f ms\n", pct(ticks.step, 0.5),
              pct(ticks.paint, 0.5));
  const double p50 = pct(ticks.whole, 0.5), p99 = pct(ticks.whole, 0.99);
  std::printf("UI Dashboard tick (a status answer applied, one paint): p50 %.3f ms, p99 %.3f ms\n", p50, p99);
  std::printf("figure server_ui_dashboard_tick_p99 %.3f ms\n", p99);
  std::printf("ratio server_ui_dashboard_tick_vs_frame %.2f\n", kFrameMs / p99);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  runtime_round_trip();
  engine("mariadb", "TAVIX_TEST_MYSQL");
  engine("postgres", "TAVIX_TEST_PG");
  ui_side();
  dashboard_side();
  return 0;
}
