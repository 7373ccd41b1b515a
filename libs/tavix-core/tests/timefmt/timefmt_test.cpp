/*
 * Checks time formatting, parsing and zone lookup against fixed instants with known wall-clock
 * texts. The local functions take their zone from the TZ environment variable, which is state of
 * the whole process, so a test that relies on a certain local zone first puts a `ZoneGuard` on the
 * stack. Zones looked up by name do not need one. Several tests send a value out as text and back,
 * so a change to the writer or the parser can break either side.
 */
#include "tavix/timefmt/timefmt.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <date/date.h>
#include <gtest/gtest.h>

namespace tf = tavix_core::timefmt;
using namespace std::chrono_literals;

namespace {

// Sets TZ for the test's life.
class ZoneGuard {
 public:
  // The old value is copied into a string, since the pointer from `getenv` may no longer be valid
  // after `setenv`.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
  }
  // Guards may nest or follow one another: each puts back what it found, so the inner one must end
  // first, as block scope ensures.
  ~ZoneGuard() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  // None when TZ was unset, which is kept apart from a TZ set to the empty text.
  std::optional<std::string> old_;
};

// 2025-03-14 08:26:53.700 UTC
const tf::Instant kInstant = date::sys_days{date::year{2025} / 3 / 14} + 8h + 26min + 53s + 700ms;

TEST(Timefmt, LocalTextsFollowTheZone) {
  struct Case {
    const char* zone;
    const char* text;
    const char* rfc;
  };
  // The instant's 700 ms are dropped, not rounded up: 53.7 s reads as 53. The New York row also
  // covers a TZ value with a leading colon.
  constexpr Case kCases[] = {
      {"Europe/Paris", "2025-03-14 09:26:53", "2025-03-14T09:26:53+01:00"},
      {":America/New_York", "2025-03-14 04:26:53", "2025-03-14T04:26:53-04:00"},
      {"Asia/Kolkata", "2025-03-14 13:56:53", "2025-03-14T13:56:53+05:30"},
      {"Etc/UTC", "2025-03-14 08:26:53", "2025-03-14T08:26:53+00:00"},
  };
  for (const auto& c : kCases) {
    ZoneGuard z(c.zone);
    EXPECT_EQ(tf::local_text(kInstant), c.text) << c.zone;
    EXPECT_EQ(tf::rfc3339_local(kInstant), c.rfc) << c.zone;
    // Only the length is the same in each zone: eight date digits, a dash and four time digits
    // make 13.
    EXPECT_EQ(tf::local_format("%Y%m%d-%H%M", kInstant).size(), 13u);
  }
  ZoneGuard paris("Europe/Paris");
  EXPECT_EQ(tf::local_format("%Y-%m-%dT%H-%M-%S", kInstant), "2025-03-14T09-26-53");
  EXPECT_EQ(tf::local_format("%Y", kInstant), "2025");
  // Without the second argument `rfc3339_local` leaves the fraction out, as the table above
  // expects.
  EXPECT_EQ(tf::rfc3339_local(kInstant, tf::Fraction::AsNeeded), "2025-03-14T09:26:53.700+01:00");
  EXPECT_EQ(tf::local_zone_name(), "Europe/Paris");
}

