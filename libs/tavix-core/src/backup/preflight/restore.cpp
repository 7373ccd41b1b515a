// The restore preflight: the dump, MySQL Shell, and the target server.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>

#include "tavix/backup/preflight.hpp"
#include "tavix/backup/shell.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/backup/system.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::backup::preflight {

namespace {

// Packet limits below 16 MiB draw a warning; exactly 16 MiB does not.
constexpr std::uint64_t kSmallPacket = 16ull * 1024 * 1024;
constexpr double kRestoreGrowth = 1.6;

// A missing column and a NULL both read as empty text, which the callers treat as "not known" or
// "off".
std::string cell(const db::Row& row, std::size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// The server reports a switch as 1 through SELECT @@name but as ON through SHOW VARIABLES, so both
// forms are accepted.
bool is_on(std::string_view v) { return v == "1" || chars::iequals(v, "ON"); }

// The whole text has to be a number in range. Empty text, "-1", "33x" and a value too large for 64
// bits all give no value.
std::optional<std::uint64_t> unsigned_of(std::string_view v) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

// Compares major and minor only. A dump from 8.0 going to 5.7, or from 8.4 to 8.0, counts as a
// move to an older server; 5.7 to 8.0 gets a note; 8.0 to 8.4 adds nothing.
void version_checks(const dump_info::DumpInfo& dump, const TargetInfo& info, const types::RestoreOptions& options,
                    std::vector<Check>& out) {
  // A dump that doesn't record its server version can't be compared, so nothing is reported.
  if (!dump.server_version) return;
  const auto [dump_major, dump_minor] = major_minor(*dump.server_version);
  const auto [major, minor] = major_minor(info.version);
  if (major < dump_major || (major == dump_major && minor < dump_minor)) {
    // With ignore_version already on, the finding drops from level 3 to 2 and carries no fix,
    // since the fix would be to turn that option on.
    Check c(options.ignore_version ? 2 : 3,
            ::fmt::format("Dump is from a newer server: {} \u2192 {}", *dump.server_version, info.version),
            "Loading into an older server can fail on newer syntax or collations (e.g. utf8mb4_0900 on 5.7). Turn on "
            "\u201cIgnore version\u201d to try anyway.");
    if (!options.ignore_version) c.fix = CheckFix::IgnoreVersion;
    out.push_back(std::move(c));
  } else if (major != dump_major) {
    out.emplace_back(1, ::fmt::format("Version change {} \u2192 {}", *dump.server_version, info.version),
                     "Loading into a newer major version is supported.");
  }
}

// Judges by the global grants alone. Missing ones give a warning and not a level 3 finding,
// because a grant on the target database, which isn't examined here, may be sufficient.
void grant_checks(const Result<std::vector<db::Row>>& rows, const std::string& user, std::vector<Check>& out) {
  if (!rows.ok()) return;
  std::vector<std::string> global;
  bool any = false;
  for (const auto& r : *rows) {
    if (r.empty() || !r[0]) continue;
    any = true;
    if (r[0]->find(" ON *.* ") != std::string::npos) global.push_back(*r[0]);
  }
  // No readable grant line means nothing is known about the account, so no check is added instead
  // of a misleading warning.
  if (!any) return;
  auto has = [&](std::string_view what) {
    return std::any_of(global.begin(), global.end(),
                       [&](const std::string& g) { return g.find(what) != std::string::npos; });
  };
  if (has("ALL PRIVILEGES")) {
    out.emplace_back(0, "Account has ALL PRIVILEGES", user);
    return;
  }
  std::vector<std::string> missing;
  for (const char* p : {"CREATE", "INSERT", "ALTER", "INDEX", "DROP", "REFERENCES"})
    if (!has(p)) missing.emplace_back(p);
  if (missing.empty())
    out.emplace_back(0, "Account can create and load tables", user);
  else
    out.emplace_back(2, "Some privileges may be missing",
                     ::fmt::format("No global {} for {}. Database-level grants may still cover the target; otherwise "
                                   "the load stops part-way.",
                                   ::fmt::join(missing, ", "), user));
}

void disk_checks(const types::Credentials& credentials, const dump_info::DumpInfo& dump, const std::string& datadir,
                 std::vector<Check>& out) {
  // A dump holding 10 GB of data needs about 16 GB. If the dump has no recorded size, need stays 0
  // and known keeps that 0 from being shown or compared.
  const bool known = dump.data_bytes.has_value();
  const std::uint64_t need =
      known ? static_cast<std::uint64_t>(static_cast<double>(*dump.data_bytes) * kRestoreGrowth) : 0;
  // The data folder is a path on the server's own machine, so its free space can be measured only
  // when the server runs on this one. For a remote server the user gets the figure to check
  // instead.
  if (!is_local_host(credentials.profile.host)) {
    out.emplace_back(1, "Server disk space unknown",
                     ::fmt::format("Remote server: make sure it has about {} free.",
                                   known ? tavix_core::fmt::bytes(need) : std::string("1.6 \u00d7 the dump's data")));
    return;
  }
  const auto free = datadir.empty() ? std::nullopt : system::free_space(datadir);
  // Without both numbers there is nothing to compare, and the check is left out.
  if (!free || !known) return;
  if (*free < need)
    out.emplace_back(3, ::fmt::format("Not enough disk on the server: {} free", tavix_core::fmt::bytes(*free)),
                     ::fmt::format("The restored data needs about {} (dump data {} \u00d7 1.6 for indexes and logs).",
                                   tavix_core::fmt::bytes(need), tavix_core::fmt::bytes(*dump.data_bytes)));
  else
    out.emplace_back(0, ::fmt::format("{} free on the server's disk", tavix_core::fmt::bytes(*free)),
                     ::fmt::format("about {} needed", tavix_core::fmt::bytes(need)));
}

std::vector<TargetSchema> schemas_of(const std::vector<db::Row>& rows) {
  std::vector<TargetSchema> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    out.push_back({cell(r, 0), r.size() > 1 ? db::parse_count(r[1]) : 0, r.size() > 2 ? db::parse_count(r[2]) : 0});
  return out;
}

// Decides whether the swap can work. Findings that rule it out end the function with a successful
// status; only a failed query returns an error, which run_target_checks passes on.
asio::awaitable<Status> replace_checks(const std::shared_ptr<db::Connection>& conn, const dump_info::DumpInfo& dump,
                                       const std::vector<std::string>& targets, std::vector<Check>& out) {
  // The swap handles exactly one database, so an empty target list is refused here as well.
  if (targets.size() != 1) {
    out.emplace_back(3, "Replace needs a single database",
                     "Replace loads into a temporary database and swaps it in, one database at a time. Restore a "
                     "single-database dump or pick one database.");
    co_return Status{};
  }
  const std::string& target = targets.front();
  auto counted = co_await db::one(
      conn, "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = " + conn->literal(target));
  if (!counted.ok()) co_return counted.error();
  const std::uint64_t on_server = counted->empty() ? 0 : db::parse_count((*counted)[0]);
  std::uint64_t in_dump = 0, others = 0;
  for (const auto& s : dump.schemas) {
    in_dump += s.triggers;
    others += s.views + s.routines + s.events;
  }
  // Triggers on either side rule the swap out: the current tables must move out to the old-tables
  // database, and the loaded ones must move in from the temporary one.
  if (on_server > 0 || in_dump > 0) {
    out.emplace_back(3, "Replace can't swap tables with triggers",
                     "MySQL can't move tables that have triggers between databases, so the safe swap isn't possible. "
                     "Restore under a new name, then switch over yourself.");
    co_return Status{};
  }
  out.emplace_back(1, "Replace is a safe swap",
                   ::fmt::format("Loads into `{}`, verifies row counts, then swaps all tables into `{}` in one atomic "
                                 "RENAME. The current tables move to `{}__old_<time>`.",
                                 replace_temp_name(dump.path, target), target, target));
  // Views, routines and events don't take part in the table rename, so the user is told what will
  // be left behind.
  if (others > 0)
    out.emplace_back(2, ::fmt::format("{} views/routines/events are not swapped", others),
                     ::fmt::format("Only tables are swapped. Views, routines and events already in `{}` stay as they "
                                   "are; the dump's versions are discarded with the temporary database.",
                                   target));
  co_return Status{};
}

}  // namespace

// An exact, case-sensitive comparison. Any other spelling, such as this machine's own network
// name, counts as remote.
bool is_local_host(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

// Appends to out while it goes, so out must outlive the coroutine, and checks added before an
// error remain in the list. Failures to connect or to read the variables, the schema list or the
// trigger count end it with an error; a failed grants query or binary log probe does not.
asio::awaitable<Result<TargetInfo>> run_target_checks(types::Credentials credentials, dump_info::DumpInfo dump,
                                                      types::RestoreOptions options, std::vector<Check>& out,
                                                      bool shell_loads) {
  const auto& profile = credentials.profile;
  auto connected = co_await db::connect(credentials);
  if (!connected.ok()) co_return connected.error();
  const auto conn = *connected;

  // MariaDB has neither @@server_uuid nor @@super_read_only: those two are
  // read by name, absent meaning empty and off.
  auto vars = co_await db::one(
      conn, "SELECT @@version, @@local_infile, @@hostname, @@port, @@read_only, @@max_allowed_packet, @@datadir");
  if (!vars.ok()) co_return vars.error();
  auto optional_vars =
      co_await db::strings(conn, "SHOW GLOBAL VARIABLES WHERE Variable_name IN ('server_uuid','super_read_only')");
  if (!optional_vars.ok()) co_return optional_vars.error();
  std::string super_read_only;
  TargetInfo info;
  // A variable the server doesn't know returns no row, so its text simply stays empty.
  for (const auto& r : *optional_vars) {
    if (cell(r, 0) == "server_uuid") info.server_uuid = cell(r, 1);
    if (cell(r, 0) == "super_read_only") super_read_only = cell(r, 1);
  }
  info.version = cell(*vars, 0);
  info.local_infile = is_on(cell(*vars, 1));
  info.hostname = cell(*vars, 2);
  const auto port = unsigned_of(cell(*vars, 3));
  // A port that can't be read or exceeds 65535 is replaced by the profile's: "3307" is used as it
  // is, "70000" is not.
  info.port = port && *port <= 65535 ? static_cast<std::uint16_t>(*port) : profile.port;

  out.emplace_back(0, ::fmt::format("Connected to MySQL {}", info.version),
                   ::fmt::format("{}@{}:{}", profile.user, profile.host, profile.port));
  // super_read_only came from SHOW VARIABLES and normally reads ON, while @@read_only reads 1, so
  // the two are tested differently.
  if (cell(*vars, 4) == "1" || super_read_only == "1" || chars::iequals(super_read_only, "ON"))
    out.emplace_back(3, "Server is read-only",
                     "@@read_only / @@super_read_only is ON on the target (a replica?). Loading would fail.");
  // local_infile matters only when MySQL Shell does the loading and there is data to load;
  // otherwise a server with it off is no obstacle.
  if (shell_loads && options.load_data) {
    if (info.local_infile) {
      out.emplace_back(0, "local_infile is ON", "Parallel data loading is allowed.");
    } else {
      Check c(3, "local_infile is OFF",
              "MySQL Shell loads data with LOAD DATA LOCAL INFILE, which this server rejects. Enabling it needs "
              "SYSTEM_VARIABLES_ADMIN.");
      // Passing this value to apply_fix switches the setting on.
      c.fix = CheckFix::EnableLocalInfile;
      out.push_back(std::move(c));
    }
  }
  version_checks(dump, info, options, out);
  // An unreadable or zero value is skipped, so that a failed reading doesn't pass for a tiny
  // limit.
  if (const auto packet = unsigned_of(cell(*vars, 5)); packet && *packet >= 1 && *packet < kSmallPacket)
    out.emplace_back(2, ::fmt::format("max_allowed_packet is {}", tavix_core::fmt::bytes(*packet)),
                     "Rows with large BLOB/TEXT values may be rejected. 64 MB or more is recommended (SET GLOBAL "
                     "max_allowed_packet).");
  grant_checks(co_await db::strings(conn, "SHOW GRANTS"), profile.user, out);
  // A restore of definitions alone needs little room, so the disk is checked only when data is
  // loaded.
  if (options.load_data) disk_checks(credentials, dump, cell(*vars, 6), out);
  if (options.skip_binlog) {
    // Assigns the variable its current value. That changes nothing, yet the server demands the
    // same privilege as for a real change, so an error shows in advance that the restore can't
    // turn the log off.
    auto set = co_await db::strings(conn, "SET SESSION sql_log_bin = @@SESSION.sql_log_bin");
    if (!set.ok()) {
      Check c(2, "Binary log will stay on",
              "This account can't change sql_log_bin (needs SESSION_VARIABLES_ADMIN). The restore retries with "
              "binary logging on; replicas will receive the data.");
      c.fix = CheckFix::KeepBinlog;
      out.push_back(std::move(c));
    }
  }

  // The LEFT JOIN keeps schemas that have no tables. COUNT(T.TABLE_NAME) skips the NULL such a
  // schema gets and gives 0, where COUNT(*) would give 1.
  auto listed = co_await db::strings(
      conn,
      "SELECT S.SCHEMA_NAME, COUNT(T.TABLE_NAME), COALESCE(SUM(T.DATA_LENGTH + T.INDEX_LENGTH),0) FROM "
      "information_schema.SCHEMATA S LEFT JOIN information_schema.TABLES T ON T.TABLE_SCHEMA = S.SCHEMA_NAME "
      "GROUP BY S.SCHEMA_NAME");
  if (!listed.ok()) co_return listed.error();
  info.schemas = schemas_of(*listed);

  const auto targets = target_schemas(dump, options);
  bool any = false;
  for (const auto& s : info.schemas) {
    // Names are compared without regard to case, because some servers fold them; on a
    // case-sensitive server this can also flag a database that differs only in case.
    const bool hit =
        std::any_of(targets.begin(), targets.end(), [&](const std::string& t) { return chars::iequals(t, s.name); });
    if (!hit) continue;
    any = true;
    // An existing database with tables is a warning, an empty one just a note.
    out.emplace_back(s.tables > 0 ? 2 : 1, ::fmt::format("`{}` already exists", s.name),
                     ::fmt::format("{} tables, {}", s.tables, tavix_core::fmt::bytes(s.bytes)));
  }
  if (!any) out.emplace_back(0, "Target database is new", ::fmt::format("{}", ::fmt::join(targets, ", ")));
  // Runs last among the checks that query the server, and only Replace needs it. An error here
  // discards the collected target details, but not the checks.
  if (options.mode == types::RestoreMode::Replace)
    if (auto r = co_await replace_checks(conn, dump, targets, out); !r.ok()) co_return r.error();
  if (same_server(dump, info)) out.emplace_back(1, "Same server as the backup", "The dump was taken from this server.");
  co_return info;
}

// Gathers every finding instead of stopping at the first: an incomplete dump or a missing MySQL
// Shell doesn't keep the server from being checked.
asio::awaitable<Preflight> restore(types::Credentials credentials, dump_info::DumpInfo dump,
                                   types::RestoreOptions options, bool native) {
  Preflight result;
  // This is a reference into the result, so whatever run_target_checks appends lands there
  // directly.
  auto& out = result.checks;
  if (dump.complete) {
    std::size_t tables = 0;
    for (const auto& s : dump.schemas) tables += s.tables.size();
    out.emplace_back(0, ::fmt::format("Dump is complete ({} tables)", tables), dump.path.string());
  } else {
    out.emplace_back(3, "Dump is incomplete",
                     "@.done.json is missing: the backup was interrupted or is still running.");
  }
  if (!native) {
    // The search for MySQL Shell goes through run_blocking, and it is skipped when the built-in
    // engine does the restore.
    auto locate = [] { return shell::locate(); };
    auto found = co_await run_blocking(std::move(locate));
    if (found.ok())
      out.emplace_back(0, "MySQL Shell found", found->string());
    else
      out.emplace_back(3, "MySQL Shell missing", found.error().text());
  } else if (!dump.native) {
    out.emplace_back(3, "Needs MySQL Shell",
                     "This dump was written by MySQL Shell; the built-in engine only restores its own dumps.");
  }
  // A name made up only of spaces counts as no name, so it doesn't trigger this finding.
  if (dump.schemas.size() > 1 && !chars::trim_space(options.name).empty())
    out.emplace_back(3, "Rename needs a single-database dump",
                     "A dump with several databases restores under their original names. Clear the target name or "
                     "pick one database.");
  // The last argument says whether MySQL Shell loads the data, which is the opposite of native.
  auto target = co_await run_target_checks(credentials, dump, options, out, !native);
  // On failure target stays unset, so existing_names returns an empty list.
  if (target.ok())
    result.target = std::move(*target);
  else
    out.emplace_back(3, ::fmt::format("Can't connect to {}:{}", credentials.profile.host, credentials.profile.port),
                     target.error().text());
  if (dump.users && options.load_users)
    out.emplace_back(2, "User accounts will be loaded",
                     "Accounts and grants from the dump are created on the target (root and system accounts are "
                     "skipped).");
  // Sorting waits until the last check is in, since later additions would otherwise sit below
  // milder ones.
  sort_checks(out);
  co_return result;
}

}  // namespace tavix_core::backup::preflight
