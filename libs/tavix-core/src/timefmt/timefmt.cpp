/*
 * Converts between instants, wall-clock times and text, using a time zone database for offsets.
 * Parsing moves one index through small readers that each check their piece, and the public
 * parsers then insist that the whole input was used. Formatting finds the offset, shifts the
 * instant to wall time and prints that. Zones are looked up and fully loaded under one mutex,
 * which lets later offset queries run without it. A null zone pointer stands for UTC throughout.
 */
#include "tavix/timefmt/timefmt.hpp"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

namespace tavix_core::timefmt {

namespace {

using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The library loads its database and each zone's transitions lazily, which
// is not safe to race: every lookup goes through this mutex, and a zone is
// loaded whole (one get_info) before any thread uses it.
std::mutex& zones_mutex() {
  // Created on first use, which the language makes safe between threads.
  static std::mutex m;
  return m;
}

// The result of get_info is dropped; the call is made for the loading it triggers. Callers hold
// zones_mutex, and null passes through.
const date::time_zone* loaded(const date::time_zone* zone) {
  if (zone) (void)zone->get_info(std::chrono::time_point_cast<seconds>(std::chrono::system_clock::now()));
  return zone;
}

// Null when no tz database can be read: local time is then UTC.
const date::time_zone* find_local_zone() {
  // An empty TZ counts as unset here. A leading colon is dropped, so ":Europe/Berlin" looks up
  // "Europe/Berlin".
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    try {
      return date::locate_zone(name);
    } catch (const std::exception&) {
      // Not a zone name (a POSIX rule or a path): use the system's zone.
    }
  }
  try {
    return date::current_zone();
  } catch (const std::exception&) {
  }
  try {
    return date::locate_zone("Etc/UTC");
  } catch (const std::exception&) {
  }
  return nullptr;
}

// The local zone, one per process: looked up again only when TZ changes.
const date::time_zone* local_zone() {
  // Both statics are read and written only under the mutex. A null zone is remembered as well, so
  // a failed lookup is not repeated until TZ changes.
  static std::optional<std::string> seen_tz;
  static const date::time_zone* zone = nullptr;
  const char* tz = std::getenv("TZ");
  // "\0" stands for an unset TZ, which no set value can equal.
  std::string key = tz ? std::string(tz) : std::string(1, '\0');
  std::lock_guard lock(zones_mutex());
  if (!seen_tz || *seen_tz != key) {
    zone = loaded(find_local_zone());
    seen_tz = std::move(key);
  }
  return zone;
}

// The fraction of `sub` (below one second) as ".ddd", ".dddddd" or ".ddddddddd".
std::string fraction_text(nanoseconds sub, Fraction fraction) {
  if (fraction == Fraction::None) return {};
  auto ns = sub.count();
  if (ns == 0) return {};
  // The shortest form that loses nothing wins: 500000000 ns gives ".500", 250000 ns gives
  // ".000250" and 1500 ns gives ".000001500".
  if (ns % 1000000 == 0) return ::fmt::format(".{:03}", ns / 1000000);
  if (ns % 1000 == 0) return ::fmt::format(".{:06}", ns / 1000);
  return ::fmt::format(".{:09}", ns);
}

std::string offset_text(seconds offset) {
  auto total = offset.count();
  // The sign is taken before the division, because -1800 s has zero hours and would otherwise lose
  // it: the result is "-00:30". Seconds within the offset are dropped.
  char sign = total < 0 ? '-' : '+';
  if (total < 0) total = -total;
  return ::fmt::format("{}{:02}:{:02}", sign, total / 3600, total / 60 % 60);
}

// Reads exactly n ASCII digits at s[i].
bool digits(std::string_view s, std::size_t& i, int n, int& out) {
  // On failure i may already have moved and out may be partial, so callers give up at once.
  if (i + static_cast<std::size_t>(n) > s.size()) return false;
  out = 0;
  for (int k = 0; k < n; ++k, ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool expect(std::string_view s, std::size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

// The years whose every instant fits a nanosecond count from 1970.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

// "HH:MM:SS" and an optional fraction of 1 to 9 digits, from s[i].
std::optional<nanoseconds> read_time(std::string_view s, std::size_t& i) {
  int h, mi, se;
  if (!digits(s, i, 2, h) || !expect(s, i, ':') || !digits(s, i, 2, mi) || !expect(s, i, ':') || !digits(s, i, 2, se))
    return std::nullopt;
  // Neither hour 24 nor a leap second written as 60 is accepted.
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  std::int64_t frac_ns = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // A tenth digit is refused, not rounded away; this also keeps frac_ns below one second.
      if (n == 9) return std::nullopt;
      frac_ns = frac_ns * 10 + (s[i] - '0');
      ++n;
      ++i;
    }
    if (n == 0) return std::nullopt;
    // Scales to nanoseconds: ".25" leaves 25 with n at 2, and seven more factors of ten make
    // 250000000.
    for (; n < 9; ++n) frac_ns *= 10;
  }
  return std::chrono::hours{h} + std::chrono::minutes{mi} + seconds{se} + nanoseconds{frac_ns};
}

// "YYYY-MM-DD", "T" (or "t" or a blank), then a time as read_time reads it.
std::optional<LocalTime> read_date_time(std::string_view s, std::size_t& i) {
  int y, mo, d;
  if (!digits(s, i, 4, y) || !expect(s, i, '-') || !digits(s, i, 2, mo) || !expect(s, i, '-') || !digits(s, i, 2, d))
    return std::nullopt;
  if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return std::nullopt;
  ++i;
  auto time = read_time(s, i);
  if (!time) return std::nullopt;
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
  // The year is checked before the conversion below, where a year outside the range could overflow
  // the nanosecond count. ok() refuses dates such as 2023-02-29.
  if (!ymd.ok() || y < kFirstYear || y > kLastYear) return std::nullopt;
  return LocalTime{date::sys_days{ymd}.time_since_epoch() + *time};
}

const date::time_zone* zone_of(const void* tz) { return static_cast<const date::time_zone*>(tz); }

// A zone's first or last period can reach far beyond what nanoseconds can count. Comparing in
// seconds, one second inside each limit, avoids overflow in the conversion.
Instant clamp_instant(date::sys_seconds t) {
  constexpr auto kMin = std::chrono::duration_cast<seconds>(Instant::min().time_since_epoch()) + seconds{1};
  constexpr auto kMax = std::chrono::duration_cast<seconds>(Instant::max().time_since_epoch()) - seconds{1};
  auto since = t.time_since_epoch();
  if (since <= kMin) return Instant::min();
  if (since >= kMax) return Instant::max();
  return Instant{since};
}

}  // namespace

Instant now() { return std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now()); }

