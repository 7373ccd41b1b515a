#pragma once
// One entry per engine of the fetch benchmark. To add an engine, write its
// functions in a file of its own (as mysql.cpp does) and list it in kEngines
// in main.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "../support/short.hpp"

namespace fetch_bench {

// The rows of the stored tables (fewer in the short mode).
inline const std::size_t kRows = bench_short::pick<std::size_t>(1'000'000, 20'000);
inline const std::size_t kLargeRows = 4 * kRows;
inline constexpr std::size_t kCols = 10;

/// The database that holds the stored tables on each server: loaded once,
/// kept between runs.
inline constexpr const char* kStoredDatabase = "tavix_bench_fetch_stored";

/// Wall time, CPU time (user + system, every thread) and context switches
/// (voluntary + involuntary) of one measured stretch.
struct Cost {
  double seconds = 0;
  double cpu_seconds = 0;
  double switches = 0;
};

/// One run of the query through Tavix into a ResultSet (kept until the
/// next run, so its memory can be measured).
struct Run {
  Cost cost;                  ///< statement start to the end of the result
  double first_batch_ms = 0;  ///< statement start to the first published batch
  std::size_t rows = 0;
  std::size_t cells = 0;
  double raw_bytes = 0;        ///< bytes of all cell values
  double stored_bytes = 0;     ///< ResultSet::allocated_bytes
  double rss_delta_bytes = 0;  ///< resident memory the result added
  Cost read;                   ///< then reading every cell through rows()->cell()
};

/// Where and what one measurement reads.
struct Work {
  std::string url;       ///< the test server
  std::string database;  ///< the current database
  std::string query;
};

struct Engine {
  const char* name;  ///< "mariadb": the figure names' prefix
  const char* url_env;
  const char* raw;  ///< the client library loop, for the human lines
  const char* cli;  ///< the command-line client, for the human lines
  /// The server-computed query (no table read) and its database.
  const char* computed_query;
  const char* computed_database;
  /// Creates the stored table of `rows` rows unless it is there; its name,
  /// none when it could not be made.
  std::optional<std::string> (*ensure_stored)(const std::string& url, std::size_t rows);
  /// The same for the mixed table (bigint, numeric, float, short and long
  /// text, timestamps, json, binary, NULLs).
  std::optional<std::string> (*ensure_mixed)(const std::string& url, std::size_t rows);
  /// Fetches through Tavix; none when the server cannot be reached.
  std::optional<Run> (*tavix)(const Work& w, bool measure_memory);
  /// The client library's own loop on an open connection, touching every
  /// cell; rows read, none when it failed.
  std::optional<std::size_t> (*raw_loop)(const Work& w, Cost& cost);
  /// The command-line client as a whole process; none when it is missing.
  std::optional<Cost> (*cli_run)(const Work& w);
};

/// Resident set size of this process in bytes.
double resident_bytes();

/// Starts measuring this process's cost; `finish` gives what it took since.
class CostMeter {
 public:
  CostMeter();
  Cost finish() const;

 private:
  double start_wall_, start_cpu_, start_switches_;
};

/// Runs `argv` with stdout to /dev/null and `env_extra` ("NAME=value")
/// added; the child's wall time, CPU and switches, none when it could not
/// run or failed.
std::optional<Cost> time_command(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra);

/// The server-computed queries: every cell made by the server per row.
extern const char* const kMysqlComputed;
extern const char* const kPostgresComputed;

std::optional<std::string> ensure_stored_mysql(const std::string& url, std::size_t rows);
std::optional<std::string> ensure_mixed_mysql(const std::string& url, std::size_t rows);
std::optional<Run> fetch_mysql(const Work& w, bool measure_memory);
std::optional<std::size_t> raw_mysql(const Work& w, Cost& cost);
std::optional<Cost> cli_mariadb(const Work& w);

std::optional<std::string> ensure_stored_postgres(const std::string& url, std::size_t rows);
std::optional<std::string> ensure_mixed_postgres(const std::string& url, std::size_t rows);
std::optional<Run> fetch_postgres(const Work& w, bool measure_memory);
std::optional<std::size_t> raw_postgres(const Work& w, Cost& cost);
std::optional<Cost> cli_psql(const Work& w);

}  // namespace fetch_bench
