#pragma once
// Local time and time stamps as text, on Howard Hinnant's date/tz.
//
// The local zone is the one named by TZ when it names a zone of the system's
// tz database (a leading ':' is allowed), else the system's zone
// (/etc/localtime), else UTC. All functions are pure apart from reading the
// clock and the zone; any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavix_core::timefmt {

/// A point in time with nanosecond precision (UTC based, like system_clock).
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

/// The current time.
Instant now();

/// The name of the local zone in use, e.g. "Europe/Paris" or "Etc/UTC".
std::string local_zone_name();

/// The local time of `at` formatted with a strftime-style pattern ("%Y",
/// "%m", "%d", "%H", "%M", "%S" whole seconds, "%z", "%Ez" as +01:00, ...).
std::string local_format(std::string_view pattern, Instant at = now());

/// Local time as "%Y-%m-%d %H:%M:%S", e.g. "2025-03-04 05:06:07": the form of
/// history entries, benchmark records and log lines. Fractions are dropped.
std::string local_text(Instant at = now());

/// How many digits of the second's fraction an RFC 3339 text carries.
enum class Fraction {
  None,      ///< whole seconds; the fraction is cut, not rounded
  AsNeeded,  ///< none, 3, 6 or 9 digits: the fewest that hold it exactly
};

/// RFC 3339 in the local zone with its offset, e.g. "2025-03-14T09:26:53+01:00"
/// (never "Z").
std::string rfc3339_local(Instant at = now(), Fraction fraction = Fraction::None);

/// RFC 3339 in UTC with the offset written +00:00, e.g.
/// "2025-03-04T05:06:07.123456+00:00" with Fraction::AsNeeded.
std::string rfc3339_utc(Instant at = now(), Fraction fraction = Fraction::AsNeeded);

/// Reads RFC 3339 text: "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1 to 9
/// digits, then "Z" or an offset "+HH:MM"/"-HH:MM" ("T" may also be "t" or a
/// blank, "Z" also "z"). None when the text is anything else or names an
/// impossible date or time.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace tavix_core::timefmt
