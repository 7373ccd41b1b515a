/*
 * Saves a result set to a file on a worker thread. run_save uses the result in hand or, for
 * AllRows, runs the statement on a new console and polls until a result set appears; both paths
 * meet in write_in_background, which announces the job and then runs write_file. Rows pass from
 * the writer through FileSink, which buffers them and commits at the end. Progress and Stop cross
 * threads through the two atomics that the worker shares with the announced Job.
 */
#include "export_dialog/model/save_job.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <cerrno>
#include <system_error>

#include "app/spawn.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "widgets/ticks.hpp"

namespace tavix::grid::export_dialog {

namespace ex = tavix_core::export_;

namespace {

constexpr int kRerunPollMs = 20;

std::string errno_text(int code) { return std::error_code(code, std::system_category()).message(); }

// The buffered file: whole buffers go to a temporary beside the target,
// which replaces it only once complete (a failed or stopped save, or a killed
// process, leaves the old file); the first failure sticks.
class FileSink {
 public:
  // Does not throw on a failed create: the reason lands in error_ and file_ stays null, so callers
  // check error() first.
  explicit FileSink(const std::filesystem::path& path) {
    tavix_core::saved::remove_stale_temporaries(path);
    int e = 0;
    auto file = tavix_core::saved::AtomicFile::create(path, 0666, tavix_core::saved::Folders::MustExist, &e);
    if (file)
      file_ = std::move(file).value();
    else
      error_ = e ? errno_text(e) : file.error().text();
    buffer_.reserve(kWriteBuffer);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  const std::string& error() const { return error_; }

  // Drains before the buffer would overflow: with 1,000,000 bytes held, 100,000 more exceed
  // 1,048,576, so the old bytes go out first and the new ones are kept. A chunk of a full buffer
  // or more is written directly, after anything already held, so byte order is preserved.
  tavix_core::Status put(std::string_view bytes) {
    if (!error_.empty()) return tavix_core::Error::io(error_);
    if (buffer_.size() + bytes.size() > kWriteBuffer && !drain()) return tavix_core::Error::io(error_);
    if (bytes.size() >= kWriteBuffer) return write_out(bytes) ? tavix_core::Status{} : tavix_core::Error::io(error_);
    buffer_.append(bytes);
    return {};
  }

  // The target is replaced only by this commit, so it must come after the last put. After an
  // earlier failure it returns false without committing.
  bool close() {
    if (!error_.empty()) return false;
    if (!drain()) return false;
    if (!file_->commit()) failed();
    return error_.empty();
  }

 private:
  bool drain() {
    bool ok = write_out(buffer_);
    buffer_.clear();
    return ok;
  }
  bool write_out(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (!file_->write(bytes)) failed();
    return error_.empty();
  }
  // error_ doubles as the failure flag, so a failure without a system code still needs a text.
  void failed() { error_ = file_->os_error() ? errno_text(file_->os_error()) : "failed to write whole buffer"; }

  std::unique_ptr<tavix_core::saved::AtomicFile> file_;
  std::string buffer_;
  std::string error_;
};

// Kept alive by the callbacks that hold it, so the request outlives run_save. owner turns null
// when the dialog is destroyed.
struct Shared {
  QPointer<QObject> owner;
  SaveRequest request;
  std::filesystem::path path;
  SaveCallbacks callbacks;
};

void write_in_background(const std::shared_ptr<Shared>& s, std::shared_ptr<tavix_core::ResultSet> source,
                         std::shared_ptr<tavix_core::Console> console) {
  Job job;
  job.path = s->path;
  job.total = s->request.total;
  job.started = Clock::now();
  job.console = console;
  // Announced before the worker is spawned, so started comes ahead of ended. The copy handed over
  // shares rows and cancel with the worker, which is how Stop reaches it.
  if (s->owner) s->callbacks.started(job);
  auto quoting = s->request.session ? s->request.session->value_quoting() : tavix_core::sql::ValueQuoting{};
  const bool rerun = s->request.scope == ExportScope::AllRows;
  // The worker owns copies of everything it reads; the console lives until the file is closed.
  ui::spawn_blocking(
      s->owner.data(),
      [s, source, console, quoting, rerun, rows = job.rows, cancel = job.cancel] {
        return write_file(*source, s->request.options, quoting, s->path, *rows, *cancel, rerun);
      },
      [s](tavix_core::Result<Outcome> outcome) {
        // An error here comes from the task itself rather than from write_file; it becomes a
        // failed Outcome too, so the job does not stay in the writing state.
        s->callbacks.ended(outcome ? std::move(outcome).value() : Outcome(outcome.error().text()));
      });
}

// Announces a job that is already finished, with zero elapsed time; ended is not called for it.
void fail_at_once(const std::shared_ptr<Shared>& s, std::string text) {
  Job job;
  job.path = s->path;
  job.started = Clock::now();
  job.finish(std::move(text), job.started);
  if (s->owner) s->callbacks.started(std::move(job));
}

}  // namespace

Outcome write_file(const tavix_core::ResultSet& source, const OwnedOptions& options,
                   const tavix_core::sql::ValueQuoting& quoting, const std::filesystem::path& path,
                   std::atomic<std::uint64_t>& rows, const std::atomic<bool>& cancel, bool rerun) {
  FileSink sink(path);
  if (!sink.error().empty()) return sink.error();
  auto written = ex::write_progress(
      source, options.view(), quoting, [&](std::string_view bytes) { return sink.put(bytes); },
      [&](std::uint64_t n) {
        rows.store(n, std::memory_order_relaxed);
        // Returning false asks the writer to stop at this progress report.
        return !cancel.load(std::memory_order_relaxed);
      });
  if (!written) return written.error().text();
  if (!sink.close()) return sink.error();
  // A re-run can break off after some rows, which only the result set's own error reveals. After
  // Stop that error is expected, so it is ignored and the row count is returned.
  if (rerun && !cancel.load(std::memory_order_relaxed))
    if (auto error = source.error()) return *error;
  return written.value();
}

void run_save(QObject* owner, SaveRequest request, std::filesystem::path path, widgets::Ticks& ticks,
              SaveCallbacks callbacks) {
  auto s = std::make_shared<Shared>(Shared{owner, std::move(request), std::move(path), std::move(callbacks)});
  if (s->request.scope != ExportScope::AllRows) {
    if (s->request.result) write_in_background(s, s->request.result, nullptr);
    return;
  }
  auto session = s->request.session;
  if (!session) return;
  // MySQL statements name tables of the console's database; PostgreSQL's
  // schema metadata is not a database.
  std::optional<std::string> database;
  if (session->driver() == Driver::Mysql && !s->request.options.database.empty())
    database = s->request.options.database;
  // Owned by the application, so that a closed dialog still gets its file.
  ui::spawn(QCoreApplication::instance(), session->console(database),
            [s, &ticks](tavix_core::Result<std::shared_ptr<tavix_core::Console>> task) {
              // A console that cannot be opened ends the save as failed, with its sentence.
              if (!task) {
                fail_at_once(s, task.error().text());
                return;
              }
              auto console = std::move(task).value();
              tavix_core::RunOptions options;
              auto exec = console->run({s->request.statement}, options);
              ticks.every(QCoreApplication::instance(), kRerunPollMs, [s, console, exec] {
                // done() is read before main_result(): in the other order, a query finishing
                // between the two calls could be reported as having no result.
                const bool ended = exec->done();
                std::shared_ptr<tavix_core::ResultSet> taken = exec->main_result();
                if (!taken) {
                  if (!ended) return true;
                  fail_at_once(s, exec->error().value_or("The query returned no result"));
                  return false;
                }
                write_in_background(s, taken, console);
                return false;
              });
            });
}

}  // namespace tavix::grid::export_dialog
