#pragma once
// A schedule row's one-line summary, the instant until which it holds, and
// a cache that makes each summary again only when what it depends on
// changed: the schedule, whether it runs, the zone and its offset, or the
// time (the next slot, the day, the age of the last run).

#include <string>
#include <unordered_map>

#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix::backup {

struct RowSummary {
  std::string text;  // "{connection} · {scope} · {rule} · {status}[ · last {label} {age}{, size}]"
  /// The text holds while now is before this instant (for the same schedule,
  /// running state and zone).
  tavix_core::timefmt::Instant until;
};

RowSummary row_summary(const tavix_core::backup::schedule::Schedule& s, bool running,
                       const tavix_core::timefmt::ZonedTime& now, const tavix_core::timefmt::Zone& zone);

class RowSummaries {
 public:
  /// The summary of `s` at `now`, from the cache while it holds.
  const std::string& get(const tavix_core::backup::schedule::Schedule& s, bool running,
                         const tavix_core::timefmt::ZonedTime& now, const tavix_core::timefmt::Zone& zone);
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    tavix_core::backup::schedule::Schedule schedule;
    bool running = false;
    std::string zone;
    std::chrono::seconds offset{0};
    RowSummary summary;
  };
  std::unordered_map<std::string, Entry> entries_;  // by schedule id
};

}  // namespace tavix::backup
