#pragma once
// MySQL Shell's output lines as job progress: classification of one line,
// its amounts and counts, and what each kind of line changes in the job.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tavix/backup/job.hpp"

namespace tavix_core::backup::shell {

/// An amount read from MySQL Shell's output: rows, bytes, or unknown.
struct Quantity {
  enum class Kind { Unknown, Rows, Bytes };
  Kind kind = Kind::Unknown;
  double amount = 0;

  static Quantity rows(double n) { return {Kind::Rows, n}; }
  static Quantity bytes(double n) { return {Kind::Bytes, n}; }
  friend bool operator==(const Quantity&, const Quantity&) = default;
};

/// One classified output line.
struct Parsed {
  struct Empty {};
  struct ResultOk {};
  struct ResultError {
    std::string message;
  };
  struct Progress {
    double percent = 0;
    Quantity done, total;
    std::optional<double> bytes_per_sec, rows_per_sec;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> tables;
    std::optional<std::string> verb;
    std::optional<std::uint32_t> threads;
  };
  struct Stage {
    std::string phase;
    std::string line;
    bool finished = false;
    std::optional<double> percent;
  };
  struct Text {
    std::string line;
  };
  std::variant<Empty, ResultOk, ResultError, Progress, Stage, Text> kind;
};

/// Classifies one raw output line (without its line break).
Parsed parse_line(std::string_view raw);
/// "1.20M rows", "~3.26 MB", "5 B/s": decimal multipliers, also for KiB etc.
Quantity parse_qty(std::string_view text);
/// "12 / 40 tables" gives (12, 40); "~3 / ~7" gives (3, 7).
std::optional<std::pair<std::uint64_t, std::uint64_t>> counts(std::string_view text);
/// Brings the job's phase, percent, counters and log up to date with one line.
void apply(job::Job& job, const Parsed& parsed);

/// One in-flight entry of MySQL Shell's load progress file as an activity row:
/// "TABLE-DDL", "TABLE-DATA" or "TABLE-SUB-DATA", "TABLE-INDEX"; none for any
/// other operation. A negative chunk number gives no chunk.
std::optional<job::Activity> activity_row(std::string_view schema, std::string_view table, std::int64_t chunk,
                                          std::string_view operation, job::Clock::time_point since);

}  // namespace tavix_core::backup::shell
