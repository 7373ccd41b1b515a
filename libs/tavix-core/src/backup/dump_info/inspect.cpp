/*
 * Describes a MySQL Shell dump folder without loading its data. inspect reads @.json and
 * @.done.json, then a metadata file for each schema and table, and dir_size adds up the bytes on
 * disk. Only an unreadable @.json is an error: when another metadata file is missing, the values
 * it would give stay empty or zero and the rest is still reported.
 */
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/dump_json.hpp"
#include "tavix/backup/verify.hpp"

namespace tavix_core::backup::dump_info {

namespace {

namespace fs = std::filesystem;
using verify::read_json;
using namespace dump_json;

// A missing member or one that is not an array counts as 0 entries.
std::uint64_t length(const json::Value* v) { return v && v->is_array() ? v->as_array().size() : 0; }

// Uses the overload with an error code, so a path that can't be examined gives false instead of an
// exception.
bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A port text of decimal digits with an optional leading "+", or an integer.
std::optional<std::uint16_t> port_of(const json::Value* v) {
  if (!v) return std::nullopt;
  // The range is checked before narrowing; without that 65539 would turn into port 3.
  if (v->is_uint()) return v->as_uint() <= 65535 ? std::optional<std::uint16_t>(v->as_uint()) : std::nullopt;
  if (!v->is_string()) return std::nullopt;
  std::string_view s = v->as_string();
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Two checks are needed: ec catches numbers too large for unsigned, the comparison those that
  // fit it but are no port, such as 70000.
  if (ec != std::errc() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool ends_in_partial(const fs::path& dir) {
  fs::path p = dir;
  // A path with a trailing slash has no filename: "x.partial/" is first cut to "x.partial".
  if (!p.has_filename()) p = p.parent_path();
  const std::string name = p.filename().string();
  // The size test comes first because the subtraction would wrap around for names shorter than 8
  // characters.
  return name.size() >= 8 && name.compare(name.size() - 8, 8, ".partial") == 0;
}

}  // namespace

std::vector<std::string> DumpInfo::schema_names() const {
  std::vector<std::string> out;
  out.reserve(schemas.size());
  for (const auto& s : schemas) out.push_back(s.name);
  return out;
}

Result<DumpInfo> inspect(const fs::path& dir) {
  auto at = read_json(dir / "@.json");
  if (!at) return Error::message(fmt::format("{} is not a MySQL Shell dump (no readable @.json)", dir.string()));
  auto done = read_json(dir / "@.done.json");
  // a and d point into at and done, and the values looked up below point further into them, so
  // both must live until the function ends. d is null while there is no @.done.json.
  const json::Value* a = &*at;
  const json::Value* d = done ? &*done : nullptr;
  DumpInfo info;
  info.path = dir;
  // Both signs are needed: a dump with @.done.json still counts as incomplete while its folder
  // name ends in .partial.
  info.complete = done.has_value() && !ends_in_partial(dir);
  info.origin = text(member(a, "origin")).value_or("");
  info.server_version = text(member(a, "serverVersion"));
  info.dumper = text(member(a, "dumper"));
  info.begin = text(member(a, "begin"));
  info.end = text(member(d, "end"));
  info.estimated_data_size = count(member(a, "estimatedDataSize"));
  info.estimated_rows = count(member(a, "estimatedRowCount"));
  info.checksums = flag_is(member(a, "checksum"), true) || regular_file(dir / "@.checksums.json");
  info.native = info.origin == "tavix-native";
  // The source's sysvars are asked first; the top-level members only fill what is missing there.
  const json::Value* sysvars = member(member(a, "source"), "sysvars");
  info.server_uuid = text(member(sysvars, "server_uuid"));
  if (!info.server_uuid) info.server_uuid = text(member(a, "serverUuid"));
  info.host = text(member(sysvars, "hostname"));
  if (!info.host) info.host = text(member(a, "server"));
  if (!info.host) info.host = text(member(a, "hostname"));
  info.port = port_of(member(sysvars, "port"));
  if (!info.port) {
    const json::Value* p = member(a, "serverPort");
    // At the top level only an integer is taken as the port, while the sysvars value may also be
    // text.
    if (p && p->is_uint()) info.port = port_of(p);
  }
  info.users = regular_file(dir / "@.users.sql") || length(member(a, "users")) > 0;
  info.ddl_only = flag_is(member(member(a, "options"), "ddlOnly"), true);
  info.data_bytes = count(member(d, "dataBytes"));
  // These two maps come from @.done.json, so without it the tables have no row or byte counts.
  const json::Value* table_bytes = member(d, "tableDataBytes");
  const json::Value* table_rows = member(d, "tableRows");
  const json::Value* schemas = member(a, "schemas");
  const json::Value* basenames = member(a, "basenames");
  if (schemas && schemas->is_array()) {
    for (const auto& s : schemas->as_array()) {
      if (!s.is_string()) continue;
      DumpSchema schema;
      schema.name = s.as_string();
      const std::string base = base_of(basenames, schema.name, schema.name);
      // Base names come from the dump's own JSON, so one that plain_file_name refuses is never
      // joined to the path. The schema is then listed all the same, just without tables or other
      // contents.
      auto meta = verify::plain_file_name(base) ? read_json(dir / (base + ".json")) : std::nullopt;
      if (meta) {
        const json::Value* m = &*meta;
        schema.views = length(member(m, "views"));
        schema.routines = length(member(m, "functions")) + length(member(m, "procedures"));
        schema.events = length(member(m, "events"));
        const json::Value* tables = member(m, "tables");
        const json::Value* tbases = member(m, "basenames");
        if (tables && tables->is_array()) {
          for (const auto& t : tables->as_array()) {
            if (!t.is_string()) continue;
            const std::string& name = t.as_string();
            // The name handed over beside the map joins the schema's base name and the table:
            // "shop@orders" for table orders in a schema with base name shop.
            const std::string tbase = base_of(tbases, name, fmt::format("{}@{}", base, name));
            auto tmeta = verify::plain_file_name(tbase) ? read_json(dir / (tbase + ".json")) : std::nullopt;
            if (tmeta) {
              // Triggers are summed over the schema's tables, whereas the compression is that of
              // the first table that states one.
              schema.triggers += length(member(&*tmeta, "triggers"));
              if (!info.compression) info.compression = text(member(&*tmeta, "compression"));
            }
            // Rows come before bytes here. Both are the same kind of value, so swapping them would
            // still compile.
            schema.tables.push_back({count(member(member(table_rows, schema.name), name)),
                                     count(member(member(table_bytes, schema.name), name)), name});
          }
        }
        // Largest first, with an unknown size as 0 and ties by name: sizes a 5, b unknown, c 9
        // give c, a, b.
        std::stable_sort(schema.tables.begin(), schema.tables.end(), [](const DumpTable& x, const DumpTable& y) {
          const std::uint64_t bx = x.bytes.value_or(0), by = y.bytes.value_or(0);
          if (bx != by) return bx > by;
          return x.name < y.name;
        });
      }
      info.schemas.push_back(std::move(schema));
    }
  }
  // The top-level value counts only when no table file named a compression.
  if (!info.compression) info.compression = text(member(a, "compression"));
  info.size_on_disk = dir_size(dir);
  return info;
}

// Sums the sizes of regular files with an explicit stack in place of recursion. A folder that
// can't be opened adds nothing, and an error midway ends that folder only, so the total can be too
// low but the call does not fail over it.
std::uint64_t dir_size(const fs::path& dir) {
  std::uint64_t total = 0;
  std::vector<fs::path> stack{dir};
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      struct stat st {};
      // lstat does not follow symbolic links, so they are neither counted nor entered and a link
      // to a parent folder can't cause an endless walk. An entry that has vanished meanwhile is
      // skipped.
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode))
        total += static_cast<std::uint64_t>(st.st_size);
      else if (S_ISDIR(st.st_mode))
        stack.push_back(it->path());
    }
  }
  return total;
}

}  // namespace tavix_core::backup::dump_info
