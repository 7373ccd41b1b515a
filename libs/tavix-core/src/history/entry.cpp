// HistoryEntry: making one, and its line in history.jsonl.

#include <charconv>

#include "tavix/config/connection_config.hpp"
#include "tavix/history/history.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::history {

// Builds an entry stamped with the local time of this call. Only the id and name are taken from
// the profile, and the by-value strings are moved in.
HistoryEntry HistoryEntry::create(const config::ConnectionConfig& profile, std::string database, std::string sql,
                                  std::chrono::nanoseconds duration, std::optional<std::uint64_t> rows,
                                  std::optional<std::uint64_t> affected, std::optional<std::string> error,
                                  std::string origin) {
  // A negative duration is stored as zero, so ms is never below zero.
  if (duration.count() < 0) duration = std::chrono::nanoseconds(0);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - secs;
  HistoryEntry e;
  e.at = timefmt::local_text(timefmt::now());
  e.connection_id = profile.id;
  e.connection = profile.name;
  e.database = std::move(database);
  e.sql = std::move(sql);
  // Whole seconds and the remainder are converted apart: 1.5 s is 1 * 1000 + 500000000 / 1000000,
  // which is 1500 ms.
  e.ms = static_cast<double>(secs.count()) * 1000.0 + static_cast<double>(nanos.count()) / 1'000'000.0;
  e.rows = rows;
  e.affected = affected;
  e.error = std::move(error);
  e.origin = std::move(origin);
  return e;
}

std::string HistoryEntry::to_line() const {
  std::string out;
  append_line(out);
  return out;
}

namespace {

// An absent count is written as null, which keeps it distinct from a count of 0.
void append_uint(std::string& out, const std::optional<std::uint64_t>& n) {
  if (!n) {
    out += "null";
    return;
  }
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, *n).ptr;
  out.append(buf, end);
}

}  // namespace

// The compact writer's text of the ten members, written without a json::Value.
void HistoryEntry::append_line(std::string& out) const {
  // The 128 bytes are an allowance for keys, punctuation and numbers. It is only a size hint:
  // escapes may need more, and the string then grows by itself.
  out.reserve(out.size() + 128 + at.size() + connection_id.size() + connection.size() + database.size() + sql.size() +
              (error ? error->size() : 0) + origin.size());
  out += "{\"at\":";
  json::append_quoted(out, at);
  out += ",\"connection_id\":";
  json::append_quoted(out, connection_id);
  out += ",\"connection\":";
  json::append_quoted(out, connection);
  out += ",\"database\":";
  json::append_quoted(out, database);
  out += ",\"sql\":";
  json::append_quoted(out, sql);
  out += ",\"ms\":";
  out += json::float_text(ms);
  out += ",\"rows\":";
  append_uint(out, rows);
  out += ",\"affected\":";
  append_uint(out, affected);
  out += ",\"error\":";
  // No error gives null, while an error with empty text is still written as a quoted string.
  if (error)
    json::append_quoted(out, *error);
  else
    out += "null";
  out += ",\"origin\":";
  json::append_quoted(out, origin);
  // No line feed is added here; History::add_line puts one after the brace. Existing text in out
  // is kept, which lets a HistoryBatch gather many lines in one string.
  out += '}';
}

namespace {

// Reads back the members that append_line writes, under the same keys, so a renamed key must
// change in both places. The entry is filled only after every member has been read, and a failure
// returns an error instead of a half-filled entry.
Result<HistoryEntry> read_entry(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v));
  HistoryEntry e;
  TAVIX_TRY_ASSIGN(at, f.required_string("at"));
  TAVIX_TRY_ASSIGN(connection_id, f.required_string("connection_id"));
  TAVIX_TRY_ASSIGN(connection, f.required_string("connection"));
  TAVIX_TRY_ASSIGN(database, f.required_string("database"));
  TAVIX_TRY_ASSIGN(sql, f.required_string("sql"));
  const json::Value* ms = f.find("ms");
  // A line without ms is refused rather than read as taking 0 ms.
  if (!ms) return f.missing("ms");
  TAVIX_TRY_ASSIGN(ms_value, json::number_of(*ms, "ms"));
  TAVIX_TRY_ASSIGN(rows, f.optional_uint("rows"));
  TAVIX_TRY_ASSIGN(affected, f.optional_uint("affected"));
  TAVIX_TRY_ASSIGN(error, f.optional_string("error"));
  TAVIX_TRY_ASSIGN(origin, f.required_string("origin"));
  e.at = std::move(at);
  e.connection_id = std::move(connection_id);
  e.connection = std::move(connection);
  e.database = std::move(database);
  e.sql = std::move(sql);
  e.ms = ms_value;
  e.rows = rows;
  e.affected = affected;
  e.error = std::move(error);
  e.origin = std::move(origin);
  return e;
}

}  // namespace

// Bad JSON and a bad member both end as nullopt, with the reason dropped. History::open relies on
// this to skip a damaged line and carry on with the next.
std::optional<HistoryEntry> HistoryEntry::from_line(std::string_view line) {
  auto value = json::parse(line);
  if (!value.ok()) return std::nullopt;
  auto entry = read_entry(*value);
  if (!entry.ok()) return std::nullopt;
  return std::move(entry).value();
}

}  // namespace tavix_core::history
