#pragma once
// The result of one built-in benchmark run and its line in bench.jsonl.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavix_core::perf {

/// One benchmark run; fields in the order of the JSON keys.
struct BenchRecord {
  std::string app;    ///< the front end that ran it
  std::string at;     ///< local time of the run, as now() gives it
  std::string table;  ///< the table that was read
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  double first_row_ms = 0;
  double fetch_ms = 0;
  double scroll_fps_avg = 0;
  double frame_p50_ms = 0;
  double frame_p95_ms = 0;
  std::uint64_t dropped_frames = 0;
  double rss_mb = 0;  ///< resident memory in MiB, rounded by the caller

  /// The current local time as "%Y-%m-%d %H:%M:%S".
  static std::string now();

  /// Compact JSON with the twelve keys in order, no blank at all; doubles in
  /// shortest form keeping ".0" on whole numbers, non-finite ones as null.
  std::string to_json() const;

  /// Appends to_json() and "\n" to bench.jsonl in the data folder, in one
  /// write (file created 0600). Failures are silent. Blocks on the disk.
  void save() const;
  /// The same for an explicit file.
  void save_to(const std::filesystem::path& file) const;
};

}  // namespace tavix_core::perf
