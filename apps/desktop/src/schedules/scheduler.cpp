/*
 * Finds the backup schedules that are due and runs them one at a time on the UI thread's event
 * loop, with the waiting and claiming done on the blocking pool. A pass fetches the due ids, hands
 * each to the run function, and goes on to the next id only when that run calls its `done`; the
 * timer for the next pass starts after the last one. `run_one` claims a schedule before executing
 * it and calls `done` on refusal, failure and success alike, since a lost call would stall the
 * loop.
 */
#include "schedules/scheduler.hpp"

#include <QTimer>

#include <cstdio>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "app/env.hpp"
#include "app/spawn.hpp"
#include "tavix/backup/schedule/execute.hpp"
#include "widgets/toast.hpp"

namespace tavix::schedules {

namespace sch = tavix_core::backup::schedule;
using tavix_core::Result;

namespace {

tavix_core::timefmt::ZonedTime local_now() { return tavix_core::timefmt::now_in(tavix_core::timefmt::Zone::local()); }

// The loop's own claim failures go to standard error once per sentence.
void report_once(const std::string& text) {
  // The set lives as long as the process, so a claim that fails in the same way at every pass
  // prints one line, while a new sentence still gets through.
  static std::mutex m;
  static std::set<std::string> seen;
  std::lock_guard l(m);
  if (!seen.insert(text).second) return;
  std::fprintf(stderr, "[tavix] scheduled backup: %s\n", text.c_str());
}

// The loop: a detached object on the UI thread that ends at its first
// wake-up after the owner is gone.
class Loop : public QObject {
 public:
  Loop(std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* owner, SchedulerOptions options)
      : store_(std::move(store)), owner_(owner), options_(std::move(options)) {
    if (!options_.due) options_.due = [] { return sch::due_ids(local_now()); };
    if (!options_.toast) {
      // An owner that is not a widget casts to null, and the default toast then drops its text;
      // the weak pointer does the same once the window is gone.
      QPointer<QWidget> window = qobject_cast<QWidget*>(owner);
      options_.toast = [window](const std::string& text) {
        if (window) widgets::toast(window->window(), QString::fromStdString(text));
      };
    }
    if (!options_.run)
      options_.run = [this](const std::string& id, std::function<void()> done) {
        run_one(id, store_, this, options_.toast, false, sch::RunBy::App, std::move(done));
      };
    QTimer::singleShot(options_.first, this, [this] { wake(); });
  }

 private:
  void wake() {
    if (!owner_) {
      deleteLater();
      return;
    }
    ui::spawn_blocking(this, options_.due, [this](Result<std::vector<std::string>> ids) {
      // A failed due list counts as an empty one: the pass ends at once and the next wake-up is
      // still scheduled.
      run_from(ids ? std::move(*ids) : std::vector<std::string>(), 0);
    });
  }

  void run_from(std::vector<std::string> ids, std::size_t i) {
    if (i >= ids.size()) {
      QTimer::singleShot(options_.every, this, [this] { wake(); });
      return;
    }
    const std::string id = ids[i];
    // The list is shared because std::function needs a copyable callable. `done` may be called
    // once per run: it moves the list out, so a second call would see an empty list and start a
    // second timer chain.
    auto rest = std::make_shared<std::vector<std::string>>(std::move(ids));
    options_.run(id, [this, rest, i] { run_from(std::move(*rest), i + 1); });
  }

  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  QPointer<QObject> owner_;
  SchedulerOptions options_;
};

}  // namespace

void run_one(const std::string& id, std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* guard,
             Toast toast, bool force, sch::RunBy by, std::function<void()> done) {
  if (!done) done = [] {};
  // The time is read when the claim executes on the pool, not when `run_one` is called.
  auto take = [id, by, force] { return sch::claim(id, local_now(), by, force); };
  QPointer<QObject> keep(guard);
  ui::spawn_blocking(
      guard, std::move(take), [store, keep, toast, by, done](Result<std::optional<sch::Claim>> got) mutable {
        // A claim that succeeded but holds no value was refused; a task that died is treated the
        // same way. Other errors go on to the branch below.
        if (got ? !got->has_value() : ui::task_died(got.error())) {
          if (by == sch::RunBy::Manual) toast("That schedule is already running.");
          return done();
        }
        if (!got) {
          // The store or a lock file could not be used: not "already running".
          const std::string why = got.error().text();
          if (by == sch::RunBy::Manual)
            toast(why);
          else
            report_once(why);
          return done();
        }
        sch::Claim claim = std::move(*std::move(got).value());
        const std::string name = claim.schedule.name;
        toast(fmt::format("Scheduled backup \u201c{}\u201d started.", name));
        ui::spawn(keep.data(), sch::execute(store, std::move(claim)), [toast, done](Result<sch::Outcome> outcome) {
          toast(outcome ? outcome->summary() : fmt::format("Scheduled backup failed: {}", outcome.error().text()));
          done();
        });
      });
}

bool start_scheduler(std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* owner) {
  if (app::env_present("TAVIX_NO_SCHEDULER")) return false;
  start_scheduler_with(std::move(store), owner, {});
  return true;
}

void start_scheduler_with(std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* owner,
                          SchedulerOptions options) {
  // No parent is given and the pointer is not kept: the loop deletes itself in `wake`.
  new Loop(std::move(store), owner, std::move(options));
}

}  // namespace tavix::schedules
