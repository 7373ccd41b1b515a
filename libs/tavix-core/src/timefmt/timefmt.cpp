#include "tavix/timefmt/timefmt.hpp"

#include <cstdlib>
#include <exception>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

namespace tavix_core::timefmt {

namespace {

using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Null when no tz database can be read: local time is then UTC.
const date::time_zone* local_zone() {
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

struct Local {
  date::local_seconds time;
  seconds offset;
};

Local to_local(date::sys_seconds t) {
  if (const date::time_zone* z = local_zone()) {
    auto info = z->get_info(t);
    return {date::local_seconds{t.time_since_epoch() + info.offset}, info.offset};
  }
  return {date::local_seconds{t.time_since_epoch()}, seconds{0}};
}

std::string fraction_text(Instant at, Fraction fraction) {
  if (fraction == Fraction::None) return {};
  auto ns = (at - floor<seconds>(at)).count();
  if (ns == 0) return {};
  if (ns % 1000000 == 0) return ::fmt::format(".{:03}", ns / 1000000);
  if (ns % 1000 == 0) return ::fmt::format(".{:06}", ns / 1000);
  return ::fmt::format(".{:09}", ns);
}

std::string offset_text(seconds offset) {
  auto total = offset.count();
  char sign = total < 0 ? '-' : '+';
  if (total < 0) total = -total;
  return ::fmt::format("{}{:02}:{:02}", sign, total / 3600, total / 60 % 60);
}

std::string rfc3339(Instant at, Fraction fraction, bool local) {
  auto secs = floor<seconds>(at);
  Local l = local ? to_local(secs) : Local{date::local_seconds{secs.time_since_epoch()}, seconds{0}};
  return date::format("%Y-%m-%dT%H:%M:%S", l.time) + fraction_text(at, fraction) + offset_text(l.offset);
}

// Reads exactly n ASCII digits at s[i].
bool digits(std::string_view s, std::size_t& i, int n, int& out) {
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

}  // namespace

Instant now() { return std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now()); }

std::string local_zone_name() {
  const date::time_zone* z = local_zone();
  return z ? std::string(z->name()) : "UTC";
}

std::string local_format(std::string_view pattern, Instant at) {
  auto secs = floor<seconds>(at);
  std::string fmt(pattern);
  if (const date::time_zone* z = local_zone()) return date::format(fmt, date::make_zoned(z, secs));
  return date::format(fmt, secs);
}

std::string local_text(Instant at) { return date::format("%Y-%m-%d %H:%M:%S", to_local(floor<seconds>(at)).time); }

std::string rfc3339_local(Instant at, Fraction fraction) { return rfc3339(at, fraction, true); }

std::string rfc3339_utc(Instant at, Fraction fraction) { return rfc3339(at, fraction, false); }

std::optional<Instant> parse_rfc3339(std::string_view s) {
  std::size_t i = 0;
  int y, mo, d, h, mi, se;
  if (!digits(s, i, 4, y) || !expect(s, i, '-') || !digits(s, i, 2, mo) || !expect(s, i, '-') || !digits(s, i, 2, d))
    return std::nullopt;
  if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return std::nullopt;
  ++i;
  if (!digits(s, i, 2, h) || !expect(s, i, ':') || !digits(s, i, 2, mi) || !expect(s, i, ':') || !digits(s, i, 2, se))
    return std::nullopt;
  std::int64_t frac_ns = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (n == 9) return std::nullopt;
      frac_ns = frac_ns * 10 + (s[i] - '0');
      ++n;
      ++i;
    }
    if (n == 0) return std::nullopt;
    for (; n < 9; ++n) frac_ns *= 10;
  }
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
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  Instant t =
      date::sys_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi} + seconds{se} + nanoseconds{frac_ns};
  return t - seconds{offset_s};
}

}  // namespace tavix_core::timefmt
