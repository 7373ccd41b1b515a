/*
 * Holds the state of one run: its result sets, its statements, a confirmation question, and flags
 * for cancel and completion. results_mutex_ guards the result list, and confirmation_mutex_ guards
 * the question, the statements and the stop index; no method here takes both. Readers get copies,
 * so they hold no lock while using them. push and finish raise version_ after their change, which
 * lets a poller notice it through fingerprint.
 */
#include "tavix/session/execution.hpp"

#include <algorithm>
#include <mutex>

#include "tavix/result/result_set.hpp"

namespace tavix_core {
namespace {

std::atomic<std::uint64_t> NEXT_EXEC{1};

}  // namespace

Execution::Execution() : id_(NEXT_EXEC.fetch_add(1, std::memory_order_relaxed)), started_(Clock::now()) {}

std::shared_ptr<Execution> Execution::create() { return std::shared_ptr<Execution>(new Execution()); }

// The list grows before the version does, so a poller that sees the new version finds the result
// in place.
void Execution::push(std::shared_ptr<ResultSet> result) {
  {
    std::unique_lock lock(results_mutex_);
    results_.push_back(std::move(result));
  }
  version_.fetch_add(1, std::memory_order_release);
}

// Works on a copy, so the callback runs without the results lock. With handed_ at 2 and five
// results, it gets the indexes 2, 3 and 4, and handed_ has already moved on when each call starts.
void Execution::hand_ended() {
  if (!on_ended_ || handed_ == result_count()) return;
  for (const auto& result : results_from(handed_)) on_ended_(handed_++, result);
}

std::vector<std::shared_ptr<ResultSet>> Execution::results() const {
  std::shared_lock lock(results_mutex_);
  return results_;
}

// The last result with columns wins: after an INSERT, a SELECT and an UPDATE that is the SELECT's.
// If none has columns the last one is given, and null when there are no results.
std::shared_ptr<ResultSet> Execution::main_result() const {
  std::shared_lock lock(results_mutex_);
  for (auto it = results_.rbegin(); it != results_.rend(); ++it)
    if (!(*it)->columns().empty()) return *it;
  return results_.empty() ? nullptr : results_.back();
}

std::optional<std::string> Execution::error() const {
  // Each result set's error sits behind its own lock: read them off ours.
  for (const auto& result : results()) {
    if (auto error = result->error()) return error;
  }
  return std::nullopt;
}

std::optional<std::string> Execution::needs_confirmation() const {
  std::shared_lock lock(confirmation_mutex_);
  return confirmation_;
}

std::vector<std::shared_ptr<ResultSet>> Execution::results_from(std::size_t first) const {
  std::shared_lock lock(results_mutex_);
  // Without this check, a start beyond the end would form an invalid iterator range.
  if (first >= results_.size()) return {};
  return {results_.begin() + static_cast<std::ptrdiff_t>(first), results_.end()};
}

std::size_t Execution::result_count() const {
  std::shared_lock lock(results_mutex_);
  return results_.size();
}

// A version of 2 with two results at versions 3 and 4 gives 9.
std::uint64_t Execution::fingerprint() const {
  // The execution's own counter first: a poller that sees its final value
  // also sees every result set it counted.
  std::uint64_t sum = version();
  std::shared_lock lock(results_mutex_);
  for (const auto& r : results_) sum += r->version();
  return sum;
}

std::optional<std::size_t> Execution::stopped_at() const {
  std::shared_lock lock(confirmation_mutex_);
  return stopped_at_;
}

std::optional<std::vector<std::string>> Execution::statements() const {
  std::shared_lock lock(confirmation_mutex_);
  return statements_;
}

void Execution::set_statements(std::vector<std::string> statements) {
  std::unique_lock lock(confirmation_mutex_);
  statements_ = std::move(statements);
}

void Execution::set_stopped_at(std::size_t index) {
  std::unique_lock lock(confirmation_mutex_);
  stopped_at_ = index;
}

void Execution::set_confirmation(std::string question) {
  std::unique_lock lock(confirmation_mutex_);
  confirmation_ = std::move(question);
}

// Each call notifies, but only the first gets true.
bool Execution::cancel() {
  bool first = !cancelled_.exchange(true, std::memory_order_relaxed);
  notify_.notify_one();
  return first;
}

// finishing_ lets one caller through. The elapsed time is stored before done_ is released, so a
// reader that acquires done_ also sees the final time. It is at least 1, even for a run shorter
// than a microsecond.
void Execution::finish() {
  if (finishing_.exchange(true, std::memory_order_relaxed)) return;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
  elapsed_us_.store(static_cast<std::uint64_t>(std::max<decltype(us)>(us, 1)), std::memory_order_relaxed);
  done_.store(true, std::memory_order_release);
  version_.fetch_add(1, std::memory_order_release);
  ended_.notify_one();
}

asio::awaitable<void> Execution::wait_done() {
  if (done()) co_return;
  co_await ended_.wait();
  // Passed on to the next waiter; the permit left over is never consumed.
  ended_.notify_one();
}

}  // namespace tavix_core
