/*
 * Checks how a backup schedule's repeat rule turns into concrete run times: the slot after a given
 * moment, the slot due now, the slot that was missed and the next run. Tables of fixed instants
 * pin the window limits, month ends and clock changes, and a randomized test compares due_slot_in
 * with a plain walk over next_after. Times are compared as RFC 3339 text with their offset, so the
 * two 01:30s of a fall-back night count as different.
 */
#include "tavix/backup/schedule/due.hpp"

#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using tavix_core::backup::schedule::Repeat;
using tavix_core::backup::schedule::Schedule;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;

// An unknown zone records a failure and carries on in UTC, so the caller gets a usable zone
// instead of dereferencing an empty result.
tf::Zone zone(const char* name) {
  if (std::string(name) == "UTC") return tf::Zone::utc();
  auto z = tf::Zone::named(name);
  EXPECT_TRUE(z) << name;
  return z ? *z : tf::Zone::utc();
}

// The offset in the text only fixes the instant; the returned time takes its offset from z. Text
// that doesn't parse records a failure and falls back to the epoch.
tf::ZonedTime at(const tf::Zone& z, const char* text) {
  auto i = tf::parse_rfc3339(text);
  EXPECT_TRUE(i) << text;
  return z.at(i.value_or(tf::Instant{}));
}

// No slot becomes empty text, which is how the tables below write it. Fractions appear only when
// present, and a zero offset is written as Z.
std::string text(const std::optional<tf::ZonedTime>& t) {
  return t ? tf::rfc3339(*t, tf::Fraction::AsNeeded, tf::ZeroOffset::Z) : "";
}

Repeat daily(std::chrono::nanoseconds t) { return Repeat{Repeat::Daily{t}}; }
Repeat hourly(std::uint32_t m) { return Repeat{Repeat::Hourly{m}}; }
// The parse result is dereferenced unchecked, so wall must be a valid local date and time. It
// carries no offset; the zone comes in when the slot is worked out.
Repeat once(const char* wall) { return Repeat{Repeat::Once{*tf::parse_local_date_time(wall)}}; }

