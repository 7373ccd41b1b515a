#pragma once
// When a backup schedule runs: once, hourly, daily, on weekdays or monthly,
// with its label, its validation message and its JSON form.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

/// A local time of day: the time since midnight, below 24 hours.
using TimeOfDay = std::chrono::nanoseconds;

/// A schedule's repeat rule. Plain value; equal when the variant and every
/// field match (weekday lists element by element, in stored order).
struct Repeat {
  /// One slot at a wall-clock moment.
  struct Once {
    timefmt::LocalTime at;
    friend bool operator==(const Once&, const Once&) = default;
  };
  /// A slot every hour at `minute` (valid 0 to 59).
  struct Hourly {
    std::uint32_t minute = 0;
    friend bool operator==(const Hourly&, const Hourly&) = default;
  };
  /// A slot every day at `time`.
  struct Daily {
    TimeOfDay time{};
    friend bool operator==(const Daily&, const Daily&) = default;
  };
  /// A slot at `time` on each listed weekday, 0 Monday to 6 Sunday.
  struct Weekly {
    std::vector<std::uint32_t> days;
    TimeOfDay time{};
    friend bool operator==(const Weekly&, const Weekly&) = default;
  };
  /// A slot at `time` on `day` of every month (valid 1 to 31; shorter months
  /// take their last day).
  struct Monthly {
    std::uint32_t day = 1;
    TimeOfDay time{};
    friend bool operator==(const Monthly&, const Monthly&) = default;
  };

  std::variant<Once, Hourly, Daily, Weekly, Monthly> rule = Daily{std::chrono::hours{2}};

  /// The one-line text of the schedules list: "Once, Sat 1 Mar 2025 02:00",
  /// "Hourly at :05", "Daily at 02:00", "Mon, Wed, Fri at 07:30", "Weekends at
  /// 09:00", "Monthly on day 31 at 02:00". Never fails.
  std::string label() const;
  /// Why the rule cannot be used ("Minute must be 0–59", "Pick at least one
  /// weekday", "Invalid weekday", "Day must be 1–31"), or none. Reads no clock.
  std::optional<std::string> problem() const;

  /// {"kind": ..., the variant's keys in order}.
  json::Value to_json() const;
  /// "kind" anywhere and exact; every key of the variant required; numbers
  /// unsigned 32-bit; ranges are left to problem(); other keys ignored.
  static Result<Repeat> from_json(const json::Value& v);

  friend bool operator==(const Repeat&, const Repeat&) = default;
};

}  // namespace tavix_core::backup::schedule
