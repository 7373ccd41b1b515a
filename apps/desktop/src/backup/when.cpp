/*
 * Words a local date-time by its distance from now in calendar days, not in elapsed hours: 23:50
 * seen at 00:10 the next day is already "yesterday".
 */
#include "backup/when.hpp"

#include <chrono>

#include <fmt/format.h>

namespace tavix::backup::schedules {

namespace ch = std::chrono;

std::string when(tavix_core::timefmt::LocalTime t, tavix_core::timefmt::LocalTime now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // floor rounds towards the past even before 1970, so since_midnight is never negative.
  const auto day_t = ch::floor<ch::days>(t);
  const auto day_now = ch::floor<ch::days>(now);
  const auto since_midnight = ch::duration_cast<ch::minutes>(t - day_t);
  const std::string time = fmt::format("{:02}:{:02}", since_midnight.count() / 60, since_midnight.count() % 60);
  const auto diff = (day_t - day_now).count();
  if (diff == -1) return "yesterday " + time;
  if (diff == 0) return "today " + time;
  if (diff == 1) return "tomorrow " + time;
  // Stops at 6 because day 7 would carry today's own weekday name; c_encoding() counts from Sunday
  // as 0, matching the order of kDays.
  if (diff >= 2 && diff <= 6) return fmt::format("{} {}", kDays[ch::weekday(day_t).c_encoding()], time);
  const ch::year_month_day date(day_t);
  const ch::year_month_day today(day_now);
  const std::string dm =
      fmt::format("{} {}", static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1]);
  if (date.year() == today.year()) return fmt::format("{} {}", dm, time);
  return fmt::format("{} {} {}", dm, static_cast<int>(date.year()), time);
}

}  // namespace tavix::backup::schedules
