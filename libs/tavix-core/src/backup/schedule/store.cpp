/*
 * Keeps the schedules in one JSON file and tracks which of them run in this process. save, remove,
 * set_enabled and claim change the file through modify, which holds the store lock from reading to
 * writing. Plain reads take that lock only when bad records need mending. Starting a run takes the
 * schedule's own lock file first and the store lock second, and the claim keeps the former. The
 * map of running jobs lives in memory under a separate mutex.
 */
#include "tavix/backup/schedule/store.hpp"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/backup/schedule/due.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/process/child.hpp"
#include "tavix/saved/salvage.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::schedule {

namespace fs = std::filesystem;

namespace {

// A local static is created on first use, so the mutex exists even if another static object needs
// it during start-up.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}

struct Running {
  std::mutex mutex;
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::shared_ptr<job::Job>, std::less<>> jobs;
};

Running& running() {
  static Running r;
  return r;
}

std::string shown(const fs::path& p) { return chars::utf8_lossy(p.native(), chars::Lossy::EachByte); }

using Read = saved::RecordsRead<std::vector<Schedule>>;

Read read_store(const fs::path& p) {
  return saved::read_records<&SalvagedSchedules::schedules>(
      p, [](std::string_view text) { return salvage_schedules(text); });
}

// The schedules' own sentences for a lock file that cannot be opened or
// locked.
std::string lock_sentence(saved::LockStep step, std::string_view file, std::string_view reason) {
  if (step == saved::LockStep::Open) return ::fmt::format("Couldn't open {}: {}", file, reason);
  return ::fmt::format("Couldn't lock the schedules: {}", reason);
}

// The store mutex, then an exclusive flock on "schedules.lock"; released in
// reverse order.
struct StoreLock {
  static Result<StoreLock> take() {
    std::unique_lock guard(store_mutex());
    TAVIX_TRY_ASSIGN(file, saved::FileLock::acquire(locks_dir() / "schedules.lock", {0666, &lock_sentence}));
    return StoreLock{std::move(guard), std::move(file)};
  }
  // Members are destroyed last to first, so the file lock must stay declared after the mutex guard
  // for it to be released first.
  std::unique_lock<std::mutex> guard;
  saved::FileLock file;
};

constexpr std::string_view kWhat = "schedule";

// A file with bad records is kept aside and rewritten with the good ones at
// once, each record left out said on standard error and in the log. Called
// under the store lock.
Status mend(const fs::path& p, const Read& r) {
  // The new text is made before the file is touched, so a failure here leaves it as it was.
  TAVIX_TRY_ASSIGN(text, schedules_text(r.content));
  TAVIX_TRY(saved::replace_salvaged(p, kWhat, r.dropped, text, 0600, saved::Folders::Create));
  for (const auto& d : r.dropped) log_line(saved::dropped_sentence(p, kWhat, d));
  return {};
}

// The file as read_store reads it, mended when records were left out.
Read read_mended() {
  const fs::path p = store_path();
  Read r = read_store(p);
  // The usual case ends here without taking a lock.
  if (r.dropped.empty()) return r;
  auto lock = StoreLock::take();
  // Without the lock the good records are still returned, and the file stays unmended.
  if (!lock) return r;
  Read again = read_store(p);  // another process may have mended it meanwhile
  // A failed mend is ignored because the good records have already been read.
  if (!again.dropped.empty()) (void)mend(p, again);
  // Reports what the first read left out, even if another process has mended the file since;
  // otherwise this caller would not learn of the loss.
  again.dropped = std::move(r.dropped);
  return again;
}

fs::path lock_file_of(std::string_view id) { return locks_dir() / (types::slug(id) + ".lock"); }

}  // namespace

std::string_view label(RunBy by) {
  switch (by) {
    case RunBy::App:
      return "app";
    case RunBy::Background:
      return "background";
    case RunBy::Manual:
      return "manual";
  }
  return "app";
}

fs::path store_path() {
  // The environment variable moves the store, and with it the lock folder that is derived from
  // this path.
  if (const char* p = std::getenv("TAVIX_SCHEDULES")) return fs::path(p);
  return config::data_dir() / "schedules.json";
}