std::string local_zone_name() {
  const date::time_zone* z = local_zone();
  return z ? std::string(z->name()) : "UTC";
}

// Fractions are cut before formatting, so "%S" prints whole seconds.
std::string local_format(std::string_view pattern, Instant at) {
  auto secs = floor<seconds>(at);
  std::string fmt(pattern);
  if (const date::time_zone* z = local_zone()) return date::format(fmt, date::make_zoned(z, secs));
  return date::format(fmt, secs);
}

std::string local_text(Instant at) {
  // The offset period of this thread's last call: history stamps every
  // statement, and get_info searches the zone's transitions.
  struct Period {
    bool known = false;
    const date::time_zone* zone = nullptr;
    date::sys_seconds begin;
    date::sys_seconds end;
    seconds offset{0};
  };
  thread_local Period period;
  const date::time_zone* zone = local_zone();
  const date::sys_seconds secs = floor<seconds>(at);
  // The period is half-open: an instant equal to end belongs to the next one. Comparing the zone
  // too drops the kept offset when TZ changes.
  if (!period.known || period.zone != zone || secs < period.begin || secs >= period.end) {
    period.known = true;
    period.zone = zone;
    if (zone) {
      const date::sys_info info = zone->get_info(secs);
      period.begin = info.begin;
      period.end = info.end;
      period.offset = info.offset;
    } else {
      // Without a zone, one endless period at offset zero serves later calls.
      period.begin = date::sys_seconds::min();
      period.end = date::sys_seconds::max();
      period.offset = seconds{0};
    }
  }
  // "%Y-%m-%d %H:%M:%S" without a stream: an Instant's years have four digits.
  const auto wall = secs.time_since_epoch() + period.offset;
  // Floor, not truncation, keeps the time of day non-negative before 1970: a wall time of -1 s
  // falls on day -1 with s at 86399, which prints as 23:59:59.
  const auto day = floor<date::days>(wall);
  const date::year_month_day ymd{date::sys_days{day}};
  const auto s = (wall - day).count();
  // Fills n digits from the right, with leading zeros; v must not be negative.
  const auto put = [](char* to, long long v, int n) {
    for (int k = n - 1; k >= 0; --k, v /= 10) to[k] = static_cast<char>('0' + v % 10);
  };
  // The separators stay in place, as the writes below touch only the digit positions.
  std::string out = "0000-00-00 00:00:00";
  put(out.data(), static_cast<int>(ymd.year()), 4);
  put(out.data() + 5, static_cast<unsigned>(ymd.month()), 2);
  put(out.data() + 8, static_cast<unsigned>(ymd.day()), 2);
  put(out.data() + 11, s / 3600, 2);
  put(out.data() + 14, s / 60 % 60, 2);
  put(out.data() + 17, s % 60, 2);
  return out;
}

