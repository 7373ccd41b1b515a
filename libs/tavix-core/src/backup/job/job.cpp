/*
 * Keeps the state of backup jobs and a process-wide list of them. A job's state is changed through
 * with_state and read as copies taken under its mutex, while the stop request is a separate flag
 * plus a wake-up for coroutines that wait. Finishing a job does not take it off the list; old ones
 * go when the next job is registered.
 */
#include "tavix/backup/job.hpp"

#include <asio/use_awaitable.hpp>

#include "tavix/config/uuid.hpp"
#include "tavix/runtime/race.hpp"

namespace tavix_core::backup::job {

namespace {

constexpr std::string_view kStoppingPhase = "Stopping\u2026";
constexpr double kKeepFinished = 21'600.0;  // 6 hours

std::mutex g_jobs_mutex;
// Callers must hold g_jobs_mutex for as long as they use the returned reference.
std::vector<std::shared_ptr<Job>>& job_list() {
  static std::vector<std::shared_ptr<Job>> list;
  return list;
}

std::string_view finish_label(RunStatus status) {
  switch (status) {
    case RunStatus::Running:
      return "Running";
    case RunStatus::Succeeded:
      return "Completed";
    case RunStatus::Failed:
      return "Failed";
    case RunStatus::Cancelled:
      return "Stopped";
    case RunStatus::Interrupted:
      return "Interrupted";
  }
  // Reached only by a value outside the enumeration; the switch names each status without a
  // default.
  return "Failed";
}

}  // namespace

Job::Job(JobKind kind, std::string title) : id_(config::random_uuid()), kind_(kind), title_(std::move(title)) {}

std::shared_ptr<Job> Job::create(JobKind kind, std::string title) {
  return std::make_shared<Job>(kind, std::move(title));
}

void Job::log(LogLevel level, std::string text) {
  with_state([&](JobState& s) { s.push_log(level, std::move(text)); });
}

void Job::phase(std::string text) {
  // The text is logged first and then becomes the phase, both within one with_state call.
  with_state([&](JobState& s) {
    s.push_log(LogLevel::Info, text);
    s.set_phase(text);
  });
}

void Job::update(const std::function<void(JobState&)>& fn) {
  with_state([&](JobState& s) { fn(s); });
}

void Job::cancel() {
  // exchange returns the old value, so repeated calls log the request only once. The flag is set
  // before the wake-up, so whoever is woken already sees is_cancelled.
  if (!cancel_flag_.exchange(true, std::memory_order_seq_cst)) {
    with_state([](JobState& s) {
      s.set_phase(kStoppingPhase);
      s.push_log(LogLevel::Warning, "Stop requested");
    });
  }
  wake_.cancel();
}

asio::awaitable<void> Job::cancelled() const {
  // A caller that arrives after the stop request returns at once instead of waiting.
  if (is_cancelled()) co_return;
  co_await wake_.wait();
}

void Job::finish(RunStatus status, std::optional<std::string> error) {
  // The error is logged before it is moved into the state. Only success sets 100 percent; other
  // outcomes keep the progress reached.
  with_state([&](JobState& s) {
    s.status = status;
    s.finished = now();
    s.activity.clear();
    s.set_phase(finish_label(status));
    if (status == RunStatus::Succeeded) s.percent = 100.0;
    if (error) s.push_log(LogLevel::Error, *error);
    s.error = std::move(error);
  });
}

bool Job::is_running() const {
  std::lock_guard lock(mutex_);
  return state_.status == RunStatus::Running;
}

JobState Job::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::pair<JobState, std::size_t> Job::snapshot(std::size_t log_lines) const {
  std::lock_guard lock(mutex_);
  // Copy everything but the log, then the log's tail: the log is moved
  // aside for the copy and put back, also when the copy throws, before the
  // lock is let go (a Job is always a heap object made by `create`).
  auto& held = const_cast<std::deque<LogLine>&>(state_.log);
  std::pair<JobState, std::size_t> out;
  {
    struct PutBack {
      std::deque<LogLine>& held;
      std::deque<LogLine> aside;
      ~PutBack() { held.swap(aside); }
    } put_back{held, {}};
    put_back.aside.swap(held);
    // Copied while the log is empty. The second value is the full number of lines, not the number
    // returned.
    out = {state_, put_back.aside.size()};
  }
  // The block above has ended, so held has its lines back. With 500 lines and 100 wanted the first
  // 400 are skipped; with 30 lines none are.
  const std::size_t skip = held.size() > log_lines ? held.size() - log_lines : 0;
  out.first.log.assign(held.begin() + static_cast<std::ptrdiff_t>(skip), held.end());
  return out;
}

// Gives true only if the whole time passed without a stop request. Holding job by value keeps it
// alive during the wait.
asio::awaitable<bool> sleep_or_cancel(Duration duration, std::shared_ptr<Job> job) {
  if (job->is_cancelled()) co_return false;
  auto outcome = co_await race(sleep_for(duration), job->cancelled());
  // Index 0 means the sleep ended first; the flag is checked again in case the stop came at the
  // same moment.
  co_return outcome.index() == 0 && !job->is_cancelled();
}

std::vector<std::shared_ptr<Job>> jobs() {
  std::lock_guard lock(g_jobs_mutex);
  // Returns a copy of the list, so callers can walk it without the lock; the jobs themselves are
  // shared.
  return job_list();
}

void register_job(std::shared_ptr<Job> job) {
  std::lock_guard lock(g_jobs_mutex);
  auto& list = job_list();
  const auto t = now();
  std::erase_if(list, [&](const std::shared_ptr<Job>& j) {
    // The list's mutex is taken before the job's. Code that took them the other way round could
    // deadlock with this.
    std::lock_guard state_lock(j->mutex_);
    const JobState& s = j->state_;
    if (s.status == RunStatus::Running) return false;
    // Running jobs always stay. One that has ended without a finish time is dropped right away;
    // otherwise age decides: 5 hours (18,000 s) stays, 7 hours (25,200 s) goes.
    if (!s.finished) return true;
    return std::chrono::duration<double>(t - *s.finished).count() >= kKeepFinished;
  });
  list.push_back(std::move(job));
}

}  // namespace tavix_core::backup::job
