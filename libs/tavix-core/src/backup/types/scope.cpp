/*
 * Turns the choice of what a dump covers (the whole instance, some schemas, or some tables of one
 * schema) into text for people, text for file names and JSON. One variant, `member`, holds the
 * choice, and each writer tests it in the same order, ending with `std::get<Tables>`. `slug()`
 * builds a short name and passes it through the free `slug`, which replaces awkward characters.
 * `from_json` reads the same `kind` tags that `to_json` writes, so the two must change together.
 */
#include <fmt/format.h>

#include "tavix/backup/types.hpp"
#include "tavix/json/fields.hpp"

namespace tavix_core::backup::types {

namespace {

constexpr std::string_view kWhat = "internally tagged enum Scope";

}  // namespace

std::string Scope::label() const {
  if (std::holds_alternative<Instance>(member)) return "Full instance";
  if (const auto* s = std::get_if<Schemas>(&member))
    return s->schemas.size() == 1 ? s->schemas.front() : ::fmt::format("{} databases", s->schemas.size());
  const auto& t = std::get<Tables>(member);
  if (t.tables.size() == 1) return ::fmt::format("{}.{}", t.schema, t.tables.front());
  return ::fmt::format("{} ({} tables)", t.schema, t.tables.size());
}

// Unlike `label()`, the name for several items carries no count: three tables of `shop` give
// `shop-tables`, while a single table gives `shop.orders`.
std::string Scope::slug() const {
  if (std::holds_alternative<Instance>(member)) return types::slug("instance");
  if (const auto* s = std::get_if<Schemas>(&member))
    return types::slug(s->schemas.size() == 1 ? s->schemas.front() : "schemas");
  const auto& t = std::get<Tables>(member);
  if (t.tables.size() == 1) return types::slug(::fmt::format("{}.{}", t.schema, t.tables.front()));
  return types::slug(::fmt::format("{}-tables", t.schema));
}

json::Value Scope::to_json() const {
  json::Object o;
  if (std::holds_alternative<Instance>(member)) {
    o.add("kind", "instance");
  } else if (const auto* s = std::get_if<Schemas>(&member)) {
    o.add("kind", "schemas").add("schemas", json::string_array(s->schemas));
  } else {
    const auto& t = std::get<Tables>(member);
    o.add("kind", "tables").add("schema", t.schema).add("tables", json::string_array(t.tables));
  }
  return o;
}

Result<Scope> Scope::from_json(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, kWhat));
  TAVIX_TRY_ASSIGN(kind, f.required_string("kind"));
  if (kind == "instance") return Scope::instance();
  if (kind == "schemas") {
    TAVIX_TRY_ASSIGN(schemas, f.required_strings("schemas"));
    return Scope::of_schemas(std::move(schemas));
  }
  if (kind == "tables") {
    TAVIX_TRY_ASSIGN(schema, f.required_string("schema"));
    TAVIX_TRY_ASSIGN(tables, f.required_strings("tables"));
    return Scope::of_tables(std::move(schema), std::move(tables));
  }
  return json::type_error(*f.find("kind"), "kind", "one of `instance`, `schemas`, `tables`");
}

std::string slug(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Characters, not bytes: one non-ASCII letter becomes one "_".
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    if (c >= 0x80) {
      // The lead byte gives the length of the UTF-8 sequence; a stray continuation byte (0x80 to
      // 0xBF) counts as one character.
      len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (i + len > text.size()) len = text.size() - i;
      // A sequence broken off early ends at the first byte that doesn't continue it, so that byte
      // is read afresh as its own character.
      for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
          len = k;
          break;
        }
    }
    bool keep = len == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '.');
    out.push_back(keep ? static_cast<char>(c) : '_');
    i += len;
  }
  // Leading and trailing `_` and `.` go, so a name can't start as a hidden file: `.my db.` becomes
  // `my_db`. Text with nothing else in it becomes `dump`.
  std::size_t start = out.find_first_not_of("_.");
  if (start == std::string::npos) return "dump";
  std::size_t end = out.find_last_not_of("_.");
  out = out.substr(start, end - start + 1);
  // By now each character is one ASCII byte, so the cut can't split one.
  if (out.size() > 60) out.resize(60);
  return out;
}

}  // namespace tavix_core::backup::types