std::string rfc3339_local(Instant at, Fraction fraction) { return rfc3339(Zone::local().at(at), fraction); }

std::string rfc3339_utc(Instant at, Fraction fraction) { return rfc3339(ZonedTime{at, seconds{0}}, fraction); }

std::optional<Instant> parse_rfc3339(std::string_view s) {
  std::size_t i = 0;
  auto wall = read_date_time(s, i);
  if (!wall) return std::nullopt;
  int offset_s = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int sign = s[i] == '-' ? -1 : 1;
    ++i;
    int oh, om;
    if (!digits(s, i, 2, oh) || !expect(s, i, ':') || !digits(s, i, 2, om) || oh > 23 || om > 59) return std::nullopt;
    offset_s = sign * (oh * 3600 + om * 60);
  } else {
    // Text without an offset names no single instant, so it is refused.
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // Local time minus offset is UTC: 12:00 at +02:00 becomes 10:00. The year limits leave enough
  // room for an offset of up to 23:59 either way.
  return Instant{wall->time_since_epoch()} - seconds{offset_s};
}

std::optional<LocalTime> parse_local_date_time(std::string_view s) {
  std::size_t i = 0;
  auto wall = read_date_time(s, i);
  if (!wall || i != s.size()) return std::nullopt;
  return wall;
}

std::optional<nanoseconds> parse_time_of_day(std::string_view s) {
  std::size_t i = 0;
  auto t = read_time(s, i);
  if (!t || i != s.size()) return std::nullopt;
  return t;
}

std::string local_date_time_text(LocalTime wall, Fraction fraction) {
  // Rounding down keeps the remainder for fraction_text between zero and one second, even before
  // 1970.
  auto secs = floor<seconds>(wall);
  return date::format("%Y-%m-%dT%H:%M:%S", date::local_seconds{secs.time_since_epoch()}) +
         fraction_text(wall - secs, fraction);
}

std::string time_of_day_text(nanoseconds since_midnight, Fraction fraction) {
  auto secs = floor<seconds>(since_midnight);
  auto s = secs.count();
  // Hours do not wrap at a day: 25 hours print as "25:00:00".
  return ::fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60) +
         fraction_text(since_midnight - secs, fraction);
}

std::string rfc3339(const ZonedTime& t, Fraction fraction, ZeroOffset zero) {
  LocalTime wall = t.local();
  std::string out = local_date_time_text(wall, fraction);
  if (zero == ZeroOffset::Z && t.offset == seconds{0}) return out + "Z";
  return out + offset_text(t.offset);
}

Zone Zone::local() { return Zone(local_zone()); }

// The lock covers both the lookup and the loading; an unknown name gives an empty result, not an
// exception.
std::optional<Zone> Zone::named(std::string_view name) {
  std::lock_guard lock(zones_mutex());
  try {
    return Zone(loaded(date::locate_zone(name)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string Zone::name() const { return tz_ ? std::string(zone_of(tz_)->name()) : "UTC"; }

ZonedTime Zone::at(Instant instant) const {
  if (!tz_) return {instant, seconds{0}};
  // Zones from local() and named() are already loaded, so this query takes no lock.
  return {instant, zone_of(tz_)->get_info(floor<seconds>(instant)).offset};
}

OffsetPeriod Zone::period(Instant instant) const {
  if (!tz_) return {Instant::min(), Instant::max(), seconds{0}};
  auto info = zone_of(tz_)->get_info(floor<seconds>(instant));
  return {clamp_instant(info.begin), clamp_instant(info.end), info.offset};
}

LocalLookup Zone::lookup(LocalTime wall) const {
  // Reads the wall time as if it were UTC; subtracting a zone's offset then gives the real
  // instant.
  Instant plain{wall.time_since_epoch()};
  if (!tz_) return {LocalLookup::Kind::Unique, {plain, seconds{0}}, {}};
  auto info = zone_of(tz_)->get_info(date::local_seconds{floor<seconds>(wall).time_since_epoch()});
  auto instant = [&](const date::sys_info& i) { return ZonedTime{plain - i.offset, i.offset}; };
  switch (info.result) {
    case date::local_info::unique:
      return {LocalLookup::Kind::Unique, instant(info.first), {}};
    case date::local_info::ambiguous:
      // When clocks go back from +02:00 to +01:00, a wall time of 02:30 occurs twice: first is
      // 00:30 UTC, before the change, and second is 01:30 UTC.
      return {LocalLookup::Kind::Ambiguous, instant(info.first), instant(info.second)};
    default:
      // The wall time falls in the gap left when clocks jump forward, so neither instant is filled
      // in.
      return {LocalLookup::Kind::Nonexistent, {}, {}};
  }
}

}  // namespace tavix_core::timefmt
