/*
 * Holds the dump dialog's rules apart from its widgets: which options may change, what settings
 * and file name a dump gets, and how a job reads as one line. A job without a result counts as
 * running, which locks the options and blocks another start until finish() stores an outcome.
 * job_line() only reads, so it can be called repeatedly while the dump updates its atomic
 * counters.
 */
#include "dump_dialog/model/dump_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"

namespace tavix::dump_dialog {

namespace tfmt = tavix_core::fmt;

void Job::finish(std::variant<DumpSummary, std::string> outcome, Clock::time_point now) {
  elapsed = std::max(Clock::duration::zero(), now - started);
  result = std::move(outcome);
}

JobLine job_line(const Job& job, Clock::time_point now) {
  JobLine line;
  if (!job.result) {
    const auto& p = *job.progress;
    // At least 1, so the division below is defined before the total is known.
    const std::uint64_t total = std::max<std::uint64_t>(p.total.load(), 1);
    const std::uint64_t done = p.done.load();
    // The table in work is one past those done: 3 done of 10 reads "table 4 of 10" with fraction
    // 0.3. The cap keeps 10 done of 10 from reading "table 11 of 10".
    line.text = fmt::format("{} · table {} of {} · {} rows · {} · {}", p.current(), std::min(done + 1, total), total,
                            tfmt::count(p.rows.load()), tfmt::bytes(p.bytes.load()),
                            tfmt::duration(std::max(Clock::duration::zero(), now - job.started)));
    line.fraction = std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
    return line;
  }
  if (const auto* s = std::get_if<DumpSummary>(&*job.result)) {
    line.state = JobState::Saved;
    line.fraction = 1;
    std::string views = s->views ? fmt::format(", {} view{}", s->views, s->views == 1 ? "" : "s") : "";
    line.text = fmt::format("Saved {} table{}{} · {} rows · {} in {}", s->tables, s->tables == 1 ? "" : "s", views,
                            tfmt::count(s->rows), tfmt::bytes(s->bytes), tfmt::duration(job.elapsed));
    if (const std::uint64_t n = s->foreign_keys_left_out; n == 1)
      line.note = "1 foreign key to a table not in this dump was left out";
    else if (n > 1)
      line.note = fmt::format("{} foreign keys to tables not in this dump were left out", tfmt::count(n));
    return line;
  }
  const auto& error = std::get<std::string>(*job.result);
  line.state = JobState::Failed;
  // A stop arrives as an ordinary error and is told apart by this exact text; if the text
  // differed, the line would read "Failed: ...". The fraction stays 0 in both cases.
  line.text = error == "Dump cancelled" ? std::string("Stopped. No file was written.")
                                        : fmt::format("Failed: {} (no file was written)", error);
  return line;
}

DumpDialog::DumpDialog(std::string db, std::optional<std::string> object)
    : database(std::move(db)), table(std::move(object)) {}

bool DumpDialog::toggle_structure() {
  if (running()) return false;
  structure = !structure;
  return true;
}

bool DumpDialog::toggle_data() {
  if (running()) return false;
  data = !data;
  return true;
}

bool DumpDialog::toggle_drop() {
  // Covers both refusals: a running dump, and Structure being off.
  if (!drop_enabled()) return false;
  drop = !drop;
  return true;
}

DumpSettings DumpDialog::settings() const {
  DumpSettings s;
  s.batch = batch;
  s.page = page;
  s.structure = structure;
  s.data = data;
  s.drop = drop;
  return s;
}

std::optional<std::vector<std::string>> DumpDialog::tables() const {
  // No list means the whole database, which differs from an empty list.
  if (!table) return std::nullopt;
  return std::vector<std::string>{*table};
}

std::string DumpDialog::suggested_name(tavix_core::timefmt::Instant at) const {
  std::string stem = database;
  if (table) {
    std::string object = *table;
    // Database "sales" with object "eu.orders" gives the stem "sales.eu_orders", so the object
    // adds no further dots to the name.
    std::replace(object.begin(), object.end(), '.', '_');
    stem += "." + object;
  }
  return fmt::format("{}-{}.sql", stem, tavix_core::timefmt::local_format("%Y%m%d-%H%M", at));
}

std::string DumpDialog::target_line() const {
  return table ? fmt::format("{}.{}", database, *table) : fmt::format("{} · all tables and views", database);
}

void DumpDialog::stop() {
  // Only raises the flag. The job still counts as running until finish() is called, so the options
  // stay locked in between.
  if (job) job->progress->cancel.store(true);
}

}  // namespace tavix::dump_dialog
