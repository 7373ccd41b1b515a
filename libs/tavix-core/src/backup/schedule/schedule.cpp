/*
 * Turns schedules into JSON text and back. Each stored record is read over the values of
 * make_default, so a missing key usually keeps its default, while a value that can't be read fails
 * that record. salvage_schedules collects failed records and keeps the good ones; parse_schedules
 * uses it but turns the first dropped record into an error. Writing is all or nothing: one
 * schedule that can't be written fails the whole text.
 */
#include "tavix/backup/schedule/schedule.hpp"

#include <limits>

#include <fmt/format.h>

#include "tavix/backup/folders.hpp"
#include "tavix/config/uuid.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/write.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::schedule {

namespace {

using timefmt::ZonedTime;

constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();

// Both the anchor and the run times are stored with this form, which stamp_of reads back.
json::Value stamp(const ZonedTime& t) {
  return timefmt::rfc3339(t, timefmt::Fraction::AsNeeded, timefmt::ZeroOffset::Z);
}

// An RFC 3339 text under `key`, turned into the zone; `fallback` when missing.
Result<ZonedTime> stamp_of(const json::Fields& f, std::string_view key, const ZonedTime* fallback,
                           const timefmt::Zone& zone) {
  const json::Value* v = f.find(key);
  if (!v) {
    // A null fallback makes the key required, as it is for the time of a last run.
    if (fallback) return *fallback;
    return f.missing(key);
  }
  TAVIX_TRY_ASSIGN(text, json::string_of(*v, key));
  auto at = timefmt::parse_rfc3339(text);
  if (!at) return json::type_error(*v, key, "an RFC 3339 date and time");
  // Keeps the instant but takes the offset from the zone, so the offset written in the text isn't
  // carried over.
  return zone.at(*at);
}

json::Value last_json(const LastRun& l) {
  json::Object o;
  o.add("at", stamp(l.at))
      .add("status", job::to_json(l.status))
      .add("message", l.message)
      .add("record_id", l.record_id)
      .add("path", l.path)
      .add("bytes", l.bytes)
      .add("by", l.by);
  return o;
}

// The time, the status and `by` are required; the other fields may be absent. An error here also
// fails the schedule that holds this last run.
Result<LastRun> last_of(const json::Value& v, const timefmt::Zone& zone) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "struct LastRun"));
  LastRun l;
  TAVIX_TRY_ASSIGN(at, stamp_of(f, "at", nullptr, zone));
  l.at = at;
  const json::Value* status = f.find("status");
  // The status has its own reader that takes a JSON value, so the missing key is checked by hand
  // first.
  if (!status) return f.missing("status");
  TAVIX_TRY_ASSIGN(st, job::run_status_from_json(*status));
  l.status = st;
  TAVIX_TRY_ASSIGN(message, f.optional_string("message"));
  l.message = std::move(message);
  TAVIX_TRY_ASSIGN(record_id, f.optional_string("record_id"));
  l.record_id = std::move(record_id);
  TAVIX_TRY_ASSIGN(path, f.optional_string("path"));
  l.path = std::move(path);
  TAVIX_TRY_ASSIGN(bytes, f.optional_uint("bytes"));
  l.bytes = bytes;
  TAVIX_TRY_ASSIGN(by, f.required_string("by"));
  l.by = std::move(by);
  return l;
}

Result<json::Value> schedule_json(const Schedule& s) {
  const std::string& folder = s.folder.native();
  // A path may hold any bytes, but JSON text has to be Unicode. Refusing here avoids storing a
  // changed path that would point to another folder; only the error message uses the lossy form.
  if (!chars::is_valid_utf8(folder))
    return Error::message(
        ::fmt::format("The folder {} isn't valid UTF-8.", chars::utf8_lossy(folder, chars::Lossy::EachByte)));
  json::Object o;
  // A schedule that hasn't run gets a null under "last", which schedule_of reads back as no run.
  o.add("id", s.id)
      .add("name", s.name)
      .add("enabled", s.enabled)
      .add("connection_id", s.connection_id)
      .add("connection_name", s.connection_name)
      .add("scope", s.scope.to_json())
      .add("folder", folder)
      .add("options", s.options.to_json())
      .add("repeat", s.repeat.to_json())
      .add("keep_last", s.keep_last)
      .add("catch_up_hours", s.catch_up_hours)
      .add("anchor", stamp(s.anchor))
      .add("created_at", stamp(s.created_at))
      .add("last", s.last ? last_json(*s.last) : json::Value());
  return json::Value(std::move(o));
}

