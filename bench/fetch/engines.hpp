#pragma once
// One entry per engine of the fetch benchmark. To add an engine, write its
// two functions in a file of its own (as mysql.cpp does) and list it in
// kEngines in main.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fetch_bench {

inline constexpr std::size_t kRows = 1'000'000;
inline constexpr std::size_t kCols = 10;

/// One run of the query through Tavix into a ResultSet (kept until the
/// next run, so its memory can be measured).
struct Run {
  double seconds = 0;         ///< statement start to the end of the result
  double first_batch_ms = 0;  ///< statement start to the first published batch
  std::size_t rows = 0;
  std::size_t cells = 0;
  double raw_bytes = 0;        ///< bytes of all cell values
  double stored_bytes = 0;     ///< ResultSet::allocated_bytes
  double rss_delta_bytes = 0;  ///< resident memory the result added
};

struct Engine {
  const char* name;     ///< "mariadb": the figure names' prefix
  const char* url_env;  ///< where the test server's URL is found
  const char* peer;     ///< the peer's command line, for the human lines
  /// Fetches through Tavix; none when the server cannot be reached.
  std::optional<Run> (*tavix)(const std::string& url, bool measure_memory);
  /// Runs the peer once; its wall time in seconds, none when it is missing.
  std::optional<double> (*peer_run)(const std::string& url);
};

/// Resident set size of this process in bytes.
double resident_bytes();

/// Runs `argv` with stdout to /dev/null and `env_extra` ("NAME=value")
/// added; wall time in seconds, none when it could not run or failed.
std::optional<double> time_command(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra);

std::optional<Run> fetch_mysql(const std::string& url, bool measure_memory);
std::optional<double> peer_mariadb(const std::string& url);

std::optional<Run> fetch_postgres(const std::string& url, bool measure_memory);
std::optional<double> peer_psql(const std::string& url);

}  // namespace fetch_bench
