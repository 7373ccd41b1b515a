/*
 * Turns the run history into JSON text and back. history_text writes it; salvage_history reads it
 * record by record, keeping the good ones and listing the others, and parse_history is the strict
 * form that fails if a single record was dropped. record_json and record_of have to agree on the
 * keys: one that is written but not read would be lost the next time the file is rewritten.
 */
#include <fmt/format.h>

#include "tavix/backup/history.hpp"
#include "tavix/config/uuid.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/write.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::history {

namespace {

json::Value record_json(const RunRecord& r) {
  json::Object o;
  o.add("id", r.id)
      .add("kind", job::to_json(r.kind))
      .add("status", job::to_json(r.status))
      .add("title", r.title)
      .add("connection_id", r.connection_id)
      .add("connection_name", r.connection_name)
      .add("server", r.server)
      .add("path", r.path)
      .add("scope", r.scope)
      .add("target_schemas", json::string_array(r.target_schemas))
      .add("started_at", r.started_at)
      .add("finished_at", r.finished_at)
      .add("duration_ms", r.duration_ms)
      .add("bytes", r.bytes)
      .add("rows", r.rows)
      .add("message", r.message)
      .add("log_path", r.log_path)
      .add("backend", r.backend)
      .add("schedule_id", r.schedule_id);
  return o;
}

// `reading_time` is the start time of records without one, made on first need.
// The texts are moved out of `v`.
Result<RunRecord> record_of(json::Value& v, std::optional<std::string>& reading_time) {
  // Whatever fails from here on fails this record alone, since salvage_history handles each one
  // separately.
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "struct RunRecord"));
  // The default constructor would make a UUID and a timestamp for each record; here they are made
  // only where the key is absent.
  RunRecord r{RunRecord::Blank{}};
  if (!f.find("id")) r.id = config::random_uuid();
  if (!f.find("started_at")) {
    // All records without a start time in one reading share the same text. They therefore compare
    // equal when sorted by time, and a stable sort keeps them in file order.
    if (!reading_time) reading_time = timefmt::rfc3339_local(timefmt::now(), timefmt::Fraction::AsNeeded);
    r.started_at = *reading_time;
  }
  if (const json::Value* kind = f.find("kind")) {
    TAVIX_TRY_ASSIGN(k, job::job_kind_from_json(*kind));
    r.kind = k;
  }
  if (const json::Value* status = f.find("status")) {
    TAVIX_TRY_ASSIGN(s, job::run_status_from_json(*status));
    r.status = s;
  }
  // Each table pairs a key with the member it fills, so a new text field needs an entry here and a
  // line in record_json.
  struct Text {
    std::string_view key;
    std::string RunRecord::*field;
  };
  constexpr Text kTexts[] = {
      {"id", &RunRecord::id},
      {"title", &RunRecord::title},
      {"connection_id", &RunRecord::connection_id},
      {"connection_name", &RunRecord::connection_name},
      {"server", &RunRecord::server},
      {"path", &RunRecord::path},
      {"scope", &RunRecord::scope},
      {"started_at", &RunRecord::started_at},
      {"backend", &RunRecord::backend},
  };
  json::Object& members = v.as_object();
  for (const Text& t : kTexts) {
    // The usual case, a string, is moved out without a copy. A missing key or another type goes on
    // to f.string, which also supplies the error.
    if (json::Value* x = members.find(t.key); x && x->is_string()) {
      r.*t.field = std::move(x->as_string());
      continue;
    }
    // The member's present value is handed over as the default, which is how an id or start time
    // generated above survives a missing key.
    TAVIX_TRY_ASSIGN(text, f.string(t.key, std::move(r.*t.field)));
    r.*t.field = std::move(text);
  }
  TAVIX_TRY_ASSIGN(schemas, f.strings("target_schemas"));
  r.target_schemas = std::move(schemas);
  struct OptionalText {
    std::string_view key;
    std::optional<std::string> RunRecord::*field;
  };
  constexpr OptionalText kOptionalTexts[] = {
      {"finished_at", &RunRecord::finished_at},
      {"message", &RunRecord::message},
      {"log_path", &RunRecord::log_path},
      {"schedule_id", &RunRecord::schedule_id},
  };
  // Same pattern as above, but these members have no default text and can stay empty.
  for (const OptionalText& t : kOptionalTexts) {
    if (json::Value* x = members.find(t.key); x && x->is_string()) {
      r.*t.field = std::move(x->as_string());
      continue;
    }
    TAVIX_TRY_ASSIGN(text, f.optional_string(t.key));
    r.*t.field = std::move(text);
  }
  struct Count {
    std::string_view key;
    std::optional<std::uint64_t> RunRecord::*field;
  };
  constexpr Count kCounts[] = {
      {"duration_ms", &RunRecord::duration_ms},
      {"bytes", &RunRecord::bytes},
      {"rows", &RunRecord::rows},
  };
  for (const Count& c : kCounts) {
    TAVIX_TRY_ASSIGN(n, f.optional_uint(c.key));
    r.*c.field = n;
  }
  return r;
}

}  // namespace

// A new run gets its own id and starts now, in local time.
RunRecord::RunRecord()
    : id(config::random_uuid()), started_at(timefmt::rfc3339_local(timefmt::now(), timefmt::Fraction::AsNeeded)) {}

std::string history_text(const HistoryFile& file) {
  json::Array runs;
  runs.reserve(file.runs.size());
  for (const auto& r : file.runs) runs.push_back(record_json(r));
  json::Object top;
  top.add("runs", std::move(runs));
  return json::to_pretty(json::Value(std::move(top)));
}

Result<SalvagedHistory> salvage_history(std::string_view text) {
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "struct HistoryFile"));
  // Both checks must come before the next step, which follows the result of find without testing
  // it and takes it as an array.
  if (!f.find("runs")) return f.missing("runs");
  TAVIX_TRY(f.array("runs"));
  json::Array& list = root.as_object().find("runs")->as_array();
  SalvagedHistory out;
  // Lives outside the lambda so that all records of this reading share one time.
  std::optional<std::string> reading_time;
  // With three records of which the second has a status that can't be read, runs holds the first
  // and third and dropped has one entry.
  out.file.runs = saved::salvage_records<RunRecord>(
      list, [&](json::Value& v) { return record_of(v, reading_time); }, out.dropped);
  return out;
}

Result<HistoryFile> parse_history(std::string_view text) {
  TAVIX_TRY_ASSIGN(read, salvage_history(text));
  // Only the first reason is reported, even when several records were dropped.
  if (!read.dropped.empty()) return Error::message(read.dropped.front().reason);
  return std::move(read.file);
}

}  // namespace tavix_core::backup::history
