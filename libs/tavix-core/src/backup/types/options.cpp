/*
 * Converts dump options to and from JSON. One table for each enum serves both directions, so a
 * spelling is changed in a single place. Reading goes key by key through json::Fields, with a
 * default-built DumpOptions supplying the fallback values, and writing lists the same keys in
 * to_json. A new option therefore needs an entry on both sides.
 */
#include <array>
#include <limits>

#include "tavix/backup/types.hpp"
#include "tavix/json/fields.hpp"

namespace tavix_core::backup::types {

namespace {

constexpr std::array<json::EnumText<Compression>, 3> kCompressions{{
    {"zstd", Compression::Zstd},
    {"gzip", Compression::Gzip},
    {"none", Compression::None},
}};
constexpr std::array<json::EnumText<Content>, 3> kContents{{
    {"all", Content::All},
    {"ddlonly", Content::DdlOnly},
    {"dataonly", Content::DataOnly},
}};

// A missing key and an explicit null both give an empty level, which is different from 0: the dump
// script then names no level at all.
Result<std::optional<std::int32_t>> level_of(const json::Fields& f) {
  const json::Value* v = f.find("level");
  if (!v || v->is_null()) return std::optional<std::int32_t>();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Unsigned values are tested against the upper limit and signed ones against the lower, before
  // the cast, so the narrowing loses nothing: 2147483647 passes the first test.
  if (v->is_uint() && v->as_uint() <= static_cast<std::uint64_t>(kMax))
    return std::optional<std::int32_t>(static_cast<std::int32_t>(v->as_uint()));
  if (v->is_int() && v->as_int() >= kMin) return std::optional<std::int32_t>(static_cast<std::int32_t>(v->as_int()));
  return json::type_error(*v, "level", "a whole number from -2147483648 to 2147483647, or null");
}

}  // namespace

std::string_view text(Compression c) { return json::enum_text<Compression>(kCompressions, c); }
std::string_view text(Content c) { return json::enum_text<Content>(kContents, c); }
json::Value to_json(Compression c) { return text(c); }
json::Value to_json(Content c) { return text(c); }

Result<Compression> compression_from_json(const json::Value& v) {
  return json::enum_of<Compression>(v, "compression", kCompressions);
}
Result<Content> content_from_json(const json::Value& v) { return json::enum_of<Content>(v, "content", kContents); }

// The enum fields need types::to_json spelled out, because inside this member the plain name finds
// the member itself and hides the free functions.
json::Value DumpOptions::to_json() const {
  json::Object o;
  o.add("threads", threads)
      .add("bytes_per_chunk", bytes_per_chunk)
      .add("compression", types::to_json(compression))
      .add("level", level)
      .add("consistent", consistent)
      .add("skip_consistency_checks", skip_consistency_checks)
      .add("checksum", checksum)
      .add("users", users)
      .add("routines", routines)
      .add("events", events)
      .add("triggers", triggers)
      .add("content", types::to_json(content))
      .add("include_tables", json::string_array(include_tables))
      .add("exclude_tables", json::string_array(exclude_tables))
      .add("exclude_schemas", json::string_array(exclude_schemas))
      .add("max_rate", max_rate)
      .add("full_verify", full_verify);
  return o;
}

Result<DumpOptions> DumpOptions::from_json(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "struct DumpOptions"));
  // Holds the defaults of the struct, so they are stated once, where the members are declared, and
  // not repeated here.
  const DumpOptions d;
  DumpOptions o;
  TAVIX_TRY_ASSIGN(threads, f.uint("threads", d.threads, std::numeric_limits<std::uint32_t>::max()));
  // The limit given to f.uint is the largest 32-bit value, so this cast can't cut anything off.
  o.threads = static_cast<std::uint32_t>(threads);
  TAVIX_TRY_ASSIGN(chunk, f.string("bytes_per_chunk", d.bytes_per_chunk));
  o.bytes_per_chunk = std::move(chunk);
  TAVIX_TRY_ASSIGN(compression, f.enumeration<Compression>("compression", d.compression, kCompressions));
  o.compression = compression;
  TAVIX_TRY_ASSIGN(level, level_of(f));
  o.level = level;
  // Ties a key to its member by pointer, so one loop reads all the switches. A new boolean needs a
  // row in kFlags; without it the key would be written by to_json but not read back.
  struct Flag {
    std::string_view key;
    bool DumpOptions::*field;
  };
  constexpr Flag kFlags[] = {
      {"consistent", &DumpOptions::consistent}, {"skip_consistency_checks", &DumpOptions::skip_consistency_checks},
      {"checksum", &DumpOptions::checksum},     {"users", &DumpOptions::users},
      {"routines", &DumpOptions::routines},     {"events", &DumpOptions::events},
      {"triggers", &DumpOptions::triggers},     {"full_verify", &DumpOptions::full_verify},
  };
  for (const Flag& flag : kFlags) {
    // d.*flag.field is the default of the same member that the next line sets in o.
    TAVIX_TRY_ASSIGN(b, f.boolean(flag.key, d.*flag.field));
    o.*flag.field = b;
  }
  TAVIX_TRY_ASSIGN(content, f.enumeration<Content>("content", d.content, kContents));
  o.content = content;
  TAVIX_TRY_ASSIGN(include, f.strings("include_tables"));
  o.include_tables = std::move(include);
  TAVIX_TRY_ASSIGN(exclude, f.strings("exclude_tables"));
  o.exclude_tables = std::move(exclude);
  TAVIX_TRY_ASSIGN(schemas, f.strings("exclude_schemas"));
  o.exclude_schemas = std::move(schemas);
  TAVIX_TRY_ASSIGN(rate, f.string("max_rate", d.max_rate));
  o.max_rate = std::move(rate);
  return o;
}

}  // namespace tavix_core::backup::types
