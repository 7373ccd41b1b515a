/*
 * Keeps the state of a diagram, such as table positions, colours, groups and notes, in one JSON
 * file per profile and schema. Loading finds the file, falls back to an older file name, and gives
 * an empty state when nothing can be read. Storing merges the new state with what the file holds
 * by then, so load_saved should come first to note what this instance has seen. Both directions
 * share saved_json and read_saved_json, which keep infinite and NaN numbers out of the file and
 * the state.
 */
#include "tavix/erd/saved.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/merge_write.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::erd {

namespace fs = std::filesystem;

namespace {

bool kept(unsigned char c) { return chars::is_alnum(c) || c == '-' || c == '_' || c == '.'; }

// The name files had before the hash was added.
std::string plain_safe(std::string_view text) {
  std::string out;
  chars::for_each_utf8(text, [&](std::string_view ch) {
    out += ch.size() == 1 && kept(static_cast<unsigned char>(ch[0])) ? ch[0] : '_';
    return true;
  });
  return out;
}

// The 32-bit FNV-1a hash. It becomes part of file names, so a change here would leave existing
// files unfound. Bytes are taken unsigned, as a negative char would alter the upper bits.
std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t h = 0x811C9DC5u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

fs::path diagrams_dir() {
  fs::path dir = config::data_dir() / "diagrams";
  (void)config::ensure_folder(dir, 0700);
  return dir;
}

fs::path legacy_path(std::string_view profile_id, std::string_view schema) {
  return diagrams_dir() / (plain_safe(profile_id) + "__" + plain_safe(schema) + ".json");
}

// Missing gives none; a read error gives none too, with `failed` set and the reason.
std::optional<std::string> read_whole(const fs::path& path, bool& failed, std::string& problem) {
  saved::remove_stale_temporaries_once(path);
  saved::FileText read = saved::read_data_file(path);
  // No text and not missing means the file is there but couldn't be read; read_state treats the
  // two cases differently.
  failed = !read.text && !read.missing;
  if (failed) problem = std::move(read.problem);
  return std::move(read.text);
}

// Halfway between the largest float and the next power of two: from here on
// a double rounds to infinity (converting it with a cast would be undefined).
constexpr double kFloatOverflow = 3.4028235677973366e38;

// A number too large for a float becomes an infinity instead of an error, so that one bad value
// doesn't cost the whole file. For example, 1e39 gives infinity, and the callers then drop it or
// put a default in its place.
Result<float> number(const json::Value& v, std::string_view field) {
  TAVIX_TRY_ASSIGN(d, json::number_of(v, field));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (std::fabs(d) >= kFloatOverflow) return d > 0 ? kInf : -kInf;
  return static_cast<float>(d);
}

bool finite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(), [](float f) { return std::isfinite(f); });
}

Result<std::vector<float>> numbers(const json::Value& v, std::string_view field, std::size_t count) {
  if (!v.is_array() || v.as_array().size() != count)
    return json::type_error(v, field, fmt::format("an array of {} numbers", count));
  std::vector<float> out;
  for (const auto& e : v.as_array()) {
    TAVIX_TRY_ASSIGN(f, number(e, field));
    out.push_back(f);
  }
  return out;
}

Result<std::vector<std::string>> strings(const json::Value& v, std::string_view field) {
  if (!v.is_array()) return json::type_error(v, field, "an array of strings");
  std::vector<std::string> out;
  for (const auto& e : v.as_array()) {
    TAVIX_TRY_ASSIGN(s, json::string_of(e, field));
    out.push_back(std::move(s));
  }
  return out;
}

// Returns a reference in every case: a missing key yields a shared null and sets the status,
// unless an earlier error is already there. Callers must check the status before they use the
// value.
const json::Value& required(const json::Fields& f, std::string_view key, Status& status) {
  static const json::Value kNull;
  const json::Value* v = f.find(key);
  if (!v) {
    if (status.ok()) status = f.missing(key);
    return kNull;
  }
  return *v;
}

