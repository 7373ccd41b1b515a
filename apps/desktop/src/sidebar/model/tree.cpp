/*
 * Flattens one database's listed objects into the rows a list view draws, in two stages. Taking
 * new objects sorts one entry per object by schema and group and stores its folded name. Building
 * then walks those entries and emits headers and objects for the current filter and collapsed
 * keys, so a new filter needs no new sort. Rows carry only positions, and the text and key lookups
 * go back to the SchemaObjects, so that object must outlive the rows and a build must follow each
 * change of objects.
 */
#include "sidebar/model/tree.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/catalog/table_ref.hpp"

namespace tavix::sidebar {

using tavix_core::Driver;
using tavix_core::ObjectKind;
using tavix_core::SchemaObjects;

namespace {

// The part after "schema." of a key listed in that schema.
std::string_view strip_schema(std::string_view name, std::string_view schema) {
  // "public.users" listed in "public" becomes "users". The size test makes the read at
  // name[schema.size()] valid, and the dot test leaves "publication" whole. The result is a view
  // into the caller's string.
  if (!schema.empty() && name.size() > schema.size() && name.starts_with(schema) && name[schema.size()] == '.')
    return name.substr(schema.size() + 1);
  return name;
}

}  // namespace

std::string_view group_title(TreeGroup group) {
  switch (group) {
    case TreeGroup::Tables:
      return "Tables";
    case TreeGroup::Views:
      return "Views";
    case TreeGroup::Functions:
      return "Functions";
    case TreeGroup::Procedures:
      return "Procedures";
    case TreeGroup::Triggers:
      return "Triggers";
    case TreeGroup::Events:
      return "Events";
  }
  return "";
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
      continue;
    }
    // Two-byte sequences: Latin-1 and Latin Extended-A, Greek, Cyrillic.
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      // É arrives as C3 89, decodes to 0xC9, gains 0x20 and is written back as C3 A9. In Latin
      // Extended-A the two cases alternate, with capitals on even numbers in some runs and on odd
      // ones in others, hence the parity tests.
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2))
        cp += 0x20;
      else if (cp >= 0x410 && cp <= 0x42F)
        cp += 0x20;
      else if (cp >= 0x400 && cp <= 0x40F)
        cp += 0x50;
      else if (((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) && cp % 2 == 0 && cp != 0x130)
        cp += 1;
      else if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && cp % 2 == 1)
        cp += 1;
      // Two bytes are enough again: the shifts keep the code point below 0x800, so folding never
      // changes the length of the text.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      ++i;
      continue;
    }
    // Bytes of longer sequences, and a lead byte cut off at the end, are copied as they are.
    out.push_back(static_cast<char>(c));
  }
  return out;
}

void ObjectTree::set_objects(const SchemaObjects* objects, Driver driver) {
  objects_ = objects;
  driver_ = driver;
  entries_.clear();
  // Without objects there is nothing to index, and build answers with a single placeholder row.
  if (!objects) return;
  // An engine other than MySQL that lists no schemas also gets the flat tree, with its groups at
  // the top level.
  by_schema_ = driver != Driver::Mysql && !objects->schemas.empty();
  std::vector<std::string> schemas = by_schema_ ? objects->schemas : std::vector<std::string>{std::string()};
  auto schema_index = [&](const std::string& s) -> std::size_t {
    if (!by_schema_) return 0;
    auto it = std::find(schemas.begin(), schemas.end(), s);
    // A schema that is not in the list is filed under the first one, so the index stays valid for
    // the list of schemas.
    return it == schemas.end() ? 0 : static_cast<std::size_t>(it - schemas.begin());
  };
  // One pass per list, then a stable sort by (schema, group) keeps listing order.
  auto add = [&](TreeGroup g, std::size_t i, const std::string& schema, std::string_view name) {
    // The name is folded once here, without its schema, so a filter of "pub" does not match every
    // object of "public".
    entries_.push_back({g, i, schema_index(schema), fold_case(strip_schema(name, schema))});
  };
  for (std::size_t i = 0; i < objects->tables.size(); ++i) {
    const auto& t = objects->tables[i];
    add(t.is_view ? TreeGroup::Views : TreeGroup::Tables, i, t.schema, t.name);
  }
  for (std::size_t i = 0; i < objects->routines.size(); ++i) {
    const auto& r = objects->routines[i];
    add(r.kind == ObjectKind::Procedure ? TreeGroup::Procedures : TreeGroup::Functions, i, r.schema, r.name);
  }
  for (std::size_t i = 0; i < objects->triggers.size(); ++i)
    add(TreeGroup::Triggers, i, objects->triggers[i].schema, objects->triggers[i].name);
  // Events are added without a schema and so get index 0.
  for (std::size_t i = 0; i < objects->events.size(); ++i) add(TreeGroup::Events, i, {}, objects->events[i].name);
  // Groups compare by enumerator value, so the order of TreeGroup is the order on screen.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.schema != b.schema ? a.schema < b.schema : a.group < b.group;
  });
}