fs::path locks_dir() {
  const fs::path file = store_path();
  const fs::path parent = file.parent_path();
  // A bare file name has no parent, so its locks go under the data folder.
  fs::path dir = (parent.empty() ? config::data_dir() : parent) / "schedule-locks";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

// The log starts again once it has grown past this.
constexpr std::uintmax_t kLogLimit = std::uintmax_t{1024} * 1024;

// Logging is best effort: every failure is swallowed so that it can't stop the work being logged.
void log_line(std::string_view text) {
  const fs::path dir = config::data_dir() / "backup-logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / "scheduler.log";
  const auto size = fs::file_size(file, ec);
  // file_size sets ec when there is no log yet and then returns the largest possible value, so ec
  // has to be tested before the size.
  if (!ec && size > kLogLimit) fs::remove(file, ec);
  int fd;
  do {
    // O_APPEND puts each write at the end of the file even when several processes log. O_CLOEXEC
    // keeps the descriptor out of programs started later, and O_NONBLOCK stops open from waiting
    // on a pipe without a reader. An open interrupted by a signal is tried again.
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  const std::string line = ::fmt::format("{} {}\n", timefmt::local_format("%Y-%m-%d %H:%M:%S"), text);
  (void)process::write_all(fd, line);
  ::close(fd);
}

StoreRead read_store_file() {
  // Mends the file as a side effect, and hands on the dropped records and the reason the file was
  // unreadable, if any.
  Read r = read_mended();
  return StoreRead{std::move(r.content), std::move(r.dropped), std::move(r.bad)};
}

std::vector<Schedule> read_file() { return read_mended().content; }

// Takes no lock itself; modify calls it with the store lock held. The text is built first, so a
// schedule that can't be written leaves the file alone.
Status write_file(const StoreFile& store) {
  const fs::path p = store_path();
  TAVIX_TRY_ASSIGN(text, schedules_text(store.schedules));
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  Status written = saved::write_atomic(p, text, 0600, saved::Folders::Create);
  if (written) return {};
  // The writer names the file; the sentence here names the schedules.
  std::string reason = written.error().text();
  const std::string prefix = ::fmt::format("Couldn't save {}: ", shown(p));
  // Cuts the writer's opening so the message doesn't say twice that saving failed; a reason that
  // starts otherwise is kept whole.
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  return Error::message(::fmt::format("Couldn't save schedules: {}", reason));
}

std::optional<Schedule> get(std::string_view id) {
  for (auto& s : read_file())
    if (s.id == id) return std::move(s);
  return std::nullopt;
}

// Only a snapshot: nothing is reserved, so claim tests again under the lock before a run starts.
std::vector<std::string> due_ids(const timefmt::ZonedTime& now) {
  std::vector<std::string> out;
  for (const auto& s : read_file())
    if (s.enabled && !s.repeat.problem() && due_slot_in(s.repeat, s.anchor, now, window_of(s))) out.push_back(s.id);
  return out;
}

// Runs `change` on a copy of the list and writes the copy when it returns true. `change` must not
// call modify again, because the store mutex isn't recursive and the thread would wait for itself.
Status modify(const std::function<bool(std::vector<Schedule>&)>& change) {
  TAVIX_TRY_ASSIGN(lock, StoreLock::take());
  const fs::path p = store_path();
  // A first read decides whether anything is written; only then is an
  // unreadable file moved aside.
  Read r = read_store(p);
  // Bad records are mended even if `change` then decides to write nothing.
  if (!r.dropped.empty()) TAVIX_TRY(mend(p, r));
  std::vector<Schedule> list = r.content;
  if (!change(list)) return {};
  // An unreadable file is moved aside before the new one is written. If that fails, the write is
  // given up so the old content isn't lost.
  if (r.bad) {
    auto kept = saved::keep_aside(p, *r.bad);
    if (!kept) return std::move(kept).error();
  }
  return write_file(StoreFile{std::move(list)});
}

Status save(Schedule schedule) {
  return modify([&](std::vector<Schedule>& list) {
    for (auto& stored : list) {
      if (stored.id != schedule.id) continue;
      const bool rule_changed = !(stored.repeat == schedule.repeat);
      // The on/off state and the last run come from the store, since the caller's copy may be
      // older than a run or switch made meanwhile.
      schedule.enabled = stored.enabled;
      schedule.last = stored.last;
      // A new rule counts from now. If a daily 02:00 is changed to 09:00 at 09:30, the old anchor
      // would make today's 09:00 due at once.
      schedule.anchor = rule_changed ? timefmt::now_in(timefmt::Zone::local()) : stored.anchor;
      stored = std::move(schedule);
      return true;
    }
    // An unknown id is added as a new schedule, with the caller's anchor and state as given.
    list.push_back(std::move(schedule));
    return true;
  });
}

Status remove(std::string_view id) {
  TAVIX_TRY(modify([&](std::vector<Schedule>& list) {
    // An id that isn't found is no error; the list is written back unchanged.
    std::erase_if(list, [&](const Schedule& s) { return s.id == id; });
    return true;
  }));
  std::error_code ec;
  fs::remove(lock_file_of(id), ec);
  return {};
}

Status set_enabled(std::string_view id, bool on) {
  return modify([&](std::vector<Schedule>& list) {
    for (auto& s : list) {
      if (s.id != id) continue;
      // Only a switch from off to on moves the anchor, so slots that passed while it was off
      // aren't caught up. Turning on a schedule that is already on keeps its anchor and any due
      // slot.
      if (on && !s.enabled) s.anchor = timefmt::now_in(timefmt::Zone::local());
      s.enabled = on;
      break;
    }
    return true;
  });
}

Result<std::optional<saved::FileLock>> try_lock_schedule(std::string_view id) {
  return saved::FileLock::try_acquire(lock_file_of(id));
}

// An empty result means there is nothing to start: the schedule is already running, locked
// elsewhere, unknown or not due. Errors are kept for locks or a store that fail.
Result<std::optional<Claim>> claim(std::string_view id, const timefmt::ZonedTime& now, RunBy by, bool force) {
  if (running_here(id)) return std::optional<Claim>();
  // Taken without waiting and before the store lock. Every early return below releases it again,
  // as `held` goes out of scope.
  TAVIX_TRY_ASSIGN(held, try_lock_schedule(id));
  if (!held) return std::optional<Claim>();
  std::optional<Schedule> claimed;
  TAVIX_TRY(modify([&](std::vector<Schedule>& list) {
    for (auto& s : list) {
      if (s.id != id) continue;
      // Tested again on freshly read data, because another process may have run this slot since
      // due_ids listed it. `force` skips the test, including the checks for enabled and for a
      // valid rule.
      const bool due =
          force || (s.enabled && !s.repeat.problem() && due_slot_in(s.repeat, s.anchor, now, window_of(s)));
      if (!due) return false;
      // Moving the anchor to now uses up the slot: later checks look only at slots after it.
      s.anchor = now;
      LastRun last;
      last.at = now;
      last.status = job::RunStatus::Running;
      last.by = std::string(label(by));
      s.last = std::move(last);
      // Copied after the changes, so the claim carries the new anchor and the Running state.
      claimed = s;
      return true;
    }
    return false;
  }));
  if (!claimed) return std::optional<Claim>();
  // The schedule's lock moves into the claim and stays held for as long as the claim keeps it.
  return std::optional<Claim>(Claim{std::move(*claimed), std::move(*held), by});
}

bool running_here(std::string_view id) {
  std::lock_guard l(running().mutex);
  return running().jobs.find(id) != running().jobs.end();
}

std::shared_ptr<job::Job> running_job(std::string_view id) {
  std::lock_guard l(running().mutex);
  auto it = running().jobs.find(id);
  // The shared pointer is copied under the mutex, so the job stays alive for the caller even if
  // its entry is removed right after.
  return it == running().jobs.end() ? nullptr : it->second;
}

// A null job clears the entry; any other job adds or replaces it. Until it is cleared, claim
// refuses this id within the process.
void set_running(std::string_view id, std::shared_ptr<job::Job> job) {
  std::lock_guard l(running().mutex);
  auto it = running().jobs.find(id);
  if (!job) {
    if (it != running().jobs.end()) running().jobs.erase(it);
  } else if (it != running().jobs.end()) {
    it->second = std::move(job);
  } else {
    running().jobs.emplace(std::string(id), std::move(job));
  }
}

}  // namespace tavix_core::backup::schedule
