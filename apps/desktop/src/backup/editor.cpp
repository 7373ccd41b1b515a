// The schedule editor of the backup view: opening it, reading its inputs into
// a schedule with the first problem in words, its preview and Save.

#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "backup/model/backup_view.hpp"
#include "backup/when.hpp"
#include "tavix/backup/schedule/due.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::backup {

namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
namespace ch = std::chrono;

namespace {

std::string trimmed(const std::string& s) { return std::string(tavix_core::chars::trim_space(s)); }

// False for empty text, so callers can convert what passes without an exception for missing
// digits. The unsigned char parameter matters because isdigit is undefined for negative char
// values.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Ten digits are enough for 4294967295, and the cap keeps stoull from overflowing; the 64-bit
  // result is then compared with the 32-bit limit. So 4294967296 has an acceptable length but is
  // refused below.
  if (!all_digits(s) || s.size() > 10) return std::nullopt;
  const unsigned long long v = std::stoull(std::string(s));
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// One or two digits up to `max`.
std::optional<unsigned> small(std::string_view s, unsigned max) {
  // No sign is accepted here, unlike in `parse_u32`, and the two-character cap also refuses padded
  // input such as "007".
  if (s.empty() || s.size() > 2 || !all_digits(s)) return std::nullopt;
  const unsigned v = static_cast<unsigned>(std::stoul(std::string(s)));
  return v <= max ? std::optional<unsigned>(v) : std::nullopt;
}

// "HH:MM", "HH.MM" or a bare hour up to 23.
std::optional<sch::TimeOfDay> parse_time(const std::string& text) {
  const std::string t = trimmed(text);
  // Each separator is tried in turn, and a failed split falls through to the next form. "9:5"
  // gives 09:05, "21.30" gives 21:30, and "24:00" fails because the hour stops at 23.
  for (char sep : {':', '.'}) {
    const auto at = t.find(sep);
    if (at == std::string::npos) continue;
    auto h = small(std::string_view(t).substr(0, at), 23);
    auto m = small(std::string_view(t).substr(at + 1), 59);
    if (h && m) return ch::hours(*h) + ch::minutes(*m);
  }
  // Reached when no separator gave a time: "7" becomes 07:00, while "730" is refused as an hour
  // above 23.
  if (auto h = parse_u32(t); h && *h <= 23) return ch::hours(*h);
  return std::nullopt;
}

// Splits at the first two hyphens, so a third one lands in the day part and fails the digit check.
// Month and day may have one digit: "2031-3-7" is accepted.
std::optional<ch::local_days> parse_date(const std::string& text) {
  const std::string t = trimmed(text);
  const auto a = t.find('-');
  const auto b = a == std::string::npos ? a : t.find('-', a + 1);
  if (b == std::string::npos) return std::nullopt;
  auto y = parse_u32(std::string_view(t).substr(0, a));
  auto m = small(std::string_view(t).substr(a + 1, b - a - 1), 12);
  auto d = small(std::string_view(t).substr(b + 1), 31);
  if (!y || !m || !d || *y > 9999) return std::nullopt;
  const ch::year_month_day ymd{ch::year(static_cast<int>(*y)), ch::month(*m), ch::day(*d)};
  // The limits above are per field; this catches days the month lacks, such as 2031-02-30.
  if (!ymd.ok()) return std::nullopt;
  return ch::local_days(ymd);
}

// Whole minutes only, any seconds are dropped: 9 h 5 min gives "09:05", which `parse_time` reads
// back.
std::string hhmm(sch::TimeOfDay t) {
  const auto m = ch::duration_cast<ch::minutes>(t).count();
  return fmt::format("{:02}:{:02}", m / 60, m % 60);
}

std::string ymd_text(ch::local_days d) {
  const ch::year_month_day ymd(d);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

}  // namespace

// Turns the Back Up form's connection, scope, folder and options into a new unsaved schedule and
// opens the editor on it. Without a known connection or a scope it sends the user back to the form
// with a message.
void BackupView::schedule_selection() {
  auto profile = config(backup.connection_id);
  auto sc = scope();
  if (!profile || !sc) {
    tab = BackupTab::BackUp;
    exec_->event("Pick a connection and what to back up, then press Schedule\u2026");
    redraw();
    return;
  }
  sch::Schedule s = sch::Schedule::make_default();
  // The label must be read before the scope is moved into the schedule below.
  s.name = fmt::format("{} \u00b7 {}", profile->name, sc->label());
  s.connection_id = profile->id;
  s.connection_name = profile->name;
  s.scope = std::move(*sc);
  s.folder = backup.folder;
  s.options = backup.options;
  open_editor(std::move(s), false);
}

// Fills the editor's text inputs from a schedule. Every input gets a default first and the
// schedule's rule then overwrites those it uses, so switching to another repeat kind in the editor
// still finds usable values.
void BackupView::open_editor(sch::Schedule schedule, bool existing) {
  const tf::LocalTime now = tf::now_in(tf::Zone::local()).local();
  const auto today = ch::floor<ch::days>(now);
  // The next full hour as a time of day: 14:20 gives 15. Subtracting the start of that later
  // moment's own day makes 23:40 wrap to 0 instead of 24.
  const auto next_hour = ch::floor<ch::hours>(now + ch::hours(1)) - ch::floor<ch::days>(now + ch::hours(1));
  Editor e;
  e.time_input = fmt::format("{:02}:00", next_hour.count());
  e.date_input = ymd_text(today + ch::days(1));
  e.minute_input = "0";
  e.day_input = "1";
  e.days = {0, 1, 2, 3, 4};
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, sch::Repeat::Once>) {
          const auto day = ch::floor<ch::days>(r.at);
          e.date_input = ymd_text(day);
          e.time_input = hhmm(r.at - day);
          e.kind = RepeatKind::Once;
        } else if constexpr (std::is_same_v<R, sch::Repeat::Hourly>) {
          e.minute_input = std::to_string(r.minute);
          e.kind = RepeatKind::Hourly;
        } else if constexpr (std::is_same_v<R, sch::Repeat::Daily>) {
          e.time_input = hhmm(r.time);
          e.kind = RepeatKind::Daily;
        } else if constexpr (std::is_same_v<R, sch::Repeat::Weekly>) {
          e.time_input = hhmm(r.time);
          e.days = {r.days.begin(), r.days.end()};
          e.kind = RepeatKind::Weekly;
        } else {
          e.time_input = hhmm(r.time);
          e.day_input = std::to_string(r.day);
          e.kind = RepeatKind::Monthly;
        }
      },
      schedule.repeat.rule);
  // The inputs are taken from `schedule` before it is moved into the editor; after the move its
  // fields can no longer be relied on.
  e.name_input = schedule.name;
  e.keep_input = schedule.keep_last ? std::to_string(*schedule.keep_last) : std::string();
  e.existing = existing;
  e.schedule = std::move(schedule);
  schedules.editor = std::move(e);
  tab = BackupTab::Schedules;
  reload_schedules();
  redraw();
}

