/*
 * Runs one MySQL Shell script for a job and turns its end into a ShellOutcome. run writes the
 * script to a private file, starts the child with all three streams piped and hands it the
 * password on stdin. Two reader coroutines feed stdout and stderr into one Collector, under a
 * lock, while run loops over child exit, cancellation and a regular tick. Once the child is gone
 * the readers are joined, and only then is the Collector read for the verdict. The job counts as
 * done when the exit status, the success marker and the stop flag all agree.
 */
#include "tavix/backup/shell/run.hpp"

#include <array>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <asio/buffer.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/backup/shell.hpp"
#include "tavix/backup/shell/classify.hpp"
#include "tavix/backup/shell/parse.hpp"
#include "tavix/backup/shell/script.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/config/uuid.hpp"
#include "tavix/process/child.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {

namespace fs = std::filesystem;
using job::Job;
using Steady = std::chrono::steady_clock;  // real time, whatever clock the jobs read
using job::LogLevel;

namespace {

constexpr std::size_t kReadSize = std::size_t{16} * 1024;

// Everything both readers and the run share.
struct Shared {
  // read_stream takes collector_mutex before log_mutex; code that needs both has to keep that
  // order, or two holders could block each other.
  std::mutex collector_mutex;
  Collector collector;
  std::mutex log_mutex;
  // -1 stands for no log file: feed then skips the write, and the destructor has nothing to close.
  int log_fd = -1;
  ~Shared() {
    if (log_fd >= 0) ::close(log_fd);
  }
};

// Removes the script file when the run ends, however it ends.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove(path, ec);
  }
};

bool keeps_error(std::string_view line) {
  return (line.size() >= 5 && (line.starts_with("ERROR") || line.starts_with("Error"))) ||
         line.find("MySQL Error") != std::string_view::npos;
}

// The descriptor takes ownership of fd and closes it when the coroutine ends. The shared pointers
// come by value so that the coroutine frame keeps both objects alive across its suspensions.
asio::awaitable<void> read_stream(int fd, std::shared_ptr<Shared> shared, std::shared_ptr<Job> job) {
  asio::posix::stream_descriptor stream(co_await asio::this_coro::executor, fd);
  std::array<char, kReadSize> buf;
  while (true) {
    asio::error_code ec;
    std::size_t n = co_await stream.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    // Bytes are fed before ec is looked at, so whatever came with the final read still counts. The
    // locks live in this block alone and are released before the next co_await.
    if (n > 0) {
      std::lock_guard collector_lock(shared->collector_mutex);
      std::lock_guard log_lock(shared->log_mutex);
      shared->collector.feed(std::string_view(buf.data(), n), *job, shared->log_fd);
    }
    if (ec) break;
  }
}

}  // namespace

// The log gets the raw bytes, while the job gets decoded lines. Decoding waits for a full line, so
// a character cut in two by a read is whole again in pending_. A carriage return ends a line too,
// which lets progress text redrawn in place through. For "ab\ncd", "ab" is handled and "cd" waits
// for the next call.
void Collector::feed(std::string_view bytes, job::Job& job, int log_fd) {
  if (log_fd >= 0) (void)process::write_all(log_fd, bytes);
  pending_.append(bytes);
  size_t start = 0;
  while (true) {
    size_t end = pending_.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    handle(chars::utf8_lossy(std::string_view(pending_).substr(start, end - start)), job);
    start = end + 1;
  }
  pending_.erase(0, start);
}

// Handles a last line that came without a line end. Call it after the final feed, since a later
// one would start a new line in the middle of the old.
void Collector::flush(job::Job& job) {
  if (pending_.empty()) return;
  std::string rest = std::move(pending_);
  pending_.clear();
  handle(chars::utf8_lossy(rest), job);
}