Result<ErdGroup> read_group(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "struct ErdGroup"));
  ErdGroup g;
  TAVIX_TRY_ASSIGN(name, f.required_string("name"));
  TAVIX_TRY_ASSIGN(color, f.required_string("color"));
  Status status;
  const auto& tables = required(f, "tables", status);
  TAVIX_TRY(status);
  TAVIX_TRY_ASSIGN(members, strings(tables, "tables"));
  return ErdGroup{std::move(name), std::move(color), std::move(members)};
}

Result<ErdNote> read_note(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "struct ErdNote"));
  ErdNote n;
  TAVIX_TRY_ASSIGN(text, f.required_string("text"));
  n.text = std::move(text);
  // Each key is paired with the address of its member, so the three coordinates share the same
  // checks and error texts.
  for (auto [key, slot] : {std::pair{"x", &n.x}, std::pair{"y", &n.y}, std::pair{"w", &n.w}}) {
    Status status;
    const auto& value = required(f, key, status);
    TAVIX_TRY(status);
    TAVIX_TRY_ASSIGN(number_value, number(value, key));
    *slot = number_value;
  }
  TAVIX_TRY_ASSIGN(color, f.required_string("color"));
  n.color = std::move(color);
  return n;
}

float finite_or(float f, float fallback) { return std::isfinite(f) ? f : fallback; }

}  // namespace

std::string safe_file(std::string_view text) {
  std::string out = plain_safe(text);
  // Replacing characters can make two names equal: "a b" and "a_b" both turn into "a_b". The hash
  // of the original text is added only to the changed one, so a plain name keeps its old file
  // name. A "~" in the input is itself replaced, so an unchanged name can't contain one.
  if (out != text) out += fmt::format("~{:08x}", fnv1a(text));
  return out;
}

fs::path saved_path(std::string_view profile_id, std::string_view schema) {
  return diagrams_dir() / (safe_file(profile_id) + "__" + safe_file(schema) + ".json");
}

std::string saved_json(const ErdSaved& s) {
  json::Object positions;
  // JSON has no infinity or NaN. A position with either is left out as a whole, since half a point
  // is of no use.
  for (const auto& [name, p] : s.positions)
    if (std::isfinite(p.first) && std::isfinite(p.second))
      positions.add(name, json::Array{json::Value(p.first), json::Value(p.second)});
  json::Object colors;
  for (const auto& [name, c] : s.colors) colors.add(name, c);
  json::Array groups;
  for (const auto& g : s.groups) {
    json::Array tables(g.tables.begin(), g.tables.end());
    groups.push_back(json::Object().add("name", g.name).add("color", g.color).add("tables", std::move(tables)));
  }
  json::Array notes;
  for (const auto& n : s.notes)
    notes.push_back(json::Object()
                        .add("text", n.text)
                        .add("x", json::Value(finite_or(n.x, 0)))
                        .add("y", json::Value(finite_or(n.y, 0)))
                        .add("w", json::Value(finite_or(n.w, 200)))
                        .add("color", n.color));
  // Stays null when there is no view or one of its numbers isn't finite; read_saved_json takes
  // null as no view.
  json::Value view;
  if (s.view && finite(*s.view))
    view = json::Array{json::Value((*s.view)[0]), json::Value((*s.view)[1]), json::Value((*s.view)[2])};
  json::Object root;
  root.add("positions", std::move(positions))
      .add("colors", std::move(colors))
      .add("groups", std::move(groups))
      .add("notes", std::move(notes))
      .add("detail", s.detail)
      .add("view", std::move(view))
      .add("manual", s.manual);
  return json::to_pretty(json::Value(std::move(root)), 2);
}

