/*
 * Builds the JavaScript that MySQL Shell runs for a dump or a load, and writes it to disk.
 * dump_script and load_script collect options in a JSON object, then wrap puts that object and one
 * util call into a try block that prints a success or an error marker. Values enter the script
 * through js, which makes them literals, so names and paths can't end a string early. run looks
 * for those markers in the output to judge the result.
 */
#include "tavix/backup/shell/script.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/json/write.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/process/child.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {

namespace {

using types::Compression;
using types::Content;
using types::DeferIndexes;
using types::RestoreMode;

constexpr std::uint32_t kMaxThreads = 128;

std::string path_text(const std::filesystem::path& p) { return chars::utf8_lossy(p.native()); }

// Gives "zstd;level=3" for zstd with level 3 and plain "zstd" without a level. None returns first,
// so a level set beside it is ignored.
std::string compression_text(const types::DumpOptions& o) {
  if (o.compression == Compression::None) return "none";
  std::string name(types::text(o.compression));
  if (o.level) return ::fmt::format("{};level={}", name, *o.level);
  return name;
}

std::string_view defer_text(DeferIndexes d) {
  switch (d) {
    case DeferIndexes::Off:
      return "off";
    case DeferIndexes::Fulltext:
      return "fulltext";
    case DeferIndexes::All:
      return "all";
  }
  return "off";
}

std::string trimmed(std::string_view s) { return std::string(chars::trim_white_space(s)); }

}  // namespace

std::string js(const json::Value& v) {
  // JSON allows U+2028 and U+2029 raw in a string; older JavaScript reads
  // them as line ends. They only occur inside strings here, so escaping
  // them keeps the same value.
  std::string text = json::to_compact(v);
  // Both characters share the bytes E2 80 and differ in the third, A8 or A9. Others with that
  // start, such as the en dash E2 80 93, are stepped over unchanged.
  for (std::size_t at = 0; (at = text.find("\xE2\x80", at)) != std::string::npos;) {
    if (at + 2 < text.size() && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
      const bool line = text[at + 2] == '\xA8';
      text.replace(at, 3, line ? "\\u2028" : "\\u2029");
      // The escape is six characters long, so the search goes on right behind it.
      at += 6;
    } else {
      at += 2;
    }
  }
  return text;
}

// call is pasted in as code, so callers must pass each value in it through js first; it may refer
// to opts. The success marker is printed only after call returns. The catch block prints the error
// marker and throws again, so the failure isn't swallowed. Doubled braces are how fmt writes a
// single one.
std::string wrap(const json::Object& opts, std::string_view call) {
  return ::fmt::format(
      "const opts = {};\ntry {{\n  {};\n  println({});\n}} catch (e) {{\n  println({} + (e.message || String(e)));\n"
      "  throw e;\n}}\n",
      js(opts), call, js(kResultOk), js(kResultError));
}

// An explicit request is capped, so 200 becomes 128. With 0 the processor count decides: 8 gives
// 8, 1 gives 2, and an unknown count of 0 gives 4.
std::uint32_t thread_count(std::uint32_t requested, unsigned processors) {
  if (requested > 0) return std::min(requested, kMaxThreads);
  if (processors == 0) return 4;
  return std::max(processors, 2u);
}

std::uint32_t thread_count(std::uint32_t requested) { return thread_count(requested, process::processor_count()); }

// Turns "shop.orders" into `shop`.`orders`, splitting at the first dot, so "a.b.c" becomes
// `a`.`b.c`. An entry that holds a backtick is taken as already quoted and returned as it is.
std::string quote_qualified(std::string_view entry) {
  if (entry.find('`') != std::string_view::npos) return std::string(entry);
  size_t dot = entry.find('.');
  if (dot == std::string_view::npos) return ::fmt::format("`{}`", entry);
  return ::fmt::format("`{}`.`{}`", entry.substr(0, dot), entry.substr(dot + 1));
}

// Empty lists are left out of the options. Only the instance and schema dumps call this; a table
// dump names its tables in the call itself.
void filters(json::Object& opts, const types::DumpOptions& options) {
  auto quoted = [](const std::vector<std::string>& list) {
    json::Array out;
    for (const auto& e : list) out.emplace_back(quote_qualified(e));
    return out;
  };
  if (!options.include_tables.empty()) opts.add("includeTables", quoted(options.include_tables));
  if (!options.exclude_tables.empty()) opts.add("excludeTables", quoted(options.exclude_tables));
}