Result<Schedule> schedule_of(const json::Value& v, const timefmt::Zone& zone) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "struct Schedule"));
  // Supplies every default used below. That includes a random id for a record without one, and the
  // present time for a missing anchor.
  Schedule s = Schedule::make_default(zone);
  TAVIX_TRY_ASSIGN(id, f.string("id", s.id));
  s.id = std::move(id);
  TAVIX_TRY_ASSIGN(name, f.string("name", s.name));
  s.name = std::move(name);
  TAVIX_TRY_ASSIGN(enabled, f.boolean("enabled", s.enabled));
  s.enabled = enabled;
  TAVIX_TRY_ASSIGN(connection_id, f.string("connection_id", s.connection_id));
  s.connection_id = std::move(connection_id);
  TAVIX_TRY_ASSIGN(connection_name, f.string("connection_name", s.connection_name));
  s.connection_name = std::move(connection_name);
  // Scope, options and repeat have their own readers, called only when the key is there; otherwise
  // the default stays.
  if (const json::Value* scope = f.find("scope")) {
    TAVIX_TRY_ASSIGN(sc, types::Scope::from_json(*scope));
    s.scope = std::move(sc);
  }
  TAVIX_TRY_ASSIGN(folder, f.string("folder", s.folder.native()));
  s.folder = std::move(folder);
  if (const json::Value* options = f.find("options")) {
    TAVIX_TRY_ASSIGN(o, types::DumpOptions::from_json(*options));
    s.options = std::move(o);
  }
  if (const json::Value* repeat = f.find("repeat")) {
    TAVIX_TRY_ASSIGN(r, Repeat::from_json(*repeat));
    s.repeat = std::move(r);
  }
  // Read as optional so that an absent value leaves the default untouched. The limit of kU32 is
  // what makes the cast exact.
  TAVIX_TRY_ASSIGN(keep, f.optional_uint("keep_last", kU32));
  if (keep) s.keep_last = static_cast<std::uint32_t>(*keep);
  TAVIX_TRY_ASSIGN(hours, f.uint("catch_up_hours", s.catch_up_hours, kU32));
  s.catch_up_hours = static_cast<std::uint32_t>(hours);
  // The current value doubles as the fallback; stamp_of returns a copy, so assigning it back is
  // fine.
  TAVIX_TRY_ASSIGN(anchor, stamp_of(f, "anchor", &s.anchor, zone));
  s.anchor = anchor;
  TAVIX_TRY_ASSIGN(created, stamp_of(f, "created_at", &s.created_at, zone));
  s.created_at = created;
  // Null and absent both mean that no run has been recorded.
  if (const json::Value* last = f.find("last"); last && !last->is_null()) {
    TAVIX_TRY_ASSIGN(l, last_of(*last, zone));
    s.last = std::move(l);
  }
  return s;
}

}  // namespace

Schedule Schedule::make_default(const timefmt::Zone& zone) {
  Schedule s;
  s.id = config::random_uuid();
  s.folder = default_folder();
  // With the anchor at now, only slots after this moment count, so a new schedule doesn't catch up
  // on earlier ones. created_at copies the same reading and therefore matches exactly.
  s.anchor = timefmt::now_in(zone);
  s.created_at = s.anchor;
  return s;
}

std::chrono::nanoseconds window_of(const Schedule& s) {
  // Zero counts as one hour: catch_up_hours 0 gives 1 h and 6 gives 6 h. A slot thus stays due
  // long enough to be noticed by a check made a little late.
  return std::chrono::hours{std::max<std::uint32_t>(s.catch_up_hours, 1)};
}

// Fails only when the text isn't JSON or the outer object or its list has the wrong shape. A bad
// record inside the list goes to `dropped` with its reason.
Result<SalvagedSchedules> salvage_schedules(std::string_view text, const timefmt::Zone& zone) {
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "struct StoreFile"));
  TAVIX_TRY_ASSIGN(list, f.array("schedules"));
  SalvagedSchedules out;
  out.schedules = saved::salvage_records<Schedule>(
      *list, [&](const json::Value& v) { return schedule_of(v, zone); }, out.dropped);
  return out;
}

Result<std::vector<Schedule>> parse_schedules(std::string_view text, const timefmt::Zone& zone) {
  TAVIX_TRY_ASSIGN(read, salvage_schedules(text, zone));
  if (!read.dropped.empty()) return Error::message(read.dropped.front().reason);
  // The explicit move matters: returning a member of a local variable would otherwise copy the
  // list.
  return std::move(read.schedules);
}

Result<std::string> schedules_text(const std::vector<Schedule>& schedules) {
  json::Array list;
  list.reserve(schedules.size());
  for (const auto& s : schedules) {
    // Returns at the first schedule that can't be written, before any text exists, so a caller
    // never saves a shortened list.
    TAVIX_TRY_ASSIGN(v, schedule_json(s));
    list.push_back(std::move(v));
  }
  json::Object top;
  top.add("schedules", std::move(list));
  return json::to_pretty(json::Value(std::move(top)));
}

}  // namespace tavix_core::backup::schedule
