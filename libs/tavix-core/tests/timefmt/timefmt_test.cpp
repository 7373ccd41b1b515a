#include "tavix/timefmt/timefmt.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <date/date.h>
#include <gtest/gtest.h>

namespace tf = tavix_core::timefmt;
using namespace std::chrono_literals;

namespace {

// Sets TZ for the test's life.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
  }
  ~ZoneGuard() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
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
    EXPECT_EQ(tf::local_format("%Y%m%d-%H%M", kInstant).size(), 13u);
  }
  ZoneGuard paris("Europe/Paris");
  EXPECT_EQ(tf::local_format("%Y-%m-%dT%H-%M-%S", kInstant), "2025-03-14T09-26-53");
  EXPECT_EQ(tf::local_format("%Y", kInstant), "2025");
  EXPECT_EQ(tf::rfc3339_local(kInstant, tf::Fraction::AsNeeded), "2025-03-14T09:26:53.700+01:00");
  EXPECT_EQ(tf::local_zone_name(), "Europe/Paris");
}

TEST(Timefmt, SummerTimeChangesTheOffset) {
  ZoneGuard z("Europe/Paris");
  tf::Instant july = date::sys_days{date::year{2025} / 7 / 1} + 12h;
  EXPECT_EQ(tf::rfc3339_local(july), "2025-07-01T14:00:00+02:00");
}

TEST(Timefmt, UnknownZoneFallsBackToTheSystemZone) {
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
  const Case kCases[] = {
      {0ns, "2025-03-04T05:06:07+00:00"},           {123ms, "2025-03-04T05:06:07.123+00:00"},
      {100ms, "2025-03-04T05:06:07.100+00:00"},     {123456us, "2025-03-04T05:06:07.123456+00:00"},
      {1ns, "2025-03-04T05:06:07.000000001+00:00"}, {999999999ns, "2025-03-04T05:06:07.999999999+00:00"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(tf::rfc3339_utc(base + c.extra), c.text);
    EXPECT_EQ(tf::parse_rfc3339(c.text), base + c.extra) << c.text;
  }
  EXPECT_EQ(tf::rfc3339_utc(base + 123ms, tf::Fraction::None), "2025-03-04T05:06:07+00:00");
}

TEST(Timefmt, ParseReadsOffsetsAndRefusesOtherTexts) {
  const tf::Instant utc = date::sys_days{date::year{2025} / 3 / 14} + 8h + 26min + 53s;
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14T09:26:53+01:00"), utc);
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14t03:56:53-04:30"), utc);
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14 08:26:53Z"), utc);
  EXPECT_EQ(tf::parse_rfc3339("2025-03-14T08:26:53.5z"), utc + 500ms);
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
  tf::Instant t = tf::now();
  EXPECT_EQ(tf::parse_rfc3339(tf::rfc3339_local(t, tf::Fraction::AsNeeded)), t);
}

}  // namespace