// Returns either the finished schedule or the text of the first problem, checking the repeat, then
// the number to keep, then the name. It changes nothing in the view, so the preview and Save can
// share it and agree on what is valid.
std::variant<sch::Schedule, std::string> BackupView::editor_schedule() const {
  if (!schedules.editor) return std::string("No editor");
  const Editor& e = *schedules.editor;
  const std::string bad_time = "Time must be HH:MM (24-hour)";
  sch::Repeat repeat;
  switch (e.kind) {
    case RepeatKind::Once: {
      auto date = parse_date(e.date_input);
      if (!date) return std::string("Date must be YYYY-MM-DD");
      auto time = parse_time(e.time_input);
      if (!time) return bad_time;
      repeat.rule = sch::Repeat::Once{tf::LocalTime(*date) + *time};
      break;
    }
    case RepeatKind::Hourly: {
      // Only the number's form is checked here; a value such as 75 parses and is left to
      // `repeat.problem()` below.
      auto minute = parse_u32(trimmed(e.minute_input));
      if (!minute) return std::string("Minute must be 0\u201359");
      repeat.rule = sch::Repeat::Hourly{*minute};
      break;
    }
    case RepeatKind::Weekly: {
      auto time = parse_time(e.time_input);
      if (!time) return bad_time;
      repeat.rule = sch::Repeat::Weekly{{e.days.begin(), e.days.end()}, *time};
      break;
    }
    case RepeatKind::Monthly: {
      auto day = parse_u32(trimmed(e.day_input));
      if (!day) return std::string("Day must be 1\u201331");
      auto time = parse_time(e.time_input);
      if (!time) return bad_time;
      repeat.rule = sch::Repeat::Monthly{*day, *time};
      break;
    }
    case RepeatKind::Daily:
    default: {
      auto time = parse_time(e.time_input);
      if (!time) return bad_time;
      repeat.rule = sch::Repeat::Daily{*time};
    }
  }
  if (auto problem = repeat.problem()) return *problem;
  std::optional<std::uint32_t> keep;
  const std::string keep_text = trimmed(e.keep_input);
  // Empty text and "0" both leave `keep` unset, which means no limit.
  if (!keep_text.empty() && keep_text != "0") {
    keep = parse_u32(keep_text);
    if (!keep) return std::string("Keep must be a number (empty keeps all)");
  }
  const std::string name = trimmed(e.name_input);
  if (name.empty()) return std::string("Give the schedule a name");
  // Starting from the editor's copy carries over what has no text input here, such as the
  // connection, scope, folder and options.
  sch::Schedule out = e.schedule;
  out.name = name;
  out.repeat = repeat;
  out.keep_last = keep;
  const tf::ZonedTime now = tf::now_in(tf::Zone::local());
  // A new schedule is anchored at the moment it is built, while an edited one keeps the anchor it
  // had.
  if (!e.existing) out.anchor = now;
  // A one-time run with no occurrence after now is refused, also when editing an existing
  // schedule. Other kinds are not checked here, and the preview reports "Never runs" if they have
  // no next run.
  if (const auto* once = std::get_if<sch::Repeat::Once>(&repeat.rule); once && !sch::next_after(repeat, now)) {
    const auto day = ch::floor<ch::days>(once->at);
    return fmt::format("{} {} is in the past", ymd_text(day), hhmm(once->at - day));
  }
  return out;
}

