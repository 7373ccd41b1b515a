/*
 * Gives a repeat rule its label, its validity check and its JSON form. The rule is a variant, and
 * each method branches on the type it holds. Reading JSON checks shapes and number sizes only, so
 * a rule with minute 75 loads; problem is the step that rejects it, and callers ask it before
 * using the rule for a run. to_json and from_json must agree on the kind names and keys.
 */
#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "tavix/backup/schedule/repeat.hpp"
#include "tavix/json/fields.hpp"

namespace tavix_core::backup::schedule {

namespace {

using namespace std::chrono;

// Index 0 is Monday, the same numbering the weekly rule stores.
constexpr std::array<std::string_view, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Passed as the upper limit when numbers are read, so the casts to 32 bits below lose nothing.
constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();

// "%H:%M" of a time since midnight.
std::string clock_text(nanoseconds since_midnight) {
  // Rounds down, so 02:30:59 shows as 02:30. The count is then split: 150 minutes give 150 / 60 =
  // 2 and 150 % 60 = 30.
  auto m = floor<minutes>(since_midnight).count();
  return ::fmt::format("{:02}:{:02}", m / 60, m % 60);
}

std::string once_text(timefmt::LocalTime at) {
  // The midnight before `at` serves twice: it gives the date, and the distance from it is the time
  // of day.
  auto day = floor<days>(at);
  year_month_day ymd{local_days{day.time_since_epoch()}};
  unsigned wd = weekday{local_days{day.time_since_epoch()}}.iso_encoding() - 1;
  return ::fmt::format("{} {} {} {} {}", kDayNames[wd], static_cast<unsigned>(ymd.day()),
                       kMonthNames[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                       clock_text(at - day));
}

// Takes a copy, so sorting leaves the rule's own list alone. Order and duplicates don't affect the
// label: 6, 5, 5 becomes 5, 6 and reads "Weekends".
std::string days_text(std::vector<std::uint32_t> days) {
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  if (days == std::vector<std::uint32_t>{5, 6}) return "Weekends";
  if (days == std::vector<std::uint32_t>{0, 1, 2, 3, 4}) return "Weekdays";
  if (days == std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}) return "Every day";
  std::string out;
  for (auto d : days) {
    // Labels may be asked for before problem has been checked, and a larger number would index
    // past kDayNames.
    if (d > 6) continue;
    if (!out.empty()) out += ", ";
    out += kDayNames[d];
  }
  return out;
}

Result<TimeOfDay> time_of(const json::Fields& f) {
  TAVIX_TRY_ASSIGN(text, f.required_string("time"));
  auto t = timefmt::parse_time_of_day(text);
  // The key is known to exist here because required_string succeeded, so the result of find can be
  // dereferenced.
  if (!t) return json::type_error(*f.find("time"), "time", "a time of day \"HH:MM:SS\"");
  return *t;
}

Result<std::uint32_t> u32_of(const json::Fields& f, std::string_view key) {
  TAVIX_TRY_ASSIGN(n, f.required_uint(key, kU32));
  return static_cast<std::uint32_t>(n);
}

}  // namespace

std::string Repeat::label() const {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Once>) return "Once, " + once_text(r.at);
        if constexpr (std::is_same_v<R, Hourly>) return ::fmt::format("Hourly at :{:02}", r.minute);
        if constexpr (std::is_same_v<R, Daily>) return "Daily at " + clock_text(r.time);
        if constexpr (std::is_same_v<R, Weekly>) return days_text(r.days) + " at " + clock_text(r.time);
        if constexpr (std::is_same_v<R, Monthly>)
          return ::fmt::format("Monthly on day {} at {}", r.day, clock_text(r.time));
      },
      rule);
}

// Returns the first thing wrong as a sentence for the user, or none when the rule can run. Once
// and Daily have nothing to check here.
std::optional<std::string> Repeat::problem() const {
  if (const auto* h = std::get_if<Hourly>(&rule); h && h->minute >= 60) return "Minute must be 0\u201359";
  if (const auto* w = std::get_if<Weekly>(&rule)) {
    // An empty list would match no day, so next_after would never find a slot.
    if (w->days.empty()) return "Pick at least one weekday";
    if (std::any_of(w->days.begin(), w->days.end(), [](auto d) { return d > 6; })) return "Invalid weekday";
  }
  // 29 to 31 are accepted for every month, since next_after falls back to the last day of shorter
  // ones.
  if (const auto* m = std::get_if<Monthly>(&rule); m && (m->day == 0 || m->day > 31)) return "Day must be 1\u201331";
  return std::nullopt;
}

// Writes the kind next to the rule's own fields in one flat object, for example kind "hourly" with
// minute 5.
json::Value Repeat::to_json() const {
  json::Object o;
  auto time = [](TimeOfDay t) { return timefmt::time_of_day_text(t); };
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Once>) o.add("kind", "once").add("at", timefmt::local_date_time_text(r.at));
        if constexpr (std::is_same_v<R, Hourly>) o.add("kind", "hourly").add("minute", r.minute);
        if constexpr (std::is_same_v<R, Daily>) o.add("kind", "daily").add("time", time(r.time));
        if constexpr (std::is_same_v<R, Weekly>) {
          json::Array days;
          // Days are written as stored, unsorted and with duplicates, unlike in the label.
          for (auto d : r.days) days.emplace_back(d);
          o.add("kind", "weekly").add("days", std::move(days)).add("time", time(r.time));
        }
        if constexpr (std::is_same_v<R, Monthly>) o.add("kind", "monthly").add("day", r.day).add("time", time(r.time));
      },
      rule);
  return o;
}

// Reads the kind first, then just the keys that kind needs. The first missing or wrongly typed key
// ends the reading with an error.
Result<Repeat> Repeat::from_json(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "internally tagged enum Repeat"));
  TAVIX_TRY_ASSIGN(kind, f.required_string("kind"));
  if (kind == "once") {
    TAVIX_TRY_ASSIGN(text, f.required_string("at"));
    auto at = timefmt::parse_local_date_time(text);
    if (!at) return json::type_error(*f.find("at"), "at", "a local date and time \"YYYY-MM-DDTHH:MM:SS\"");
    return Repeat{Once{*at}};
  }
  if (kind == "hourly") {
    TAVIX_TRY_ASSIGN(minute, u32_of(f, "minute"));
    return Repeat{Hourly{minute}};
  }
  if (kind == "daily") {
    TAVIX_TRY_ASSIGN(time, time_of(f));
    return Repeat{Daily{time}};
  }
  if (kind == "weekly") {
    TAVIX_TRY_ASSIGN(list, f.array("days"));
    // An absent key is an error, whereas a present but empty list is accepted here and left to
    // problem.
    if (!f.find("days")) return f.missing("days");
    std::vector<std::uint32_t> days;
    for (const auto& d : *list) {
      // Accepts any 32-bit number; weekdays above 6 are reported by problem, not here.
      TAVIX_TRY_ASSIGN(n, json::uint_of(d, "days", kU32));
      days.push_back(static_cast<std::uint32_t>(n));
    }
    TAVIX_TRY_ASSIGN(time, time_of(f));
    return Repeat{Weekly{std::move(days), time}};
  }
  if (kind == "monthly") {
    TAVIX_TRY_ASSIGN(day, u32_of(f, "day"));
    TAVIX_TRY_ASSIGN(time, time_of(f));
    return Repeat{Monthly{day, time}};
  }
  // An unknown kind is an error instead of falling back to some default rule.
  return json::type_error(*f.find("kind"), "kind", "one of `once`, `hourly`, `daily`, `weekly`, `monthly`");
}

}  // namespace tavix_core::backup::schedule
