/*
 * Turns one benchmark run into a compact JSON object and appends it as a line to bench.jsonl in
 * the data directory, so earlier runs are kept.
 */
#include "tavix/perf/bench_record.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/json/write.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::perf {

std::string BenchRecord::now() { return timefmt::local_text(); }

std::string BenchRecord::to_json() const {
  json::Object o;
  o.add("app", app)
      .add("at", at)
      .add("table", table)
      .add("rows", rows)
      .add("cols", cols)
      .add("first_row_ms", first_row_ms)
      .add("fetch_ms", fetch_ms)
      .add("scroll_fps_avg", scroll_fps_avg)
      .add("frame_p50_ms", frame_p50_ms)
      .add("frame_p95_ms", frame_p95_ms)
      .add("dropped_frames", dropped_frames)
      .add("rss_mb", rss_mb);
  return json::to_compact(json::Value(std::move(o)));
}

void BenchRecord::save() const { save_to(config::data_dir() / "bench.jsonl"); }

void BenchRecord::save_to(const std::filesystem::path& file) const {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Saving is best effort: a file that can't be opened is skipped without an error.
  if (fd < 0) return;
  // The line break is joined on before writing, so record and line end go out in the same call.
  // Only an interrupted write is repeated.
  std::string line = to_json() + "\n";
  // One write: O_APPEND places the whole line at the end.
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace tavix_core::perf
