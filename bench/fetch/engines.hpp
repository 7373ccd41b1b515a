#pragma once
// One entry per engine of the fetch benchmark. To add an engine, write its
// functions in a file of its own (as mysql.cpp does) and list it in kEngines
// in main.cpp.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

/// The least that a client which keeps the rows does beside its client
/// library's loop: each value's bytes copied once into 1 MiB chunks (a
/// longer value gets a chunk of its own) and each cell's end recorded, so
/// that every cell can be found again (read_all). The raw loops keep their
/// cells in one when asked to.
class CellKeeper {
 public:
  CellKeeper();
  CellKeeper(const CellKeeper&) = delete;
  CellKeeper& operator=(const CellKeeper&) = delete;

  void add(const char* bytes, std::size_t n) {
    if (n > static_cast<std::size_t>(lim_ - at_)) [[unlikely]]
      next_chunk(n);
    if (n > 0) std::memcpy(at_, bytes, n);
    at_ += n;
    end(here());
  }
  void add_null() { end(here() | kNullBit); }

  /// Reads every cell once, in order, as the fetch's reader does; the sum
  /// of their lengths and first bytes.
  std::size_t read_all() const;

 private:
  static constexpr unsigned kOffsetBits = 40;
  static constexpr std::uint64_t kNullBit = std::uint64_t{1} << 63;
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  static constexpr std::size_t kEnds = kChunk / sizeof(std::uint64_t);
  std::uint64_t here() const { return base_ | static_cast<std::uint64_t>(at_ - begin_); }
  void end(std::uint64_t e) {
    if (end_at_ == kEnds) [[unlikely]]
      next_ends();
    ends_.back()[end_at_++] = e;
  }
  void next_chunk(std::size_t n);
  void next_ends();

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<std::uint64_t[]>> ends_;
  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* lim_ = nullptr;
  std::size_t end_at_ = kEnds;
  std::uint64_t base_ = 0;  // the chunk index being written, << kOffsetBits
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
  /// cell, and keeping every cell in `kept` unless it is null; rows read,
  /// none when it failed.
  std::optional<std::size_t> (*raw_loop)(const Work& w, CellKeeper* kept, Cost& cost);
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
std::optional<std::size_t> raw_mysql(const Work& w, CellKeeper* kept, Cost& cost);
std::optional<Cost> cli_mariadb(const Work& w);

std::optional<std::string> ensure_stored_postgres(const std::string& url, std::size_t rows);
std::optional<std::string> ensure_mixed_postgres(const std::string& url, std::size_t rows);
std::optional<Run> fetch_postgres(const Work& w, bool measure_memory);
std::optional<std::size_t> raw_postgres(const Work& w, CellKeeper* kept, Cost& cost);
std::optional<Cost> cli_psql(const Work& w);

}  // namespace fetch_bench