// The flag is true when the text is a problem and false when it describes runs. The second run is
// searched from the first, so a one-time schedule has none and gets the shorter wording.
std::pair<std::string, bool> BackupView::editor_preview() const {
  auto built = editor_schedule();
  if (auto* problem = std::get_if<std::string>(&built)) return {*problem, true};
  const auto& s = std::get<sch::Schedule>(built);
  const tf::ZonedTime now = tf::now_in(tf::Zone::local());
  auto first = sch::next_after(s.repeat, now);
  if (!first) return {"Never runs", false};
  auto second = sch::next_after(s.repeat, *first);
  if (!second) return {fmt::format("Runs {}", schedules::when(first->local(), now.local())), false};
  return {fmt::format("Next {}, then {}", schedules::when(first->local(), now.local()),
                      schedules::when(second->local(), now.local())),
          false};
}

// Replaces what the open editor's schedule backs up and leaves the typed name, repeat and keep
// inputs alone. With no editor open it only redraws.
void BackupView::use_backup_selection() {
  auto profile = config(backup.connection_id);
  auto sc = scope();
  if (!profile || !sc) {
    exec_->event("Nothing is selected on the Back Up tab.");
    return;
  }
  if (schedules.editor) {
    auto& s = schedules.editor->schedule;
    s.connection_id = profile->id;
    s.connection_name = profile->name;
    s.scope = std::move(*sc);
    s.folder = backup.folder;
    s.options = backup.options;
  }
  redraw();
}

// The editor closes only after the store has accepted the schedule; on a problem or a failed save
// it stays open with the typed text intact.
void BackupView::save_editor() {
  auto built = editor_schedule();
  if (auto* problem = std::get_if<std::string>(&built)) {
    exec_->event(*problem);
    redraw();
    return;
  }
  const auto& s = std::get<sch::Schedule>(built);
  if (auto saved = sch::save(s); !saved) {
    exec_->event(saved.error().text());
    redraw();
    return;
  }
  // `s` refers to the local `built`, not to the editor, so its name is still valid for the message
  // after this reset.
  schedules.editor.reset();
  reload_schedules();
  const bool timer_on = schedules.timer && schedules.timer->active;
  exec_->event(fmt::format("Saved \u201c{}\u201d.{}", s.name, timer_on ? "" : " It runs while Tavix is open."));
  redraw();
}

// Drops the editor's copy with all typed changes; nothing is written to the store.
void BackupView::cancel_editor() {
  schedules.editor.reset();
  redraw();
}

}  // namespace tavix::backup
