#pragma once
// Which instants a schedule's rule produces (its slots), which one is due,
// which was missed and when the next run is, across clock changes.
//
// Pure computation in a time zone (the local one unless a test passes
// another); none of it fails, reads files or keeps state. Any thread.

#include <chrono>
#include <cstdint>
#include <optional>

#include "tavix/backup/schedule/repeat.hpp"
#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

/// How far back a due test looks.
inline constexpr std::chrono::hours kLookBack{40 * 24};
/// The most slots one due test remembers.
inline constexpr std::uint32_t kSlotCap = 2000;

/// The instant of a wall-clock time in the zone: the earlier one when the
/// clock shows it twice; when the clock skipped it, the first existing time
/// 1 to 1440 whole minutes later (none if there is none).
std::optional<timefmt::ZonedTime> resolve(timefmt::LocalTime wall, const timefmt::Zone& zone = timefmt::Zone::local());

/// The rule's first slot strictly after `reference` (whose offset gives its
/// wall-clock time), looking at most 30 hours (hourly), 4 days (daily),
/// 9 days (weekly) or 3 months (monthly) ahead; none beyond that or for
/// hourly minutes over 59, monthly days outside 1 to 31 and an empty week.
std::optional<timefmt::ZonedTime> next_after(const Repeat& rule, const timefmt::ZonedTime& reference,
                                             const timefmt::Zone& zone = timefmt::Zone::local());

/// The day number (28 to 31) of the month's last day; 28 when the date
/// cannot be formed (a month outside 1 to 12, a year beyond the calendar).
unsigned last_day(std::int32_t year, unsigned month);

/// The slot due now: the latest slot after `anchor`, at most 40 days back and
/// at or before `now`, when it is at most `window` old (inclusive); none when
/// nothing came due since the anchor. At most kSlotCap slots are walked.
std::optional<timefmt::ZonedTime> due_slot_in(const Repeat& rule, const timefmt::ZonedTime& anchor,
                                              const timefmt::ZonedTime& now, std::chrono::nanoseconds window,
                                              const timefmt::Zone& zone = timefmt::Zone::local());

/// The oldest slot since the anchor, when it has passed, the schedule is
/// enabled and nothing is due now (or the rule has a problem); else none.
std::optional<timefmt::ZonedTime> missed(const Schedule& schedule, const timefmt::ZonedTime& now,
                                         const timefmt::Zone& zone = timefmt::Zone::local());

/// The due slot, else the first slot after now (after the anchor when the
/// anchor lies ahead); none for a disabled schedule or a rule with a problem.
std::optional<timefmt::ZonedTime> next_run(const Schedule& schedule, const timefmt::ZonedTime& now,
                                           const timefmt::Zone& zone = timefmt::Zone::local());

}  // namespace tavix_core::backup::schedule