void Collector::handle(std::string_view line, job::Job& job) {
  Parsed parsed = parse_line(line);
  if (std::holds_alternative<Parsed::ResultOk>(parsed.kind)) {
    result_ok_ = true;
  } else if (const auto* e = std::get_if<Parsed::ResultError>(&parsed.kind)) {
    marker_error_ = e->message;
  } else if (const auto* t = std::get_if<Parsed::Text>(&parsed.kind)) {
    if (keeps_error(t->line)) {
      errors_.push_back(t->line);
      // Drops the oldest entry, so the list holds the latest kKeptErrors lines however much the
      // child prints.
      if (errors_.size() > kKeptErrors) errors_.erase(errors_.begin());
    }
  }
  shell::apply(job, parsed);
}

std::vector<std::string> arguments(const config::ConnectionConfig& profile, bool has_password, const fs::path& script) {
  // Host and user go in the same element as their option: a user named
  // "--file=/x/evil.js" stays a value for every argument parser.
  std::vector<std::string> args{
      "--js",
      "--quiet-start=2",
      "--save-passwords=never",
      "--log-level=4",
      "--host=" + profile.host,
      "--port",
      std::to_string(profile.port),
      "--user=" + profile.user,
  };
  if (profile.tls) {
    // The password goes to this peer: its certificate must be verifiable.
    args.emplace_back("--ssl-mode=VERIFY_IDENTITY");
    args.push_back("--ssl-ca=" + system_ca_file());
  } else {
    args.emplace_back("--ssl-mode=PREFERRED");
  }
  // Must agree with what run does on stdin: with a password it writes one line there, without one
  // it closes the pipe at once. The password itself stays out of the argument list, which other
  // processes can read.
  args.emplace_back(has_password ? "--passwords-from-stdin" : "--no-password");
  args.emplace_back("--file");
  args.push_back(script.string());
  return args;
}

