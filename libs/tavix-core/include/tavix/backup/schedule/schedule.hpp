#pragma once
// Backup schedule records and the text of the schedules file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/backup/job.hpp"
#include "tavix/backup/schedule/repeat.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/salvage.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

/// The latest run of a schedule, running or finished. Plain value.
struct LastRun {
  timefmt::ZonedTime at;  // when the run was claimed
  job::RunStatus status = job::RunStatus::Running;
  std::optional<std::string> message;
  std::optional<std::string> record_id;  // its run-history record
  std::optional<std::string> path;       // the dump folder it wrote
  std::optional<std::uint64_t> bytes;
  std::string by;  // "app", "background" or "manual"

  /// Equal field by field; times to the nanosecond.
  friend bool operator==(const LastRun&, const LastRun&) = default;
};

/// One backup schedule. Plain value; copies are deep.
struct Schedule {
  std::string id;
  std::string name;
  bool enabled = true;
  std::string connection_id;
  std::string connection_name;
  types::Scope scope = types::Scope::instance();
  std::filesystem::path folder;
  types::DumpOptions options;
  Repeat repeat;
  std::optional<std::uint32_t> keep_last;  // null and 0 keep every dump
  std::uint32_t catch_up_hours = 24;       // 0 counts as 1
  timefmt::ZonedTime anchor;               // only slots strictly after it can be due
  timefmt::ZonedTime created_at;
  std::optional<LastRun> last;

  /// A new schedule: a fresh random id, enabled, the whole server into
  /// `backup::default_folder`, default dump options, daily at 02:00:00, every
  /// dump kept, 24 catch-up hours, no run yet, anchor and creation time both
  /// the one reading of the clock in `zone`.
  static Schedule make_default(const timefmt::Zone& zone = timefmt::Zone::local());

  /// Equal field by field; times to the nanosecond.
  friend bool operator==(const Schedule&, const Schedule&) = default;
};

/// The catch-up window of a schedule: max(catch_up_hours, 1) hours.
std::chrono::nanoseconds window_of(const Schedule& s);

/// The whole schedules file as a list: "schedules" (missing: empty). Keys in
/// any order, unknown keys ignored at every level, missing keys of a record
/// from one fresh default schedule per record; inside "last" the keys "at",
/// "status" and "by" are required. Times are read into `zone`. Fails as a
/// whole on anything else (bad JSON or trailing text, duplicate keys, wrong
/// types, null where not optional, unsigned fields out of range, an unknown
/// "kind"). The error's wording is for developers only.
Result<std::vector<Schedule>> parse_schedules(std::string_view text,
                                              const timefmt::Zone& zone = timefmt::Zone::local());

/// The schedules file read record by record. Plain value.
struct SalvagedSchedules {
  std::vector<Schedule> schedules;
  std::vector<saved::Dropped> dropped;  // the records left out, by place in "schedules"
};
/// Reads as parse_schedules does, except that a record it would refuse is
/// left out (noted in `dropped`) and the others kept; fails only when the
/// JSON, its top-level object or "schedules" as a whole is unreadable.
Result<SalvagedSchedules> salvage_schedules(std::string_view text, const timefmt::Zone& zone = timefmt::Zone::local());

/// The file's text: {"schedules": [...]} pretty-printed, every record with all
/// fourteen keys in field order, no newline at the end. Fails only for a
/// folder that is not valid UTF-8 ("The folder {} isn't valid UTF-8.").
Result<std::string> schedules_text(const std::vector<Schedule>& schedules);

}  // namespace tavix_core::backup::schedule
