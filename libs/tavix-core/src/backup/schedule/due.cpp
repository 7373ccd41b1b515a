/*
 * Works out when a repeat rule fires in a time zone, including around clock changes. next_after
 * finds the first slot strictly after a reference, and due_slot_in steps through such slots from
 * the anchor to find the latest one that has passed and is still inside the window. missed and
 * next_run build their answers on these two. Slots are compared as instants, because wall-clock
 * times can repeat or be skipped.
 */
#include "tavix/backup/schedule/due.hpp"

#include <algorithm>

namespace tavix_core::backup::schedule {

namespace {

using namespace std::chrono;
using timefmt::Instant;
using timefmt::LocalLookup;
using timefmt::LocalTime;
using timefmt::ZonedTime;

using Slot = std::optional<ZonedTime>;

// The earlier instant of a wall-clock time, or none when it was skipped.
Slot earliest(const LocalLookup& l) {
  switch (l.kind) {
    case LocalLookup::Kind::Unique:
      return l.first;
    case LocalLookup::Kind::Ambiguous:
      return l.second.at < l.first.at ? l.second : l.first;
    default:
      return std::nullopt;
  }
}

// resolve(), or none when it is not strictly after `ref`.
Slot resolved_after(LocalTime wall, const ZonedTime& ref, const timefmt::Zone& zone) {
  // Strictly after, so a caller can pass the last slot back in as the reference and move forward
  // instead of getting it again.
  Slot s = resolve(wall, zone);
  if (s && s->at > ref.at) return s;
  return std::nullopt;
}

local_days day_of(LocalTime t) { return local_days{floor<days>(t).time_since_epoch()}; }

// ISO numbers Monday to Sunday 1 to 7; rules store 0 to 6.
unsigned weekday_number(local_days d) { return weekday{d}.iso_encoding() - 1; }

// Unlike the other rules this doesn't go through resolve: an hour the clock skips has no slot, and
// an hour shown twice has two.
Slot hourly_after(std::uint32_t minute, const ZonedTime& ref, const timefmt::Zone& zone) {
  if (minute > 59) return std::nullopt;
  // Starts before the reference because the clock may go back after it. With minute 30 and a
  // reference at the first 02:50, the next slot is the second 02:30, an earlier wall-clock time.
  LocalTime start = floor<hours>(ref.local()) - hours{2};
  for (int i = 0; i < 30; ++i) {
    LocalLookup l = zone.lookup(start + hours{i} + minutes{minute});
    if (l.kind == LocalLookup::Kind::Nonexistent) continue;
    ZonedTime a = l.first, b = l.second;
    // Puts the two readings of a repeated time in order, so the earlier one is offered first.
    if (l.kind == LocalLookup::Kind::Ambiguous && b.at < a.at) std::swap(a, b);
    if (a.at > ref.at) return a;
    if (l.kind == LocalLookup::Kind::Ambiguous && b.at > ref.at) return b;
  }
  return std::nullopt;
}

// Hourly slots from `s` onward are s + 1 h, s + 2 h, ... while every
// candidate next_after looks at (3 hours back, 1 ahead) is a wall-clock time
// of s's offset period that no neighbouring period also shows. Returns the
// instant before which that holds, or none when it does not hold at s.
// Neighbours of at least two days with offsets at most 26 hours apart keep
// periods further off out of reach.
std::optional<Instant> plain_hours_until(const ZonedTime& s, const timefmt::Zone& zone) {
  constexpr auto kMinLength = hours{48};
  const timefmt::OffsetPeriod p = zone.period(s.at);
  // The largest offset change towards either neighbour. Wall-clock times within this distance of a
  // boundary may also be shown by the neighbouring period.
  seconds delta{0};
  if (p.begin != Instant::min()) {
    auto prev = zone.period(p.begin - nanoseconds{1});
    if (prev.begin != Instant::min() && p.begin - prev.begin < kMinLength) return std::nullopt;
    delta = abs(p.offset - prev.offset);
  }
  std::optional<timefmt::OffsetPeriod> next;
  if (p.end != Instant::max()) {
    next = zone.period(p.end);
    if (next->end != Instant::max() && next->end - next->begin < kMinLength) return std::nullopt;
    delta = std::max(delta, abs(next->offset - p.offset));
  }
  // For a one-hour change at 01:00 UTC, the shortcut is usable from 05:00 UTC: one hour of
  // possible overlap plus the three hours looked back.
  if (p.begin != Instant::min() && s.at - hours{3} < p.begin + delta) return std::nullopt;
  // Mirrors the start: a one-hour change at 01:00 UTC ends the shortcut at 23:00 UTC. With no
  // later period there is no end.
  return next ? p.end - delta - hours{1} : Instant::max();
}

}  // namespace

Slot resolve(LocalTime wall, const timefmt::Zone& zone) {
  if (Slot s = earliest(zone.lookup(wall))) return s;
  // Moves a skipped time forward a minute at a time, for up to a day. If 02:00 jumps to 03:00, a
  // wall time of 02:30 becomes 03:00 at k = 30.
  for (int k = 1; k <= 1440; ++k)
    if (Slot s = earliest(zone.lookup(wall + minutes{k}))) return s;
  return std::nullopt;
}

unsigned last_day(std::int32_t year, unsigned month) {
  // Outside the range a chrono year can hold, or for a month that doesn't exist, the answer is 28,
  // a day that each month has.
  if (year < -32767 || year > 32767 || month < 1 || month > 12) return 28;
  year_month_day_last last{std::chrono::year{year} / std::chrono::month{month} / std::chrono::last};
  if (!last.ok()) return 28;
  return static_cast<unsigned>(last.day());
}

Slot next_after(const Repeat& rule, const ZonedTime& ref, const timefmt::Zone& zone) {
  const LocalTime wall = ref.local();
  const local_days d = day_of(wall);
  if (const auto* once = std::get_if<Repeat::Once>(&rule.rule)) return resolved_after(once->at, ref, zone);
  if (const auto* h = std::get_if<Repeat::Hourly>(&rule.rule)) return hourly_after(h->minute, ref, zone);
  if (const auto* daily = std::get_if<Repeat::Daily>(&rule.rule)) {
    // k = 0 is the reference's own local day, whose time may still lie ahead.
    for (int k = 0; k < 4; ++k)
      if (Slot s = resolved_after(d + days{k} + daily->time, ref, zone)) return s;
    return std::nullopt;
  }
  if (const auto* w = std::get_if<Repeat::Weekly>(&rule.rule)) {
    // Covers more than a week: if the only chosen weekday is today and its time has passed, k = 7
    // reaches it again.
    for (int k = 0; k < 9; ++k) {
      local_days day = d + days{k};
      if (std::find(w->days.begin(), w->days.end(), weekday_number(day)) == w->days.end()) continue;
      if (Slot s = resolved_after(day + w->time, ref, zone)) return s;
    }
    return std::nullopt;
  }
  const auto& m = std::get<Repeat::Monthly>(rule.rule);
  if (m.day < 1 || m.day > 31) return std::nullopt;
  // Stepping a year_month carries into the next year and avoids dates such as 31 February.
  const year_month start = year_month_day{d}.year() / year_month_day{d}.month();
  for (int k = 0; k < 3; ++k) {
    year_month ym = start + months{k};
    // Day 31 runs on the last day of a shorter month, so April gives 30.
    unsigned day = std::min(m.day, last_day(static_cast<int>(ym.year()), static_cast<unsigned>(ym.month())));
    local_days date{ym / std::chrono::day{day}};
    if (Slot s = resolved_after(date + m.time, ref, zone)) return s;
  }
  return std::nullopt;
}

// Returns the latest slot after the anchor and not after now, or none when it is older than the
// window. Slots before the latest are passed over, so several missed ones give one run.
Slot due_slot_in(const Repeat& rule, const ZonedTime& anchor, const ZonedTime& now, nanoseconds window,
                 const timefmt::Zone& zone) {
  Slot first = next_after(rule, anchor, zone);
  if (!first || first->at > now.at) return std::nullopt;
  ZonedTime from = anchor;
  // An old anchor is replaced by a start at most kLookBack before now, which bounds the walk.
  if (Instant back = now.at - kLookBack; back > anchor.at) from = zone.at(back);
  Slot slot = next_after(rule, from, zone);
  if (!slot) return std::nullopt;

  const bool hourly = std::holds_alternative<Repeat::Hourly>(rule.rule);
  Slot remembered;
  std::uint32_t count = 0;
  while (slot->at <= now.at) {
    remembered = slot;
    if (++count == kSlotCap) break;
    if (hourly) {
      // Skips the plain hours arithmetically; the result is what the steps give.
      if (auto until = plain_hours_until(*slot, zone); until && *until > slot->at) {
        // Takes the smallest of three limits: whole hours up to now, steps that begin before
        // `until`, and room under the cap. The second rounds up because a step may end past
        // `until`: with 2 h 30 min left, steps begin at 0, 1 and 2 h, so 3 are allowed.
        auto steps = std::min<std::int64_t>({(now.at - slot->at) / hours{1}, ceil<hours>(*until - slot->at).count(),
                                             static_cast<std::int64_t>(kSlotCap - count)});
        if (steps > 0) {
          slot->at += hours{steps};
          remembered = slot;
          count += static_cast<std::uint32_t>(steps);
          if (count == kSlotCap) break;
        }
      }
    }
    Slot next = next_after(rule, *slot, zone);
    if (!next) break;
    slot = next;
  }
  if (!remembered || now.at - remembered->at > window) return std::nullopt;
  return remembered;
}

// Reports the first slot since the anchor, not the latest, and only when no slot can still be
// caught up.
Slot missed(const Schedule& s, const ZonedTime& now, const timefmt::Zone& zone) {
  Slot first = next_after(s.repeat, s.anchor, zone);
  if (!first || first->at > now.at || !s.enabled) return std::nullopt;
  if (!s.repeat.problem() && due_slot_in(s.repeat, s.anchor, now, window_of(s), zone)) return std::nullopt;
  return first;
}

Slot next_run(const Schedule& s, const ZonedTime& now, const timefmt::Zone& zone) {
  if (!s.enabled || s.repeat.problem()) return std::nullopt;
  // A slot that is still due wins, so the result may lie in the past.
  if (Slot due = due_slot_in(s.repeat, s.anchor, now, window_of(s), zone)) return due;
  // Counts from the later of anchor and now, so an anchor in the future holds back the first run.
  return next_after(s.repeat, s.anchor.at > now.at ? s.anchor : now, zone);
}

}  // namespace tavix_core::backup::schedule
