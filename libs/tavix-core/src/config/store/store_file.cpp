/*
 * Converts the connections file between text and a StoreFile of profiles and groups; reading and
 * writing the disk is left to the caller. There are two ways in: parse_store_file is strict and
 * returns the first error, while salvage_store_file keeps each entry that can be read and reports
 * only the first problem. store_file_text writes the two keys that both of them read.
 */
#include <cstdio>

#include "store_file.hpp"
#include "tavix/config/connection_store.hpp"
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

// Null means either no such key or a value that is not an array. salvage_store_file looks the key
// up again to tell the two apart.
const json::Array* member_array(const json::Object& o, std::string_view key) {
  const json::Value* v = o.find(key);
  return v && v->is_array() ? &v->as_array() : nullptr;
}

}  // namespace

// One bad profile or group fails the whole file, so a caller never gets a partial result that
// could be saved over the full one.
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

// `first_problem` must point to a string, and an empty one: `note` keeps text that is already
// there. An empty string afterwards means nothing was dropped. Text that doesn't parse, or whose
// root is not an object, gives an empty StoreFile.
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
  // Connections are read before groups, so a broken profile is the one reported when both hold
  // errors.
  auto note = [&](const Error& e) {
    if (first_problem->empty()) *first_problem = e.text();
  };
  if (const auto* connections = member_array(obj, "connections")) {
    for (const auto& c : *connections) {
      // Each entry stands alone: if the second of three profiles is bad, the first and third are
      // kept, in order.
      auto profile = ConnectionConfig::from_json(c);
      if (profile.ok())
        file.connections.push_back(std::move(profile).value());
      else
        note(profile.error());
    }
  } else if (obj.find("connections")) {
    // Reached only when the key exists with another type; a missing key is not a problem.
    note(Error::message("field `connections` must be an array"));
  }
  if (const auto* groups = member_array(obj, "groups")) {
    for (const auto& g : *groups) {
      auto group = group_from_json(g);
      if (group.ok())
        file.groups.push_back(std::move(group).value());
      else
        note(group.error());
    }
  } else if (obj.find("groups")) {
    note(Error::message("field `groups` must be an array"));
  }
  return file;
}

// Entries keep the order they have in the StoreFile, and both keys are written even when their
// lists are empty.
std::string store_file_text(const StoreFile& file) {
  json::Array groups;
  for (const auto& g : file.groups) groups.push_back(group_to_json(g));
  json::Object root;
  root.add("connections", profiles_to_json(file.connections)).add("groups", std::move(groups));
  return json::to_pretty(root, 2);
}

}  // namespace tavix_core::config
