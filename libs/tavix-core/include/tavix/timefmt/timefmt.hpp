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
/// blank, "Z" also "z"). None when the text is anything else, names an
/// impossible date or time, or lies outside the years 1678 to 2261 (what a
/// nanosecond Instant holds).
std::optional<Instant> parse_rfc3339(std::string_view text);

/// A wall-clock date and time without a zone, to the nanosecond.
using LocalTime = std::chrono::local_time<std::chrono::nanoseconds>;

/// An instant with the UTC offset in force there. Comparisons look at the
/// instant only; the offset matters when it is turned into wall-clock time.
struct ZonedTime {
  Instant at{};
  std::chrono::seconds offset{0};

  /// The wall-clock time: the instant plus the offset.
  LocalTime local() const { return LocalTime{at.time_since_epoch() + offset}; }

  friend bool operator==(const ZonedTime& a, const ZonedTime& b) { return a.at == b.at; }
  friend auto operator<=>(const ZonedTime& a, const ZonedTime& b) { return a.at <=> b.at; }
};

/// A stretch of time over which a zone keeps one UTC offset: [begin, end).
struct OffsetPeriod {
  Instant begin;
  Instant end;
  std::chrono::seconds offset{0};
};

/// What a wall-clock time is in a zone.
struct LocalLookup {
  enum class Kind {
    Unique,       ///< one instant: `first`
    Ambiguous,    ///< the clock was set back over it: `first`, then the later `second`
    Nonexistent,  ///< the clock was set forward over it: no instant
  };
  Kind kind = Kind::Unique;
  ZonedTime first;
  ZonedTime second;
};

/// A time zone of the tz database, or UTC. Cheap to copy; any thread.
class Zone {
 public:
  /// The local zone as described at the top of this file: one per process,
  /// loaded by the first call and looked up again only when TZ has changed
  /// (which then counts from the next call on).
  static Zone local();
  /// A zone of the tz database by name ("Europe/Berlin"); none when unknown.
  static std::optional<Zone> named(std::string_view name);
  /// UTC, offset zero at all times.
  static Zone utc() { return Zone(nullptr); }

  /// The zone's name; "UTC" for the zone without a database entry.
  std::string name() const;
  /// The instant with the offset this zone has there.
  ZonedTime at(Instant instant) const;
  /// The offset period that holds the instant.
  OffsetPeriod period(Instant instant) const;
  /// The instants at which this zone's clocks show `wall`.
  LocalLookup lookup(LocalTime wall) const;

  friend bool operator==(const Zone& a, const Zone& b) { return a.tz_ == b.tz_; }

 private:
  explicit Zone(const void* tz) : tz_(tz) {}
  const void* tz_;  // a date::time_zone; null for UTC
};

/// The current time in the zone.
inline ZonedTime now_in(const Zone& zone) { return zone.at(now()); }

/// Whether a zero offset is written as "+00:00" or as "Z".
enum class ZeroOffset { Numeric, Z };

/// RFC 3339 of the wall-clock time with the offset `t` carries, e.g.
/// "2025-03-14T09:26:53.500+01:00" with Fraction::AsNeeded.
std::string rfc3339(const ZonedTime& t, Fraction fraction, ZeroOffset zero = ZeroOffset::Numeric);

/// "YYYY-MM-DDTHH:MM:SS" and the fraction as `fraction` says; no offset.
std::string local_date_time_text(LocalTime wall, Fraction fraction = Fraction::AsNeeded);
/// Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction of 1 to 9 digits;
/// none for anything else, an impossible date or time, or a year outside
/// 1678 to 2261.
std::optional<LocalTime> parse_local_date_time(std::string_view text);

/// "HH:MM:SS" and the fraction as `fraction` says, for a time of day from
/// midnight (0 to below 24 hours).
std::string time_of_day_text(std::chrono::nanoseconds since_midnight, Fraction fraction = Fraction::AsNeeded);
/// Reads "HH:MM:SS" with an optional fraction of 1 to 9 digits; none for
/// anything else or an impossible time.
std::optional<std::chrono::nanoseconds> parse_time_of_day(std::string_view text);

}  // namespace tavix_core::timefmt
