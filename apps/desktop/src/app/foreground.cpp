#include "app/foreground.hpp"

#include <algorithm>

namespace tavix::ui {

class ManualForeground::Handle final : public Loop {
 public:
  explicit Handle(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}
  ~Handle() override {
    if (auto e = entry_.lock()) e->live = false;
  }

 private:
  std::weak_ptr<Entry> entry_;
};

std::unique_ptr<Loop> ManualForeground::every(std::chrono::milliseconds period, std::function<bool()> tick) {
  auto entry = std::make_shared<Entry>(Entry{period, now_ + period, std::move(tick)});
  entries_.push_back(entry);
  return std::make_unique<Handle>(entry);
}

void ManualForeground::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  posted_.notify_all();
}

void ManualForeground::tick(std::chrono::milliseconds by) {
  now_ += by;
  // A tick may start or stop loops: walk a copy.
  auto due = entries_;
  for (auto& e : due) {
    while (e->live && e->next <= now_) {
      e->next += e->period;
      if (!e->tick()) e->live = false;
    }
  }
  std::erase_if(entries_, [](const auto& e) { return !e->live; });
}

std::size_t ManualForeground::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

bool ManualForeground::wait_posted(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, limit, [&] { return !queue_.empty(); })) return false;
  }
  drain();
  return true;
}

std::size_t ManualForeground::loops() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->live; }));
}

void ManualForeground::background(std::function<void()> job) { jobs_.push_back(std::move(job)); }

std::size_t ManualForeground::run_background(bool newest_first) {
  std::deque<std::function<void()>> jobs;
  jobs.swap(jobs_);
  if (newest_first) std::reverse(jobs.begin(), jobs.end());
  for (auto& job : jobs) job();
  return jobs.size();
}

}  // namespace tavix::ui