std::string dump_script(const types::Scope& scope, const std::filesystem::path& folder, const types::DumpOptions& o) {
  json::Object opts;
  opts.add("threads", thread_count(o.threads)).add("consistent", o.consistent);
  // Skipping the checks has a meaning only for a consistent dump, so the option is left out
  // otherwise.
  if (o.consistent && o.skip_consistency_checks) opts.add("skipConsistencyChecks", true);
  opts.add("showProgress", true).add("checksum", o.checksum).add("compression", compression_text(o));
  // A blank chunk size turns chunking off instead of sending an empty bytesPerChunk.
  if (std::string chunk = trimmed(o.bytes_per_chunk); !chunk.empty())
    opts.add("bytesPerChunk", chunk);
  else
    opts.add("chunking", false);
  if (std::string rate = trimmed(o.max_rate); !rate.empty()) opts.add("maxRate", rate);
  if (o.content == Content::DdlOnly) opts.add("ddlOnly", true);
  if (o.content == Content::DataOnly) opts.add("dataOnly", true);
  opts.add("triggers", o.triggers);

  const std::string dir = js(path_text(folder));
  if (std::holds_alternative<types::Scope::Instance>(scope.member)) {
    opts.add("users", o.users).add("routines", o.routines).add("events", o.events);
    if (!o.exclude_schemas.empty()) opts.add("excludeSchemas", json::string_array(o.exclude_schemas));
    filters(opts, o);
    return wrap(opts, ::fmt::format("util.dumpInstance({}, opts)", dir));
  }
  if (const auto* s = std::get_if<types::Scope::Schemas>(&scope.member)) {
    opts.add("routines", o.routines).add("events", o.events);
    filters(opts, o);
    return wrap(opts, ::fmt::format("util.dumpSchemas({}, {}, opts)", js(json::string_array(s->schemas)), dir));
  }
  // Tables is the alternative left after the two tests above; std::get would throw on another one.
  // This dump gets no users, routines, events or filter options.
  const auto& t = std::get<types::Scope::Tables>(scope.member);
  return wrap(opts,
              ::fmt::format("util.dumpTables({}, {}, {}, opts)", js(t.schema), js(json::string_array(t.tables)), dir));
}

std::string load_script(const std::filesystem::path& folder, const std::filesystem::path& progress_file,
                        const types::RestoreOptions& o) {
  json::Object opts;
  opts.add("threads", thread_count(o.threads))
      .add("showProgress", true)
      .add("progressFile", path_text(progress_file))
      .add("resetProgress", o.reset_progress)
      .add("deferTableIndexes", defer_text(o.defer_indexes))
      .add("analyzeTables", o.analyze ? "on" : "off")
      .add("skipBinlog", o.skip_binlog)
      .add("ignoreVersion", o.ignore_version)
      .add("ignoreExistingObjects", o.mode == RestoreMode::Merge)
      .add("loadUsers", o.load_users);
  if (o.load_users) {
    // These accounts belong to the target server itself and must not come from the dump. Ignoring
    // grant errors lets the load go on when a GRANT can't be applied there.
    opts.add("excludeUsers", json::Array{"root", "mysql.sys", "mysql.session", "mysql.infoschema"})
        .add("handleGrantErrors", "ignore");
  }
  opts.add("loadDdl", o.load_ddl).add("loadData", o.load_data).add("dryRun", o.dry_run);
  // Checksums are compared against loaded rows, so they are asked for only when data is loaded.
  if (o.load_data && o.checksum) opts.add("checksum", true);
  // A target name wins over the schema list: with both set, only "schema" is sent.
  std::string target = trimmed(o.name);
  if (!target.empty())
    opts.add("schema", target);
  else if (!o.schemas.empty())
    opts.add("includeSchemas", json::string_array(o.schemas));
  return wrap(opts, ::fmt::format("util.loadDump({}, opts)", js(path_text(folder))));
}

// O_EXCL makes an existing path an error, so no file is overwritten, and mode 0600 keeps the
// script to its owner from the start. If a write fails the partial file stays, and the caller has
// to remove it.
Status write_private(const std::filesystem::path& path, std::string_view contents) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::io(os_error_text(errno));
  while (!contents.empty()) {
    // write may take only part of the buffer: the loop drops the written part and goes on. EINTR
    // is retried; a return of 0 is an error, as it would loop forever.
    ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string reason = n < 0 ? os_error_text(errno) : "failed to write whole buffer";
      ::close(fd);
      return Error::io(std::move(reason));
    }
    contents.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 && errno != EINTR) return Error::io(os_error_text(errno));
  return {};
}

}  // namespace tavix_core::backup::shell