// The first missing or mistyped field fails the whole read, so a caller gets a complete state or
// an error. Numbers beyond the float range are the exception and are dropped or replaced one by
// one. `detail`, `view` and `manual` may be absent.
Result<ErdSaved> read_saved_json(std::string_view text) {
  if (!chars::is_valid_utf8(text)) return Error::message("the file is not valid UTF-8");
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "struct ErdSaved"));
  ErdSaved s;
  {
    TAVIX_TRY_ASSIGN(pf, f.fields("positions"));
    for (const auto& [name, value] : pf.object()) {
      TAVIX_TRY_ASSIGN(xy, numbers(value, "positions", 2));
      // Too large for a float: the table is placed anew.
      if (finite(xy)) s.positions.insert_or_assign(name, std::pair{xy[0], xy[1]});
    }
  }
  {
    TAVIX_TRY_ASSIGN(cf, f.fields("colors"));
    for (const auto& [name, value] : cf.object()) {
      TAVIX_TRY_ASSIGN(c, json::string_of(value, "colors"));
      s.colors.insert_or_assign(name, std::move(c));
    }
  }
  TAVIX_TRY_ASSIGN(groups, f.array("groups"));
  for (const auto& g : *groups) {
    TAVIX_TRY_ASSIGN(group, read_group(g));
    s.groups.push_back(std::move(group));
  }
  TAVIX_TRY_ASSIGN(notes, f.array("notes"));
  for (const auto& n : *notes) {
    TAVIX_TRY_ASSIGN(note, read_note(n));
    // The same defaults as in saved_json, so a note reads back as it would be written.
    note.x = finite_or(note.x, 0);
    note.y = finite_or(note.y, 0);
    note.w = finite_or(note.w, 200);
    s.notes.push_back(std::move(note));
  }
  TAVIX_TRY_ASSIGN(detail, f.string("detail", ""));
  s.detail = std::move(detail);
  if (const auto* v = f.find("view"); v && !v->is_null()) {
    TAVIX_TRY_ASSIGN(view, numbers(*v, "view", 3));
    if (finite(view)) s.view = std::array<float, 3>{view[0], view[1], view[2]};
  }
  TAVIX_TRY_ASSIGN(manual, f.boolean("manual", false));
  s.manual = manual;
  return s;
}

namespace {

// Always gives a usable state. A missing file leads to the older name, while one that can't be
// read or parsed is handed to keep_aside and an empty state is returned.
ErdSaved read_state(const fs::path& path, std::string_view profile_id, std::string_view schema) {
  bool failed = false;
  std::string problem;
  auto text = read_whole(path, failed, problem);
  if (!text && !failed) {
    // An older file name is read as it is, never moved or rewritten.
    const fs::path old = legacy_path(profile_id, schema);
    // When neither name needed a hash, both paths are the same and the file was just found
    // missing.
    if (old == path) return {};
    auto old_text = read_whole(old, failed, problem);
    if (!old_text) return {};
    auto state = read_saved_json(*old_text);
    return state.ok() ? std::move(state).value() : ErdSaved{};
  }
  if (!text) {
    // A folder or a FIFO in the way would make every later save fail.
    (void)saved::keep_aside(path, problem);
    return {};
  }
  auto state = read_saved_json(*text);
  if (state.ok()) return std::move(state).value();
  (void)saved::keep_aside(path, state.error().text());
  return {};
}

}  // namespace

ErdSaved load_saved(std::string_view profile_id, std::string_view schema) {
  const fs::path path = saved_path(profile_id, schema);
  ErdSaved state = read_state(path, profile_id, schema);
  // What is noted is the state as saved_json writes it, not the file's own text. store_saved
  // passes the same form, so layout or dropped values in the file don't look like edits.
  saved::note_seen(path, saved_json(state));
  return state;
}

void store_saved(std::string_view profile_id, std::string_view schema, const ErdSaved& state) {
  // Tables another instance moved since this one read the file keep their
  // places there.
  (void)saved::write_json_merged(saved_path(profile_id, schema), saved_json(state), [](std::string_view merged) {
    // Merging works on JSON text, so the result is read back and written again to bring it to the
    // usual form. A merged text that isn't a valid diagram gives none.
    auto read = read_saved_json(merged);
    return read ? std::optional<std::string>(saved_json(*read)) : std::nullopt;
  });
}

}  // namespace tavix_core::erd