asio::awaitable<Result<ShellOutcome>> run(std::shared_ptr<Job> job, types::Credentials credentials, std::string script,
                                          fs::path log_file, Watcher watcher, RunTiming timing) {
  auto located = locate();
  if (!located.ok()) co_return std::move(located).error();
  const fs::path program = *located;

  const fs::path folder = config::data_dir() / "backup-scripts";
  // When ensure_folder fails, create_directories is called for its error text; if that reports
  // nothing, the fixed message is used.
  if (!config::ensure_folder(folder, 0700)) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    co_return Error::io(ec ? ec.message() : std::string("Not a directory"));
  }
  const fs::path script_path = folder / (config::random_uuid() + ".js");
  // remove_script doesn't exist yet at this point, so a partly written file has to be removed by
  // hand.
  if (auto written = write_private(script_path, script); !written.ok()) {
    std::error_code ec;
    fs::remove(script_path, ec);
    co_return std::move(written).error();
  }
  RemoveOnExit remove_script{script_path};

  auto shared = std::make_shared<Shared>();
  {
    std::error_code ec;
    if (log_file.has_parent_path()) fs::create_directories(log_file.parent_path(), ec);
    // A log that can't be opened leaves log_fd at -1 and the run goes on without it. O_APPEND
    // keeps what an earlier run wrote to the same file.
    shared->log_fd = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }

  const bool has_password = !credentials.password.empty();
  process::SpawnOptions options;
  options.in = options.out = options.err = process::Stdio::Pipe;
  options.env = {{"MYSQLSH_TERM_COLOR_MODE", "nocolor"}};
  options.own_group = true;
  auto spawned = process::Child::spawn(program, arguments(credentials.profile, has_password, script_path), options);
  if (!spawned.ok()) co_return Error::io(::fmt::format("Can't start {}: {}", program.string(), spawned.error().text()));
  std::unique_ptr<process::Child> child = std::move(*spawned);

  {
    // Closing the pipe after the optional password line gives the child end of file, so it can't
    // wait for more input.
    int in = child->take_stdin();
    if (has_password) {
      std::string line = credentials.password + "\n";
      (void)process::write_all(in, line);
      std::fill(line.begin(), line.end(), '\0');
    }
    ::close(in);
  }

  // Both pipes are drained at the same time: a child that fills one nobody reads would block on
  // its write and never exit.
  auto out_reader = spawn(read_stream(child->take_stdout(), shared, job));
  auto err_reader = spawn(read_stream(child->take_stderr(), shared, job));

  bool stopping = false;
  std::optional<Steady::time_point> deadline;
  // Starting at the current time makes the first pass a tick, so the watcher is called once
  // without delay.
  auto next_tick = Steady::now();
  // A placeholder: the loop ends only through its two breaks, and each sets status first.
  Result<process::ExitStatus> status = Error::io("not waited");
  while (true) {
    if (Steady::now() >= next_tick) {
      if (watcher) watcher(job);
      // Checked on ticks only, so SIGKILL may come up to about one tick after the deadline.
      // Clearing the deadline sends it once; the loop then goes on waiting for the exit.
      if (deadline && Steady::now() >= *deadline) {
        child->signal(SIGKILL);
        deadline.reset();
      }
      next_tick += timing.tick;
      // After a slow watcher the missed ticks are dropped, not replayed. With a 100 ms tick due at
      // 0 and a watcher that takes 350 ms, the next one is due at 350 instead of 100, 200 and 300.
      if (next_tick < Steady::now()) next_tick = Steady::now();
      continue;
    }
    const auto left = next_tick - Steady::now();
    // The outer index 0 means that the child ended or the job was cancelled; the other is the
    // tick. Once stopping is set, cancelled() is no longer raced, so SIGINT is sent once and the
    // deadline isn't pushed back.
    if (!stopping) {
      auto got = co_await race(race(child->async_wait(), job->cancelled()), sleep_for(left));
      if (got.index() != 0) continue;  // a tick
      auto& woke = std::get<0>(got);
      if (woke.index() == 0) {
        status = std::move(std::get<0>(woke));
        break;
      }
      stopping = true;
      child->signal(SIGINT);
      deadline = Steady::now() + timing.hard_stop;
      job->log(LogLevel::Warning, std::string(kStoppingLine));
    } else {
      auto got = co_await race(child->async_wait(), sleep_for(left));
      if (got.index() == 0) {
        status = std::move(std::get<0>(got));
        break;
      }
    }
  }

  (void)co_await out_reader.join();
  (void)co_await err_reader.join();
  if (watcher) watcher(job);
  ShellOutcome outcome;
  std::optional<std::string> best;
  bool result_ok = false;
  {
    std::lock_guard lock(shared->collector_mutex);
    // The readers have been joined, so no further bytes can arrive and the remainder really is the
    // last line.
    shared->collector.flush(*job);
    result_ok = shared->collector.result_ok();
    best = best_error(shared->collector.marker_error(), shared->collector.errors());
  }
  if (!status.ok()) co_return Error::io(status.error().text());

  const process::ExitStatus exit = *status;
  outcome.code = exit.code();
  outcome.stopped = stopping;
  // Status 0 alone isn't enough: without the marker printed at the end of the script the run
  // counts as failed, and so does a stopped run that still exited with 0.
  outcome.ok = exit.success() && result_ok && !stopping;
  if (!outcome.ok) {
    // An error from the output goes before the made-up sentences below. A stopped run without one
    // keeps error empty, which tells it apart from a failure.
    outcome.error = best;
    // Status 0 without the success marker: the status says nothing, so the
    // sentence names the step that never reported its end.
    if (!outcome.error && !stopping)
      outcome.error = exit.success() ? ::fmt::format(
                                           "mysqlsh ended without finishing the {}: the script stopped before "
                                           "it reported success (exit status 0)",
                                           job->kind() == job::JobKind::Restore ? "restore" : "backup")
                                     : ::fmt::format("mysqlsh exited with {}", exit.text());
  }
  co_return outcome;
}

}  // namespace tavix_core::backup::shell
