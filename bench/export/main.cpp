// Exports a stored PostgreSQL table of 1,000,000 rows x 10 columns (numbers,
// timestamps, texts with commas, quotes and line breaks, about 10 % NULL):
//  1. a console SELECT streamed by write_progress into a CSV file, to the
//     closed file, beside psql's "\copy (SELECT ...) to FILE csv header";
//     the two files must be byte-identical before the ratio prints;
//  1b. with the application built: the export dialog's All rows save (the
//     re-run on a fresh console, the worker thread, the 1 MiB buffer) to the
//     closed file, beside the same \copy, files compared the same way;
//  2. the writer alone on the loaded result (CSV, NDJSON, XLSX), each in a
//     process of its own: rows/s, MB/s and peak resident memory; the
//     XLSX writer's peak extra memory against its 64 MiB limit.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../support/short.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/session.hpp"
#include "test_support.hpp"

#ifdef TAVIX_BENCH_SAVE_JOB
#include <QCoreApplication>

#include "export_dialog/model/save_job.hpp"
#include "widgets/ticks.hpp"
#endif

using namespace tavix_core;
namespace ex = tavix_core::export_;
using Clock = std::chrono::steady_clock;

namespace {

// The short mode's table has a name of its own: each size is loaded once.
const std::uint64_t kRows = bench_short::pick<std::uint64_t>(1'000'000, 20'000);
const int kRuns = bench_short::pick(3, 1);
const std::string kTable = bench_short::pick<std::string>("tx_bench_export", "tx_bench_export_short");
const std::string kQuery = "SELECT * FROM " + kTable + " ORDER BY id";
// The most the XLSX writer may add to the resident memory, at any row count.
constexpr double kXlsxExtraLimitMib = 64;

// {table} and {rows} stand for kTable and kRows.
const char* kCreate = R"SQL(
CREATE TABLE {table} AS
SELECT i::bigint AS id,
       CASE WHEN i % 10 = 1 THEN NULL ELSE (i::bigint * 7919) % 1000003 END::int AS n,
       CASE WHEN i % 10 = 2 THEN NULL ELSE round((i * 0.137)::numeric, 3) END::numeric(12,3) AS amount,
       timestamp '2020-01-01' + (i * interval '17 seconds') AS at,
       CASE WHEN i % 10 = 3 THEN NULL ELSE 'name ' || i || ', "quoted"' END AS label,
       CASE WHEN i % 7 = 0 THEN E'two\nlines ' || i ELSE 'plain text ' || i END AS note,
       md5(i::text) AS hash,
       (i % 3)::smallint AS flag,
       date '2000-01-01' + (i % 9000) AS day,
       CASE WHEN i % 10 = 4 THEN NULL ELSE 'c' || (i % 97) END AS code
FROM generate_series(1, {rows}) AS i;
ALTER TABLE {table} ADD PRIMARY KEY (id);
)SQL";

std::string create_sql() {
  std::string sql = kCreate;
  for (auto [name, value] : {std::pair<std::string, std::string>{"{table}", kTable}, {"{rows}", std::to_string(kRows)}})
    for (auto at = sql.find(name); at != std::string::npos; at = sql.find(name, at + value.size()))
      sql.replace(at, name.size(), value);
  return sql;
}

template <class T>
T run(asio::awaitable<T> work) {
  auto outcome = block_on(std::move(work));
  if (!outcome.ok()) {
    std::fprintf(stderr, "[export] task failed: %s\n", outcome.error().text().c_str());
    std::exit(1);
  }
  return std::move(outcome).value();
}

struct Server {
  config::ConnectionConfig profile;
  std::string password;
  std::shared_ptr<Session> session;
};

Server connect(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) std::exit(1);
  Server s;
  std::tie(s.profile, s.password) = std::move(*parsed);
  s.profile.ssl_mode = config::SslMode::Disable;  // as psql runs it
  if (s.profile.database.empty()) s.profile.database = "postgres";
  auto session = run(Session::connect(s.profile, s.password));
  if (!session.ok()) {
    std::fprintf(stderr, "[export] connect: %s\n", session.error().text().c_str());
    std::exit(1);
  }
  s.session = *session;
  return s;
}