TEST(Timefmt, LocalTextMatchesTheZonedFormatAcrossOffsetChanges) {
  // Calls in sequence on one thread, so each offset change is crossed both ways.
  const tf::Instant spring = date::sys_days{date::year{2025} / 3 / 30} + 1h;   // Paris at 03:00 CEST
  // In Paris `autumn - 1h` and `autumn` both read 02:00:00, first at +02:00 and then at +01:00, so
  // the text alone does not tell the offset.
  const tf::Instant autumn = date::sys_days{date::year{2025} / 10 / 26} + 1h;  // Paris back to 02:00 CET
  // The order matters, as neighbours lie on different sides of a change or centuries apart. One
  // nanosecond before 1970 is the case where rounding toward zero would name the wrong second.
  // 1678 and 2261 lie near the ends of what 64-bit nanoseconds since 1970 can hold.
  const std::vector<tf::Instant> instants = {
      spring - 1s,
      spring,
      spring - 1ns,
      autumn - 1s,
      autumn,
      autumn + 999ms,
      autumn - 1h,
      date::sys_days{date::year{2024} / 2 / 29} + 23h + 59min + 59s,
      date::sys_days{date::year{1999} / 12 / 31} + 23h + 30min,
      date::sys_days{date::year{1678} / 1 / 1} + 12h,
      date::sys_days{date::year{2261} / 12 / 31} + 12h,
      date::sys_days{date::year{1970} / 1 / 1} - 1ns,
      kInstant,
  };
  // Lord Howe is here because its summer time moves the clock by half an hour, not a whole one.
  for (const char* zone : {"Europe/Paris", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Etc/UTC"}) {
    ZoneGuard z(zone);
    for (const auto& at : instants)
      EXPECT_EQ(tf::local_text(at), tf::local_format("%Y-%m-%d %H:%M:%S", at)) << zone << " " << tf::rfc3339_utc(at);
    // The same instants backwards, so that an offset kept from the later side of a change would
    // show up on the earlier side.
    for (auto it = instants.rbegin(); it != instants.rend(); ++it)
      EXPECT_EQ(tf::local_text(*it), tf::local_format("%Y-%m-%d %H:%M:%S", *it)) << zone;
  }
}

TEST(Timefmt, SummerTimeChangesTheOffset) {
  ZoneGuard z("Europe/Paris");
  // 12:00 UTC is 14:00 in Paris in July, while the March instant above gets +01:00.
  tf::Instant july = date::sys_days{date::year{2025} / 7 / 1} + 12h;
  EXPECT_EQ(tf::rfc3339_local(july), "2025-07-01T14:00:00+02:00");
}

TEST(Timefmt, UnknownZoneFallsBackToTheSystemZone) {
  // The system zone differs between machines, so the expected text is produced at run time under
  // an empty TZ instead of being written here.
  std::string system;
  {
    ZoneGuard none("");
    system = tf::rfc3339_local(kInstant);
  }
  ZoneGuard z("Not/AZone");
  EXPECT_EQ(tf::rfc3339_local(kInstant), system);
}

TEST(Timefmt, UtcFractionUsesTheFewestOfThreeSixOrNineDigits) {
  const tf::Instant base = date::sys_days{date::year{2025} / 3 / 4} + 5h + 6min + 7s;
  struct Case {
    std::chrono::nanoseconds extra;
    const char* text;
  };
  // Digits come in groups of three: 100 ms is written .100, not .1, and a single nanosecond needs
  // all nine.
  const Case kCases[] = {
      {0ns, "2025-03-04T05:06:07+00:00"},           {123ms, "2025-03-04T05:06:07.123+00:00"},
      {100ms, "2025-03-04T05:06:07.100+00:00"},     {123456us, "2025-03-04T05:06:07.123456+00:00"},
      {1ns, "2025-03-04T05:06:07.000000001+00:00"}, {999999999ns, "2025-03-04T05:06:07.999999999+00:00"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(tf::rfc3339_utc(base + c.extra), c.text);
    // The same table tests the parser, which must give back the exact instant.
    EXPECT_EQ(tf::parse_rfc3339(c.text), base + c.extra) << c.text;
  }
  EXPECT_EQ(tf::rfc3339_utc(base + 123ms, tf::Fraction::None), "2025-03-04T05:06:07+00:00");
}

TEST(Timefmt, ParseReadsOffsetsAndRefusesOtherTexts) {
  const tf::Instant utc = date::sys_days{date::year{2025} / 3 / 14} + 8h + 26min + 53s;
  // The offset is subtracted: 09:26:53 less one hour, and below 03:56:53 plus four and a half
  // hours, both give 08:26:53 UTC. The other two rows allow a small t or z and a space between
  // date and time.
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14T09:26:53+01:00"), utc);
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14t03:56:53-04:30"), utc);
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14 08:26:53Z"), utc);
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14T08:26:53.5z"), utc + 500ms);
  // Among the refused texts are a missing offset, a day that does not exist, a point without
  // digits, ten fraction digits (one more than nanoseconds hold), an offset without its colon and
  // a trailing space.
  const char* kBad[] = {
      "",
      "2025-03-14",
      "2025-03-14T08:26:53",
      "2025-02-30T08:26:53Z",
      "2025-03-14T24:00:00Z",
      "2025-03-14T08:60:00Z",
      "2025-03-14T08:26:53.Z",
      "2025-03-14T08:26:53.1234567891Z",
      "2025-03-14T08:26:53+0100",
      "2025-03-14T08:26:53+01:00 ",
      "25-03-14T08:26:53Z",
  };
  for (const char* t : kBad) EXPECT_FALSE(tf::parse_rfc3339(t).has_value()) << t;

  ZoneGuard z("Asia/Kolkata");
  // The current time may have any fraction, so an exact round trip needs `AsNeeded`; `None` would
  // lose the part below a second.
  tf::Instant t = tf::now();
  EXPECT_EQ(tf::parse_rfc3339(tf::rfc3339_local(t, tf::Fraction::AsNeeded)), t);
}

TEST(Timefmt, YearsBeyondTheNanosecondRangeDoNotParse) {
  EXPECT_FALSE(tf::parse_rfc3339("9999-12-31T23:59:59Z"));
  EXPECT_FALSE(tf::parse_rfc3339("0001-01-01T00:00:00Z"));
  // Signed 64-bit nanoseconds since 1970 end in April 2262, so June of that year is already out of
  // range.
  EXPECT_FALSE(tf::parse_local_date_time("2262-06-01T00:00:00"));
  EXPECT_TRUE(tf::parse_rfc3339("2261-12-31T23:59:59.999999999Z"));
  EXPECT_TRUE(tf::parse_rfc3339("1678-01-01T00:00:00Z"));
}

TEST(Timefmt, ZonesLookUpWallClockTimes) {
  using Kind = tf::LocalLookup::Kind;
  // `first` and `second` stay empty where the wall time has no such reading.
  struct Case {
    const char* zone;
    const char* wall;
    Kind kind;
    const char* first;
    const char* second;
  };
  // Berlin's gap runs from 02:00 up to, but not including, 03:00. A repeated time gives the
  // earlier instant first, the one with the summer offset: 02:30 at +02:00, then at +01:00.
  constexpr Case kCases[] = {
      {"Europe/Berlin", "2025-03-30T01:59:59.999", Kind::Unique, "2025-03-30T01:59:59.999+01:00", ""},
      {"Europe/Berlin", "2025-03-30T02:00:00", Kind::Nonexistent, "", ""},
      {"Europe/Berlin", "2025-03-30T03:00:00", Kind::Unique, "2025-03-30T03:00:00+02:00", ""},
      {"Europe/Berlin", "2025-10-26T02:30:00.000001", Kind::Ambiguous, "2025-10-26T02:30:00.000001+02:00",
       "2025-10-26T02:30:00.000001+01:00"},
      {"America/New_York", "2025-11-02T01:00:00", Kind::Ambiguous, "2025-11-02T01:00:00-04:00",
       "2025-11-02T01:00:00-05:00"},
      {"America/New_York", "2025-03-09T02:30:00", Kind::Nonexistent, "", ""},
      {"UTC", "2025-03-30T02:00:00", Kind::Unique, "2025-03-30T02:00:00Z", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.wall);
    tf::Zone z = std::string(c.zone) == "UTC" ? tf::Zone::utc() : *tf::Zone::named(c.zone);
    auto l = z.lookup(*tf::parse_local_date_time(c.wall));
    EXPECT_EQ(l.kind, c.kind);
    // `ZeroOffset::Z` makes the UTC row end in Z; the functions tested above write +00:00.
    auto text = [](const tf::ZonedTime& t) { return tf::rfc3339(t, tf::Fraction::AsNeeded, tf::ZeroOffset::Z); };
    if (c.kind != Kind::Nonexistent) {
      EXPECT_EQ(text(l.first), c.first);
    }
    if (c.kind == Kind::Ambiguous) {
      EXPECT_EQ(text(l.second), c.second);
      // True of the zones listed, which shift by a full hour; an ambiguous row for Lord Howe would
      // differ by 30 minutes.
      EXPECT_EQ(l.second.at - l.first.at, 1h);
    }
  }
  // A lookup by name reports an unknown zone, whereas an unknown TZ value falls back to the system
  // zone.
  EXPECT_FALSE(tf::Zone::named("Not/AZone"));
  EXPECT_EQ(tf::Zone::named("Europe/Berlin")->name(), "Europe/Berlin");
  EXPECT_EQ(tf::Zone::utc().name(), "UTC");
}

TEST(Timefmt, ZonesTurnInstantsIntoWallClockTimeAndPeriods) {
  const tf::Zone berlin = *tf::Zone::named("Europe/Berlin");
  // 01:00 UTC is 02:00 in Berlin, the moment the clock jumps to 03:00. The new offset holds from
  // this very instant; one nanosecond earlier still has the old one.
  const tf::Instant spring = *tf::parse_rfc3339("2025-03-30T01:00:00Z");
  EXPECT_EQ(berlin.at(spring - 1ns).offset, 1h);
  EXPECT_EQ(berlin.at(spring).offset, 2h);
  EXPECT_EQ(tf::local_date_time_text(berlin.at(spring).local()), "2025-03-30T03:00:00");
  // Any instant inside a period finds its bounds: a day after the spring change, they are that
  // change and the autumn one.
  auto p = berlin.period(spring + 24h);
  EXPECT_EQ(p.begin, spring);
  EXPECT_EQ(p.end, *tf::parse_rfc3339("2025-10-26T01:00:00Z"));
  EXPECT_EQ(p.offset, 2h);
  // UTC has no changes, so its one period spans the whole range of `Instant`.
  auto utc = tf::Zone::utc().period(spring);
  EXPECT_EQ(utc.begin, tf::Instant::min());
  EXPECT_EQ(utc.end, tf::Instant::max());
  // Zone::local follows TZ from one call to the next.
  {
    ZoneGuard z("America/New_York");
    EXPECT_EQ(tf::Zone::local().name(), "America/New_York");
  }
  ZoneGuard z("Europe/Berlin");
  EXPECT_EQ(tf::Zone::local(), berlin);
}

TEST(Timefmt, WallClockAndTimeOfDayTexts) {
  struct Case {
    const char* text;
    const char* written;
  };
  constexpr Case kDateTimes[] = {
      {"2025-03-01T02:00:00", "2025-03-01T02:00:00"},
      {"2025-03-01T02:00:00.5", "2025-03-01T02:00:00.500"},
      {"2025-03-01T02:00:00.000001", "2025-03-01T02:00:00.000001"},
      {"2025-03-01T02:00:00.123456789", "2025-03-01T02:00:00.123456789"},
  };
  for (const Case& c : kDateTimes) {
    auto t = tf::parse_local_date_time(c.text);
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(tf::local_date_time_text(*t), c.written);
  }
  constexpr Case kTimes[] = {
      {"00:00:00", "00:00:00"}, {"23:59:59.999999999", "23:59:59.999999999"}, {"02:00:30.25", "02:00:30.250"}};
  for (const Case& c : kTimes) {
    auto t = tf::parse_time_of_day(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(tf::time_of_day_text(*t), c.written);
  }
  for (const char* bad : {"24:00:00", "2:00:00", "02:00", "02:00:00Z", "02:00:00.", "02:60:00"})
    EXPECT_FALSE(tf::parse_time_of_day(bad)) << bad;
  // 2025 is no leap year, and a wall-clock text must carry a time but no offset.
  for (const char* bad : {"2025-02-29T00:00:00", "2025-03-01T02:00:00+01:00", "2025-03-01"})
    EXPECT_FALSE(tf::parse_local_date_time(bad)) << bad;
}

}  // namespace

namespace {

TEST(Timefmt, ThreadsShareOneLocalZone) {
  // Set before the threads start and restored after they are joined, since changing the
  // environment while other threads read it is a data race.
  ZoneGuard z("Europe/Berlin");
  const tf::Instant at = *tf::parse_rfc3339("2025-07-01T12:00:00Z");
  constexpr int kThreads = 8;
  std::vector<std::string> texts(kThreads);
  // `int` rather than `bool`: `std::vector<bool>` packs its elements into shared words, so threads
  // writing neighbouring ones would race. With an element per thread, no lock is needed.
  std::vector<int> same(kThreads, 1);
  {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const tf::Zone first = tf::Zone::local();
        for (int i = 0; i < 200; ++i) {
          // Once 0, the flag stays 0, so one mismatch in 200 rounds is enough to fail. Looking up
          // Tokyo in between mixes another zone into the concurrent calls.
          same[t] = same[t] && tf::Zone::local() == first && tf::Zone::named("Asia/Tokyo").has_value();
          texts[t] = tf::rfc3339_local(at, tf::Fraction::None);
        }
      });
    // Joining makes the threads' writes visible here, so the results can be read below without a
    // lock.
    for (auto& th : threads) th.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(same[t]) << t;
    EXPECT_EQ(texts[t], "2025-07-01T14:00:00+02:00") << t;
  }
}

}  // namespace
