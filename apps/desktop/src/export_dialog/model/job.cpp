/*
 * Ends or stops an export job and words its progress line. stop only raises the shared flag and
 * cancels the console; the job still counts as running until finish stores a result, from which
 * job_line picks the saved, failed or writing form. The row counter and the flag sit behind shared
 * pointers, so copies of a Job see the same values.
 */
#include "export_dialog/model/job.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "tavix/session/console.hpp"

namespace tavix::grid::export_dialog {

namespace tfmt = tavix_core::fmt;

void Job::finish(Outcome outcome, Clock::time_point now) {
  elapsed = std::max(Clock::duration::zero(), now - started);
  result = std::move(outcome);
}

void Job::stop() const {
  cancel->store(true, std::memory_order_relaxed);
  if (console) console->cancel();
}

JobLine job_line(const Job& job, Clock::time_point now) {
  const std::uint64_t n = job.rows->load(std::memory_order_relaxed);
  // A finished job uses its frozen elapsed time, so later calls show the same figures.
  const auto span = job.result ? job.elapsed : std::max(Clock::duration::zero(), now - job.started);
  const double t = std::chrono::duration<double>(span).count();
  // The 1 ms floor avoids dividing by zero right after the start.
  const double speed = static_cast<double>(n) / std::max(t, 0.001);
  const bool known = job.total && *job.total != 0;

  JobLine line;
  if (job.result && std::holds_alternative<std::uint64_t>(*job.result)) {
    std::error_code ec;
    auto size = std::filesystem::file_size(job.path, ec);
    line.state = JobState::Saved;
    line.fraction = 1;
    line.text = fmt::format("Saved {} rows{} · {} · {} → {}", tfmt::count(std::get<std::uint64_t>(*job.result)),
                            job.cancel->load(std::memory_order_relaxed) ? " (stopped)" : "", tfmt::bytes(ec ? 0 : size),
                            tfmt::duration(job.elapsed), job.path.filename().string());
    return line;
  }
  if (known) {
    line.fraction = std::min(static_cast<double>(n) / static_cast<double>(*job.total), 1.0);
  } else {
    // With no usable total the bar loops every 3 s: 1500 ms / 30 = 50, so 0.5.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    line.fraction = static_cast<double>((ms / 30) % 100) / 100.0;
  }
  if (job.result) {
    line.state = JobState::Failed;
    line.text = fmt::format("Export failed: {}", std::get<std::string>(*job.result));
    return line;
  }
  std::string eta;
  if (n > 0 && known && speed > 0) {
    // The check keeps the unsigned subtraction from wrapping when more rows arrive than announced.
    double left = static_cast<double>(*job.total > n ? *job.total - n : 0) / speed;
    eta = fmt::format(" · ETA {}", tfmt::duration(std::chrono::duration<double>(left)));
  }
  line.text = fmt::format("Writing… {} rows · {:.0f} rows/s{}", tfmt::count(n), speed, eta);
  return line;
}

}  // namespace tavix::grid::export_dialog