void ensure_table(Server& s) {
  auto count = run(s.session->query_text(s.profile.database, std::string("SELECT count(*) FROM ") + kTable));
  if (count.ok() && count->s(0, 0) == std::to_string(kRows)) return;
  (void)run(s.session->query_text(s.profile.database, std::string("DROP TABLE IF EXISTS ") + kTable));
  auto made = run(s.session->query_text(s.profile.database, create_sql()));
  if (!made.ok()) {
    std::fprintf(stderr, "[export] create: %s\n", made.error().text().c_str());
    std::exit(1);
  }
}

// The first result set of a run, once it is published.
std::shared_ptr<ResultSet> first_result(const std::shared_ptr<Execution>& exec) {
  for (;;) {
    auto results = exec->results();
    if (!results.empty()) return results.front();
    if (exec->done()) return nullptr;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

struct FileSink {
  std::FILE* f;
  std::uint64_t bytes = 0;
  Status operator()(std::string_view b) {
    bytes += b.size();
    if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) return Error::io("write failed");
    return {};
  }
};

double peak_rss_mb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double current_rss_mb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Console SELECT to the closed CSV file; seconds.
double tavix_csv(Server& s, const std::string& path) {
  auto console = run(s.session->console(s.profile.database));
  if (!console.ok()) std::exit(1);
  ex::ExportOptions o;
  o.format = ex::Format::Csv;
  const auto start = Clock::now();
  auto exec = (*console)->run({kQuery}, RunOptions{});
  auto rs = first_result(exec);
  if (!rs) std::exit(1);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  FileSink sink{f};
  auto n = ex::write(*rs, o, {}, std::ref(sink));
  std::fclose(f);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!n.ok() || *n != kRows) {
    std::fprintf(stderr, "[export] wrote %llu rows\n", n.ok() ? static_cast<unsigned long long>(*n) : 0ull);
    std::exit(1);
  }
  return seconds;
}

double psql_copy(Server& s, const std::string& path) {
  const std::string cmd = "PGPASSWORD='" + s.password + "' PGSSLMODE=disable psql -X -q -h " + s.profile.host + " -p " +
                          std::to_string(s.profile.port) + " -U " + s.profile.user + " -d " + s.profile.database +
                          " -c \"\\copy (" + kQuery + ") to '" + path + "' csv header\"";
  const auto start = Clock::now();
  if (std::system(cmd.c_str()) != 0) std::exit(1);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

#ifdef TAVIX_BENCH_SAVE_JOB
// The dialog's All rows save over a loaded first page of the query; seconds
// from the click's request to the job's end.
double save_job(Server& s, const std::string& path) {
  namespace ed = tavix::grid::export_dialog;
  auto console = run(s.session->console(s.profile.database));
  if (!console.ok()) std::exit(1);
  auto page = (*console)->run({std::string(kQuery) + " LIMIT 200"}, RunOptions{});
  while (!page->done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ex::ExportRequest r;
  r.result = first_result(page);
  r.session = s.session;
  r.scope = ex::ExportScope::AllRows;
  ed::ExportDialog dialog(std::move(r), ex::ExportPrefs{}, [](const ex::ExportPrefs&) {});
  if (dialog.scope != ex::ExportScope::AllRows) std::exit(1);
  std::optional<ed::Outcome> outcome;
  ed::SaveCallbacks cb;
  cb.started = [&](ed::Job job) {
    if (!job.running()) outcome = *job.result;
  };
  cb.ended = [&](ed::Outcome o) { outcome = std::move(o); };
  const auto start = Clock::now();
  ed::run_save(QCoreApplication::instance(), dialog.save_request(), path, tavix::widgets::timer_ticks(), std::move(cb));
  while (!outcome) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!std::holds_alternative<std::uint64_t>(*outcome) || std::get<std::uint64_t>(*outcome) != kRows) {
    std::fprintf(stderr, "[export] save job: %s\n",
                 std::holds_alternative<std::string>(*outcome) ? std::get<std::string>(*outcome).c_str() : "row count");
    std::exit(1);
  }
  return seconds;
}

// The save job beside \copy; false when the files differ.
bool save_job_case(Server& s, const std::string& dir, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string ours = dir + "/job.csv", theirs = dir + "/psql-job.csv";
  double best = 1e9, peer = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    best = std::min(best, save_job(s, ours));
    peer = std::min(peer, psql_copy(s, theirs));
    std::printf("run %d: save job %.3f s, psql \\copy %.3f s\n", i + 1, best, peer);
  }
  std::printf("figure export_save_job_seconds %.3f s\n", best);
  if (slurp(ours) != slurp(theirs)) {
    std::printf("save job file differs from psql's; no ratio\n");
    return false;
  }
  std::printf("ratio export_save_job_vs_psql_copy %.2f\n", peer / best);
  std::fflush(stdout);
  return true;
}
#endif

