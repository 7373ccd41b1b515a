/*
 * Turns the connection store's JSON text into a StoreFile and back, with two readers of different
 * strictness. parse_store_file gives up at the first bad entry and returns its error, while
 * salvage_store_file keeps the entries it can read and reports the first problem. Both use the
 * same element readers, so they agree on what a valid entry is. store_file_text writes the shape
 * both expect, an object with a connections and a groups array.
 */
#include <cstdio>

#include <fmt/format.h>

#include "store_file.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"

namespace tavix_core::config {
namespace {

Result<Group> group_from_json(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "a group"));
  Group g;
  TAVIX_TRY_ASSIGN(name, f.string("name", ""));
  TAVIX_TRY_ASSIGN(color, f.string("color", "#64748B"));
  TAVIX_TRY_ASSIGN(collapsed, f.boolean("collapsed", false));
  g.name = std::move(name);
  g.color = std::move(color);
  g.collapsed = collapsed;
  return g;
}

json::Value group_to_json(const Group& g) {
  json::Object o;
  o.add("name", g.name).add("color", g.color).add("collapsed", g.collapsed);
  return o;
}

// Gives null both for a missing key and for a value of another type; salvage_list calls find again
// to tell them apart, since only the second is a problem.
const json::Array* member_array(const json::Object& o, std::string_view key) {
  const json::Value* v = o.find(key);
  return v && v->is_array() ? &v->as_array() : nullptr;
}

// Keeps each element of the array member `key` that `read` accepts; notes
// the others, and a member that is not an array.
template <class T, class Read, class Note>
void salvage_list(const json::Object& o, std::string_view key, Read read, std::vector<T>& out, Note& note) {
  if (const auto* items = member_array(o, key)) {
    // Kept elements stay in file order: with the second of three unreadable, the first and third
    // are kept.
    for (const auto& item : *items) {
      auto value = read(item);
      if (value.ok())
        out.push_back(std::move(value).value());
      else
        note(value.error());
    }
  } else if (o.find(key)) {
    note(Error::message(::fmt::format("field `{}` must be an array", key)));
  }
}

}  // namespace

Result<StoreFile> parse_store_file(std::string_view text) {
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "a connections file"));
  StoreFile file;
  TAVIX_TRY_ASSIGN(connections, f.array("connections"));
  for (const auto& c : *connections) {
    TAVIX_TRY_ASSIGN(profile, ConnectionConfig::from_json(c));
    file.connections.push_back(std::move(profile));
  }
  TAVIX_TRY_ASSIGN(groups, f.array("groups"));
  for (const auto& g : *groups) {
    TAVIX_TRY_ASSIGN(group, group_from_json(g));
    file.groups.push_back(std::move(group));
  }
  return file;
}

// first_problem must be non-null and empty on entry, because note writes to it only while it is
// empty.
StoreFile salvage_store_file(std::string_view text, std::string* first_problem) {
  StoreFile file;
  ::tavix_core::json::ParseError detail;
  auto root = json::parse(text, &detail);
  if (!root.ok()) {
    *first_problem = root.error().text();
    return file;
  }
  if (!root->is_object()) {
    *first_problem = "the file is not a JSON object";
    return file;
  }
  const auto& obj = root->as_object();
  auto note = [&](const Error& e) {
    if (first_problem->empty()) *first_problem = e.text();
  };
  // Connections are read before groups, so a bad connection is the one reported when both lists
  // have problems.
  salvage_list(obj, "connections", ConnectionConfig::from_json, file.connections, note);
  salvage_list(obj, "groups", group_from_json, file.groups, note);
  return file;
}

std::string store_file_text(const StoreFile& file) {
  json::Array groups;
  for (const auto& g : file.groups) groups.push_back(group_to_json(g));
  json::Object root;
  root.add("connections", profiles_to_json(file.connections)).add("groups", std::move(groups));
  return json::to_pretty(root, 2);
}

}  // namespace tavix_core::config