void ObjectTree::build(std::string_view filter, const std::set<std::string>& collapsed, bool loading) {
  rows_.clear();
  if (!objects_) {
    rows_.push_back({loading ? TreeRow::Kind::Loading : TreeRow::Kind::Empty});
    return;
  }
  std::string needle = fold_case(filter);
  bool filtering = !needle.empty();
  // Groups sit at depth 1 below a schema row and at 0 without one; objects are one deeper.
  std::uint8_t base = by_schema_ ? 1 : 0;
  // Positions rather than references, because push_back can move the rows while the counts of the
  // open headers still grow.
  std::size_t schema_row = 0;
  std::size_t group_row = 0;
  bool schema_open = true;
  bool group_open = true;
  std::size_t last_schema = SIZE_MAX;
  TreeGroup last_group = TreeGroup::Tables;
  bool have_group = false;
  // With tables a and b and view v in "public", and "shop/public/Views" collapsed, this yields
  // public (3), Tables (2), a, b and a closed Views (1).
  for (const Entry& e : entries_) {
    if (filtering && e.folded.find(needle) == std::string::npos) continue;
    if (by_schema_ && e.schema != last_schema) {
      last_schema = e.schema;
      // Forces a group header even when this schema starts with the group the last one ended with.
      have_group = false;
      TreeRow s{TreeRow::Kind::Schema, 0, TreeGroup::Tables, e.schema};
      schema_row = rows_.size();
      rows_.push_back(s);
      rows_.back().collapsed = !filtering && collapsed.count(key_of(rows_.back())) > 0;
      schema_open = !rows_.back().collapsed;
    } else if (!by_schema_ && last_schema == SIZE_MAX) {
      last_schema = 0;
    }
    if (!have_group || e.group != last_group) {
      have_group = true;
      last_group = e.group;
      if (schema_open) {
        // The index of a group row is its schema's position, which key_of needs to tell the same
        // group of two schemas apart.
        TreeRow g{TreeRow::Kind::Group, base, e.group, e.schema};
        group_row = rows_.size();
        rows_.push_back(g);
        rows_.back().collapsed = !filtering && collapsed.count(key_of(rows_.back())) > 0;
        group_open = !rows_.back().collapsed;
      } else {
        group_open = false;
      }
    }
    // Counting comes before the test for open headers, so a collapsed header still shows how many
    // objects it hides.
    if (by_schema_) ++rows_[schema_row].count;
    // A closed schema has no group rows, and group_row may still point into an earlier schema, so
    // it must not be counted on.
    if (schema_open) ++rows_[group_row].count;
    if (schema_open && group_open)
      rows_.push_back({TreeRow::Kind::Object, static_cast<std::uint8_t>(base + 1), e.group, e.index});
  }
  if (rows_.empty()) rows_.push_back({loading ? TreeRow::Kind::Loading : TreeRow::Kind::Empty});
}

// The database is part of the key, so collapsing Tables in one database leaves it open in another.
// Schema keys have two parts and group keys three, which lets one set hold both.
std::string ObjectTree::key_of(const TreeRow& row) const {
  std::string db = objects_ ? objects_->database : std::string();
  std::string schema;
  if (by_schema_ && objects_) {
    if (row.kind == TreeRow::Kind::Schema || row.kind == TreeRow::Kind::Group)
      schema = row.index < objects_->schemas.size() ? objects_->schemas[row.index] : std::string();
  }
  if (row.kind == TreeRow::Kind::Schema) return fmt::format("{}/{}", db, schema);
  return fmt::format("{}/{}/{}", db, schema, group_title(row.group));
}

std::string ObjectTree::schema_of(const TreeRow& row) const {
  if (!objects_ || row.kind != TreeRow::Kind::Object) return {};
  switch (row.group) {
    case TreeGroup::Tables:
    case TreeGroup::Views:
      return objects_->tables[row.index].schema;
    case TreeGroup::Functions:
    case TreeGroup::Procedures:
      return objects_->routines[row.index].schema;
    case TreeGroup::Triggers:
      return objects_->triggers[row.index].schema;
    case TreeGroup::Events:
      return {};
  }
  return {};
}

std::string ObjectTree::label(const TreeRow& row) const {
  switch (row.kind) {
    case TreeRow::Kind::Schema:
      return objects_ && row.index < objects_->schemas.size() ? objects_->schemas[row.index] : std::string();
    case TreeRow::Kind::Group:
      return std::string(group_title(row.group));
    case TreeRow::Kind::Loading:
      return "Loading…";
    case TreeRow::Kind::Empty:
      // Tells apart no objects loaded, a database that lists none, and a filter that matches none.
      return !objects_ ? "No database chosen" : entries_.empty() ? "No objects" : "No matches";
    case TreeRow::Kind::Object:
      break;
  }
  std::string schema = schema_of(row);
  switch (row.group) {
    case TreeGroup::Tables:
    case TreeGroup::Views:
      // Tables and views take their name from table_ref, which also supplies the reference the
      // sidebar opens them by.
      return tavix_core::catalog::table_ref(driver_, objects_->tables[row.index]).name;
    case TreeGroup::Functions:
    case TreeGroup::Procedures:
      return std::string(strip_schema(objects_->routines[row.index].name, schema));
    case TreeGroup::Triggers:
      return std::string(strip_schema(objects_->triggers[row.index].name, schema));
    case TreeGroup::Events:
      return objects_->events[row.index].name;
  }
  return {};
}

}  // namespace tavix::sidebar