// Child process: load the whole result, then time the writer alone.
int writer_alone(const std::string& url, ex::Format format) {
  Server s = connect(url);
  auto console = run(s.session->console(s.profile.database));
  if (!console.ok()) return 1;
  auto exec = (*console)->run({kQuery}, RunOptions{});
  while (!exec->done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto rs = first_result(exec);
  if (!rs || rs->row_count() != kRows) return 1;
  // The peak from here on: what loading held before is not the writer's.
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
  const double loaded = current_rss_mb();
  ex::ExportOptions o;
  o.format = format;
  std::FILE* f = std::fopen("/dev/null", "wb");
  FileSink sink{f};
  const auto start = Clock::now();
  auto n = ex::write(*rs, o, {}, std::ref(sink));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::fclose(f);
  if (!n.ok()) return 1;
  const std::string name(ex::format_name(format));
  const double mb = static_cast<double>(sink.bytes) / 1e6;
  std::printf("figure export_%s_rows_per_s %.0f rows/s\n", name.c_str(), static_cast<double>(*n) / seconds);
  std::printf("figure export_%s_mb_per_s %.1f MB/s\n", name.c_str(), mb / seconds);
  std::printf("figure export_%s_output %.1f MB\n", name.c_str(), mb);
  std::printf("figure export_%s_extra_rss %.1f MiB\n", name.c_str(), peak_rss_mb() - loaded);
  std::printf("figure export_%s_peak_rss %.1f MiB\n", name.c_str(), peak_rss_mb());
  if (format == ex::Format::Xlsx) {
    // The sheet streams through a temporary file: bounded whatever the rows.
    const double extra = std::max(peak_rss_mb() - loaded, 0.1);
    std::printf("%s: %llu rows, %.1f MiB extra at the peak (limit %.0f MiB)\n", name.c_str(),
                static_cast<unsigned long long>(*n), extra, kXlsxExtraLimitMib);
    std::printf("ratio export_xlsx_extra_rss_vs_64mib %.2f\n", kXlsxExtraLimitMib / extra);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto url = tavix_test::server_url("pg");
  if (!url) {
    std::printf("export: no PostgreSQL test server (TAVIX_TEST_PG unset); skipped\n");
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--writer")
    return writer_alone(*url, static_cast<ex::Format>(std::atoi(argv[2])));

  Server s = connect(*url);
  ensure_table(s);
  const std::string dir = "/tmp/tavix-bench-export-" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  const std::string ours = dir + "/tavix.csv", theirs = dir + "/psql.csv";
  double best = 1e9, peer = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    best = std::min(best, tavix_csv(s, ours));
    peer = std::min(peer, psql_copy(s, theirs));
    std::printf("run %d: tavix %.3f s, psql \\copy %.3f s\n", i + 1, best, peer);
  }
  const std::string a = slurp(ours), b = slurp(theirs);
  std::printf("figure export_csv_seconds %.3f s\n", best);
  std::printf("figure psql_copy_csv_seconds %.3f s\n", peer);
  std::printf("figure export_csv_rows_per_s %.0f rows/s\n", kRows / best);
  if (a != b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::printf("files differ at byte %zu (tavix %zu B, psql %zu B); no ratio\n", at, a.size(), b.size());
    return 1;
  }
  std::printf("files identical: %zu bytes\n", a.size());
  std::printf("ratio export_csv_vs_psql_copy %.2f\n", peer / best);
#ifdef TAVIX_BENCH_SAVE_JOB
  if (!save_job_case(s, dir, argc, argv)) return 1;
#endif
  std::system(("rm -rf " + dir).c_str());
  std::fflush(stdout);

  for (ex::Format f : {ex::Format::Csv, ex::Format::JsonLines, ex::Format::Xlsx}) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", argv[0], "--writer", std::to_string(static_cast<int>(f)).c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return 0;
}