TEST(DueTimes, DueMissedAndNextRunOfOneSchedule) {
  struct Case {
    const char* what;
    Repeat rule;
    const char* zone;
    // Slots count only when strictly after this moment; one that falls exactly on it is ignored.
    const char* anchor;
    const char* now;
    // Length of the window in which a late slot may still run. Zero is treated as one hour.
    std::uint32_t catch_up_hours;
    // The latest slot that is not after now and not older than the window.
    const char* due;
    // Filled only when nothing is due, and then with the oldest slot since the anchor, not the
    // latest: two daily slots outside a one-hour window report the one of 4 March.
    const char* missed;
    // Equals the due slot while there is one, since that run is still to come. Otherwise it is the
    // first slot after now, or after the anchor if that lies ahead.
    const char* next;
    bool enabled = true;
  };
  // Day 9 is no weekday, which gives the rule a problem, but day 0, Monday, still produces slots.
  // That is why a missed slot is reported while no next run is.
  const Repeat weekly_bad{Repeat::Weekly{{0, 9}, 2h}};
  // The window is inclusive: with one hour, the 02:00 slot is due at 03:00:00 and missed a
  // nanosecond later. A long window doesn't reach back without limit. 5000 hours is over 208 days,
  // yet a one-off nearly 54 days old is missed rather than due, while the daily rule with the same
  // window still finds its slot from 23 hours ago.
  const Case kCases[] = {
      {"latest slot within a day's window is due", daily(2h), "UTC", "2025-03-03T10:00:00Z", "2025-03-05T09:00:00Z", 24,
       "2025-03-05T02:00:00Z", "", "2025-03-05T02:00:00Z"},
      {"a one-hour window misses and reports the oldest slot", daily(2h), "UTC", "2025-03-03T10:00:00Z",
       "2025-03-05T09:00:00Z", 1, "", "2025-03-04T02:00:00Z", "2025-03-06T02:00:00Z"},
      {"zero catch-up hours count as one", daily(2h), "UTC", "2025-03-03T10:00:00Z", "2025-03-05T02:59:00Z", 0,
       "2025-03-05T02:00:00Z", "", "2025-03-05T02:00:00Z"},
      {"a slot exactly one window old is due", daily(2h), "UTC", "2025-03-03T10:00:00Z", "2025-03-05T03:00:00Z", 1,
       "2025-03-05T02:00:00Z", "", "2025-03-05T02:00:00Z"},
      {"a nanosecond older is missed", daily(2h), "UTC", "2025-03-03T10:00:00Z", "2025-03-05T03:00:00.000000001Z", 1,
       "", "2025-03-04T02:00:00Z", "2025-03-06T02:00:00Z"},
      {"a slot exactly at now is due", daily(2h), "UTC", "2025-03-03T10:00:00Z", "2025-03-05T02:00:00Z", 24,
       "2025-03-05T02:00:00Z", "", "2025-03-05T02:00:00Z"},
      {"a slot exactly at the anchor does not count", daily(2h), "UTC", "2025-03-05T02:00:00Z", "2025-03-05T02:30:00Z",
       24, "", "", "2025-03-06T02:00:00Z"},
      {"slots older than 40 days are never due", once("2025-01-10T02:00:00"), "UTC", "2025-01-01T00:00:00Z",
       "2025-03-05T00:00:00Z", 5000, "", "2025-01-10T02:00:00Z", ""},
      {"the look-back still finds the latest slot", daily(2h), "UTC", "2025-01-01T00:00:00Z", "2025-03-05T01:00:00Z",
       5000, "2025-03-04T02:00:00Z", "", "2025-03-04T02:00:00Z"},
      {"a passed one-off outside its window is missed", once("2025-03-04T02:00:00"), "UTC", "2025-03-01T00:00:00Z",
       "2025-03-05T00:00:00Z", 1, "", "2025-03-04T02:00:00Z", ""},
      {"a one-off at or before the anchor is neither due nor missed", once("2025-03-01T00:00:00"), "UTC",
       "2025-03-01T00:00:00Z", "2025-03-05T00:00:00Z", 24, "", "", ""},
      {"a disabled schedule has no next run and misses nothing", daily(2h), "UTC", "2025-03-03T10:00:00Z",
       "2025-03-05T09:00:00Z", 1, "", "", "", false},
      {"a rule with a problem still reports its first slot as missed", weekly_bad, "UTC", "2025-03-03T10:00:00Z",
       "2025-03-12T00:00:00Z", 24, "", "2025-03-10T02:00:00Z", ""},
      {"an anchor ahead of now gives the first slot after it", daily(2h), "UTC", "2025-03-10T10:00:00Z",
       "2025-03-05T00:00:00Z", 24, "", "", "2025-03-11T02:00:00Z"},
      {"spring forward in Berlin moves 02:30 to 03:00", daily(2h + 30min), "Europe/Berlin", "2025-03-29T12:00:00+01:00",
       "2025-03-30T04:00:00+02:00", 24, "2025-03-30T03:00:00+02:00", "", "2025-03-30T03:00:00+02:00"},
      {"fall back in Berlin runs 02:30 once, at the first", daily(2h + 30min), "Europe/Berlin",
       "2025-10-25T12:00:00+02:00", "2025-10-26T02:45:00+01:00", 24, "2025-10-26T02:30:00+02:00", "",
       "2025-10-26T02:30:00+02:00"},
      {"spring forward in New York moves 02:30 to 03:00", daily(2h + 30min), "America/New_York",
       "2025-03-08T12:00:00-05:00", "2025-03-09T05:00:00-04:00", 24, "2025-03-09T03:00:00-04:00", "",
       "2025-03-09T03:00:00-04:00"},
      {"fall back in New York runs 01:30 at the first", daily(1h + 30min), "America/New_York",
       "2025-11-01T12:00:00-04:00", "2025-11-02T01:45:00-05:00", 24, "2025-11-02T01:30:00-04:00", "",
       "2025-11-02T01:30:00-04:00"},
      {"hourly in the second of two 01:30s", hourly(30), "America/New_York", "2025-11-02T01:00:00-04:00",
       "2025-11-02T01:40:00-05:00", 1, "2025-11-02T01:30:00-05:00", "", "2025-11-02T01:30:00-05:00"},
      {"hourly after a spring-forward night 40 days on", hourly(0), "Europe/Berlin", "2025-03-01T00:30:00+01:00",
       "2025-04-05T12:10:00+02:00", 1, "2025-04-05T12:00:00+02:00", "", "2025-04-05T12:00:00+02:00"},
      {"hourly in the second of two Berlin 02:15s", hourly(15), "Europe/Berlin", "2025-10-26T00:00:00+02:00",
       "2025-10-26T02:20:00+01:00", 0, "2025-10-26T02:15:00+01:00", "", "2025-10-26T02:15:00+01:00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const tf::Zone z = zone(c.zone);
    // Supplies the schedule fields that the table doesn't cover; the next lines overwrite those it
    // does.
    Schedule s = Schedule::make_default(z);
    s.repeat = c.rule;
    s.enabled = c.enabled;
    s.anchor = at(z, c.anchor);
    s.catch_up_hours = c.catch_up_hours;
    const tf::ZonedTime now = at(z, c.now);
    // due_slot_in gets only the rule, the anchor and the window, so the check for a rule with a
    // problem is made here. It doesn't see the enabled flag either: the disabled row has nothing
    // due because its slot is seven hours old and its window one hour.
    EXPECT_EQ(text(c.rule.problem() ? std::nullopt : sch::due_slot_in(s.repeat, s.anchor, now, sch::window_of(s), z)),
              c.due);
    EXPECT_EQ(text(sch::missed(s, now, z)), c.missed);
    EXPECT_EQ(text(sch::next_run(s, now, z)), c.next);
  }
}

// Chains next_after, feeding each slot back in as the next starting point, so a rule must move
// strictly forward and neither repeat nor skip a slot when the clocks change.
TEST(DueTimes, SuccessiveSlotsAcrossClockChanges) {
  struct Case {
    const char* what;
    Repeat rule;
    const char* zone;
    const char* from;
    std::vector<const char*> slots;
  };
  // Day 31 is cut to the length of each month on its own, so after 28 February it returns to 31
  // March instead of staying at 28. Weekdays count from Monday as 0: starting on Monday 3 March at
  // 08:00, that day's 07:30 has passed, so {4, 0, 2, 0} gives Wednesday, Friday and the next
  // Monday, with the doubled 0 yielding one slot. On a fall-back night an hourly rule takes both
  // passes of a repeated time, a daily rule only the first.
  const Case kCases[] = {
      {"hourly yields both 01:30s of a New York fall-back night",
       hourly(30),
       "America/New_York",
       "2025-11-02T00:00:00-04:00",
       {"2025-11-02T00:30:00-04:00", "2025-11-02T01:30:00-04:00", "2025-11-02T01:30:00-05:00",
        "2025-11-02T02:30:00-05:00"}},
      {"hourly skips 02:30 of a New York spring-forward night",
       hourly(30),
       "America/New_York",
       "2025-03-09T00:00:00-05:00",
       {"2025-03-09T00:30:00-05:00", "2025-03-09T01:30:00-05:00", "2025-03-09T03:30:00-04:00"}},
      {"hourly yields both 02:30s of a Berlin fall-back night",
       hourly(30),
       "Europe/Berlin",
       "2025-10-26T01:00:00+02:00",
       {"2025-10-26T01:30:00+02:00", "2025-10-26T02:30:00+02:00", "2025-10-26T02:30:00+01:00",
        "2025-10-26T03:30:00+01:00"}},
      {"hourly skips 02:30 of a Berlin spring-forward night",
       hourly(30),
       "Europe/Berlin",
       "2025-03-30T01:00:00+01:00",
       {"2025-03-30T01:30:00+01:00", "2025-03-30T03:30:00+02:00"}},
      {"daily 02:30 across a Berlin fall-back night comes once",
       daily(2h + 30min),
       "Europe/Berlin",
       "2025-10-25T03:00:00+02:00",
       {"2025-10-26T02:30:00+02:00", "2025-10-27T02:30:00+01:00"}},
      {"day 31 falls on the last of February and of April",
       Repeat{Repeat::Monthly{31, 2h}},
       "UTC",
       "2025-02-10T00:00:00Z",
       {"2025-02-28T02:00:00Z", "2025-03-31T02:00:00Z", "2025-04-30T02:00:00Z"}},
      {"day 30 falls on 29 February of a leap year",
       Repeat{Repeat::Monthly{30, 2h}},
       "UTC",
       "2024-02-10T00:00:00Z",
       {"2024-02-29T02:00:00Z", "2024-03-30T02:00:00Z"}},
      {"weekly in stored order and with repeats is sorted by time",
       Repeat{Repeat::Weekly{{4, 0, 2, 0}, 7h + 30min}},
       "UTC",
       "2025-03-03T08:00:00Z",
       {"2025-03-05T07:30:00Z", "2025-03-07T07:30:00Z", "2025-03-10T07:30:00Z"}},
      {"an empty week has no slot", Repeat{Repeat::Weekly{{}, 2h}}, "UTC", "2025-03-03T08:00:00Z", {}},
      {"minute 60 has no slot", hourly(60), "UTC", "2025-03-03T08:00:00Z", {}},
      {"day 0 has no slot", Repeat{Repeat::Monthly{0, 2h}}, "UTC", "2025-03-03T08:00:00Z", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const tf::Zone z = zone(c.zone);
    std::vector<std::string> got;
    std::optional<tf::ZonedTime> t = at(z, c.from);
    for (std::size_t i = 0; i < c.slots.size() + 1; ++i) {
      t = sch::next_after(c.rule, *t, z);
      // Ends the chain when the rule has no further slot; the next pass would otherwise
      // dereference an empty value.
      if (!t) break;
      if (i < c.slots.size()) got.push_back(text(t));
    }
    EXPECT_EQ(got, std::vector<std::string>(c.slots.begin(), c.slots.end()));
  }
}

TEST(DueTimes, ResolveShiftsSkippedTimesAndTakesTheFirstOfDoubledOnes) {
  struct Case {
    const char* zone;
    const char* wall;
    const char* instant;
  };
  // A skipped time moves to the first minute after the gap but keeps its seconds: Berlin's
  // 02:30:00 becomes 03:00:00, not 03:30:00, and New York's 02:59:59 becomes 03:00:59. For a
  // doubled time the offset shows which pass was chosen: +02:00 in Berlin is still summer time,
  // hence the first.
  constexpr Case kCases[] = {
      {"Europe/Berlin", "2025-03-30T02:30:00", "2025-03-30T03:00:00+02:00"},
      {"Europe/Berlin", "2025-03-30T02:00:15.5", "2025-03-30T03:00:15.500+02:00"},
      {"Europe/Berlin", "2025-10-26T02:30:00", "2025-10-26T02:30:00+02:00"},
      {"America/New_York", "2025-11-02T01:30:00", "2025-11-02T01:30:00-04:00"},
      {"America/New_York", "2025-03-09T02:59:59", "2025-03-09T03:00:59-04:00"},
      {"UTC", "2025-03-30T02:30:00", "2025-03-30T02:30:00Z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.wall);
    EXPECT_EQ(text(sch::resolve(*tf::parse_local_date_time(c.wall), zone(c.zone))), c.instant);
  }
}

TEST(DueTimes, LastDayOfMonth) {
  struct Case {
    std::int32_t year;
    unsigned month;
    unsigned day;
  };
  // 2100 is divisible by 100 but not by 400, so its February has 28 days, while 2000 has 29.
  // Months 0 and 13 and the year 40000 give 28, a day that exists in every month.
  constexpr Case kCases[] = {{2024, 2, 29},  {2025, 2, 28},  {2100, 2, 28}, {2000, 2, 29}, {2025, 4, 30},
                             {2025, 12, 31}, {2025, 13, 28}, {2025, 0, 28}, {40000, 1, 28}};
  for (const Case& c : kCases) EXPECT_EQ(sch::last_day(c.year, c.month), c.day) << c.year << "-" << c.month;
}

// The due slot by walking next_after one slot at a time, as the definition reads.
std::optional<tf::ZonedTime> walked(const Repeat& rule, const tf::ZonedTime& anchor, const tf::ZonedTime& now,
                                    std::chrono::nanoseconds window, const tf::Zone& z) {
  // With the first slot after the anchor still ahead of now, or no slot at all, nothing can be
  // due.
  auto first = sch::next_after(rule, anchor, z);
  if (!first || first->at > now.at) return std::nullopt;
  // Starts from the later of the anchor and the look-back limit, so older slots are never visited,
  // however long the window is.
  tf::ZonedTime from = anchor.at > now.at - sch::kLookBack ? anchor : z.at(now.at - sch::kLookBack);
  std::optional<tf::ZonedTime> slot = sch::next_after(rule, from, z), kept;
  // Keeps the last slot that is not after now. The loop ends because next_after returns a later
  // slot each time.
  while (slot && slot->at <= now.at) {
    kept = slot;
    slot = sch::next_after(rule, *slot, z);
  }
  // Only a slot strictly older than the window is dropped, which matches the inclusive limit in
  // the table above.
  if (!kept || now.at - kept->at > window) return std::nullopt;
  return kept;
}

TEST(DueTimes, HourlyDueSlotsMatchTheSlotBySlotWalk) {
  // A new seed on each run widens the coverage over time. It is printed and put in the trace,
  // since a failing case can be repeated only with the same seed.
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  const tf::Instant base = *tf::parse_rfc3339("2025-01-01T00:00:00Z");
  // Lord Howe shifts its clocks by half an hour, which catches arithmetic that assumes whole-hour
  // changes. UTC serves as the case without any change.
  for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
    const tf::Zone z = zone(name);
    for (int i = 0; i < 200; ++i) {
      SCOPED_TRACE(::testing::Message() << name << " seed " << seed << " case " << i);
      // Picks any minute of the 366 days from the start of 2025, so the draws can land on both
      // clock changes of a zone.
      const tf::Instant now_i = base + std::chrono::minutes(rng() % (std::uint64_t{366} * 24 * 60));
      // The anchor lies from zero to just under 45 days before now, so the draws can include an
      // anchor equal to now as well as long spans across a clock change.
      const tf::Instant anchor_i = now_i - std::chrono::minutes(rng() % (std::uint64_t{45} * 24 * 60));
      const Repeat rule = hourly(rng() % 60);
      // Windows of one to three hours are close to the spacing of hourly slots, so a slot lost or
      // doubled at a clock change can alter the result.
      const auto window = std::chrono::hours(1 + rng() % 3);
      const tf::ZonedTime anchor = z.at(anchor_i), now = z.at(now_i);
      auto got = sch::due_slot_in(rule, anchor, now, window, z);
      auto want = walked(rule, anchor, now, window, z);
      // Stops at the first mismatch, so the output shows one failing case with its zone, seed and
      // number.
      ASSERT_EQ(text(got), text(want));
    }
  }
}

}  // namespace
