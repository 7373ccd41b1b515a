// HistoryEntry: making one, and its line in history.jsonl.

#include "tavix/config/connection_config.hpp"
#include "tavix/history/history.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::history {

HistoryEntry HistoryEntry::create(const config::ConnectionConfig& profile, std::string database, std::string sql,
                                  std::chrono::nanoseconds duration, std::optional<std::uint64_t> rows,
                                  std::optional<std::uint64_t> affected, std::optional<std::string> error,
                                  std::string origin) {
  if (duration.count() < 0) duration = std::chrono::nanoseconds(0);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - secs;
  HistoryEntry e;
  e.at = timefmt::local_text(timefmt::now());
  e.connection_id = profile.id;
  e.connection = profile.name;
  e.database = std::move(database);
  e.sql = std::move(sql);
  e.ms = static_cast<double>(secs.count()) * 1000.0 + static_cast<double>(nanos.count()) / 1'000'000.0;
  e.rows = rows;
  e.affected = affected;
  e.error = std::move(error);
  e.origin = std::move(origin);
  return e;
}

std::string HistoryEntry::to_line() const {
  json::Object o;
  o.add("at", at)
      .add("connection_id", connection_id)
      .add("connection", connection)
      .add("database", database)
      .add("sql", sql)
      .add("ms", ms)
      .add("rows", rows)
      .add("affected", affected)
      .add("error", error)
      .add("origin", origin);
  return json::to_compact(json::Value(std::move(o)));
}

namespace {

Result<HistoryEntry> read_entry(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v));
  HistoryEntry e;
  TAVIX_TRY_ASSIGN(at, f.required_string("at"));
  TAVIX_TRY_ASSIGN(connection_id, f.required_string("connection_id"));
  TAVIX_TRY_ASSIGN(connection, f.required_string("connection"));
  TAVIX_TRY_ASSIGN(database, f.required_string("database"));
  TAVIX_TRY_ASSIGN(sql, f.required_string("sql"));
  const json::Value* ms = f.find("ms");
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

std::optional<HistoryEntry> HistoryEntry::from_line(std::string_view line) {
  auto value = json::parse(line);
  if (!value.ok()) return std::nullopt;
  auto entry = read_entry(*value);
  if (!entry.ok()) return std::nullopt;
  return std::move(entry).value();
}

}  // namespace tavix_core::history
