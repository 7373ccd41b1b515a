// The backup preflight and the fixes checks offer.

#include <fmt/format.h>

#include <algorithm>

#include "tavix/backup/preflight.hpp"
#include "tavix/backup/system.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::backup::preflight {

namespace {

// The WHERE piece that limits information_schema.TABLES to the scope; an
// empty list selects nothing.
std::string scope_filter(const types::Scope& scope, const db::Connection& conn) {
  // Each name goes through the connection's literal before it enters the SQL, so a quote in a
  // schema or table name can't break the query.
  auto joined = [&](const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
      if (!out.empty()) out += ",";
      out += conn.literal(n);
    }
    return out;
  };
  if (const auto* s = std::get_if<types::Scope::Schemas>(&scope.member)) {
    // MySQL rejects an empty IN () as a syntax error, so an empty list becomes a condition that is
    // never true.
    if (s->schemas.empty()) return "1 = 0";
    return ::fmt::format("TABLE_SCHEMA IN ({})", joined(s->schemas));
  }
  if (const auto* t = std::get_if<types::Scope::Tables>(&scope.member)) {
    if (t->tables.empty()) return "1 = 0";
    return ::fmt::format("TABLE_SCHEMA = {} AND TABLE_NAME IN ({})", conn.literal(t->schema), joined(t->tables));
  }
  // Any other scope means the whole server without its system schemas.
  return "TABLE_SCHEMA NOT IN ('mysql','sys','information_schema','performance_schema')";
}

// A row that is too short counts as zero here and as empty text in cell_text, so callers can index
// without a length check.
std::uint64_t cell_count(const db::Row& row, std::size_t i) { return i < row.size() ? db::parse_count(row[i]) : 0; }

std::string cell_text(const db::Row& row, std::size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// A failed query gives an empty list, the same as an account without grants. In source_checks that
// leads to the missing-privilege note and not to an error.
std::vector<std::string> grant_lines(const Result<std::vector<db::Row>>& rows) {
  std::vector<std::string> out;
  if (!rows.ok()) return out;
  for (const auto& r : *rows)
    if (!r.empty() && r[0]) out.push_back(*r[0]);
  return out;
}

// The database half; an error ends it with the "Can't connect" check.
asio::awaitable<Status> source_checks(const types::Credentials& credentials, const types::Scope& scope,
                                      const types::DumpOptions& options, const std::filesystem::path& dest,
                                      std::vector<Check>& out) {
  // Findings go into the caller's list as they arise, so those added before a later error stay in
  // the result.
  auto connected = co_await db::connect(credentials);
  if (!connected.ok()) co_return connected.error();
  auto conn = *connected;
  const std::string filter = scope_filter(scope, *conn);

  // SUM over no rows is NULL, which COALESCE turns into 0, so an empty scope still reads as zero
  // tables and zero bytes. TABLE_ROWS is only an estimate for InnoDB, hence the "~" in the
  // message.
  auto size = co_await db::one(conn, ::fmt::format("SELECT COALESCE(SUM(DATA_LENGTH),0), COUNT(*), "
                                                   "COALESCE(SUM(TABLE_ROWS),0) FROM information_schema.TABLES "
                                                   "WHERE TABLE_TYPE='BASE TABLE' AND {}",
                                                   filter));
  if (!size.ok()) co_return size.error();
  const std::uint64_t data = cell_count(*size, 0), tables = cell_count(*size, 1), rows = cell_count(*size, 2);
  const std::uint64_t estimate = estimate_bytes(data, options.compression);
  out.emplace_back(
      0,
      ::fmt::format("{} tables, ~{} rows, {} of data", tables, tavix_core::fmt::compact(rows),
                    tavix_core::fmt::bytes(data)),
      ::fmt::format("Estimated dump size {} ({})", tavix_core::fmt::bytes(estimate), types::text(options.compression)));
  if (auto c = free_space_check(system::free_space(dest), estimate)) out.push_back(std::move(*c));

  auto other = co_await db::strings(conn, ::fmt::format("SELECT TABLE_SCHEMA, TABLE_NAME, ENGINE FROM "
                                                        "information_schema.TABLES WHERE TABLE_TYPE='BASE TABLE' "
                                                        "AND ENGINE <> 'InnoDB' AND {} LIMIT 50",
                                                        filter));
  if (!other.ok()) co_return other.error();
  if (!other->empty()) {
    // Twelve tables give the title "12 non-transactional tables", with eight names and an
    // ellipsis. The query stops at 50 rows, so 50 is shown as "50+" because there may be more.
    const std::size_t n = other->size();
    std::string listing;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 8); ++i) {
      const auto& r = (*other)[i];
      if (!listing.empty()) listing += ", ";
      listing += ::fmt::format("{}.{} ({})", cell_text(r, 0), cell_text(r, 1), cell_text(r, 2));
    }
    if (n > 8) listing += ", \u2026";
    out.emplace_back(2, ::fmt::format("{}{} non-transactional table{}", n, n == 50 ? "+" : "", n == 1 ? "" : "s"),
                     ::fmt::format("{}. They are only consistent if nothing writes to them during the dump (a "
                                   "consistent snapshot covers InnoDB only).",
                                   listing));
  }

  // The checks below concern only the snapshot, so a dump without one ends here and the grants
  // aren't read.
  if (!options.consistent) {
    out.emplace_back(2, "Not a consistent snapshot",
                     "Tables are read at different moments; rows written during the dump may be partly included. "
                     "Turn on Consistent for a point-in-time backup.");
    co_return Status{};
  }
  const auto grants = grant_lines(co_await db::strings(conn, "SHOW GRANTS"));
  // Only grants on *.* count, because RELOAD and BACKUP_ADMIN exist only at the global level.
  // MySQL may spread them over several lines, so a match in any line is enough.
  auto global_has = [&](std::string_view what) {
    return std::any_of(grants.begin(), grants.end(), [&](const std::string& g) {
      return g.find(" ON *.* ") != std::string::npos &&
             (g.find("ALL PRIVILEGES") != std::string::npos || g.find(what) != std::string::npos);
    });
  };
  if (!global_has("RELOAD") && !global_has("BACKUP_ADMIN"))
    out.emplace_back(1, "No RELOAD or BACKUP_ADMIN",
                     "MySQL Shell falls back to LOCK TABLES for the snapshot. If its consistency check fails on a "
                     "busy server, Tavix retries without it automatically.");
  out.emplace_back(1, "Avoid schema changes during the dump",
                   "ALTER/CREATE/DROP while the dump runs can make it fail or miss objects. Data writes to InnoDB "
                   "tables are fine.");
  co_return Status{};
}

}  // namespace

// The list is empty both when the server has no schemas and when the target was never filled in,
// so an empty answer doesn't prove a name is free.
std::vector<std::string> Preflight::existing_names() const {
  std::vector<std::string> out;
  if (target)
    for (const auto& s : target->schemas) out.push_back(s.name);
  return out;
}

// Puts the highest level first. The sort is stable, so checks of equal level keep the order in
// which they were added.
void sort_checks(std::vector<Check>& checks) {
  std::stable_sort(checks.begin(), checks.end(), [](const Check& a, const Check& b) { return a.level > b.level; });
}

// The factor models the size after compression and 1.15 adds a margin. For 1,000,000 bytes of data
// this gives about 517,500 with Zstd, 575,000 with Gzip and 1,207,500 otherwise.
std::uint64_t estimate_bytes(std::uint64_t data_bytes, types::Compression compression) {
  const double factor = compression == types::Compression::Zstd   ? 0.45
                        : compression == types::Compression::Gzip ? 0.5
                                                                  : 1.05;
  return static_cast<std::uint64_t>(static_cast<double>(data_bytes) * factor * 1.15);
}

std::optional<Check> free_space_check(std::optional<std::uint64_t> free_bytes, std::uint64_t estimate) {
  // Unknown free space produces no check at all, and space exactly equal to the estimate is
  // enough.
  if (!free_bytes || *free_bytes >= estimate) return std::nullopt;
  return Check(3, "Not enough free disk space",
               ::fmt::format("{} free at the destination, the dump needs about {}. Pick another folder or free some "
                             "space.",
                             tavix_core::fmt::bytes(*free_bytes), tavix_core::fmt::bytes(estimate)));
}

// The parameters are taken by value so that they live in the coroutine's frame across each
// suspension; source_checks can then borrow them by reference because it is awaited right here.
asio::awaitable<Preflight> backup(std::filesystem::path dest, types::Credentials credentials, types::Scope scope,
                                  types::DumpOptions options, bool native) {
  Preflight result;
  auto local = [dest, native] { return backup_checks(dest, native); };
  // The local checks go through run_blocking and assign the list, so they must come before
  // source_checks, which appends to it.
  result.checks = co_await run_blocking(std::move(local));
  auto done = co_await source_checks(credentials, scope, options, dest, result.checks);
  if (!done.ok())
    result.checks.emplace_back(
        3, ::fmt::format("Can't connect to {}:{}", credentials.profile.host, credentials.profile.port),
        done.error().text());
  sort_checks(result.checks);
  co_return result;
}

asio::awaitable<Status> apply_fix(types::Credentials credentials, CheckFix fix) {
  // Only this fix changes the server. Every other value reports success without connecting.
  if (fix != CheckFix::EnableLocalInfile) co_return Status{};
  // The read-only rule is applied before any connection is opened.
  if (credentials.profile.read_only) co_return Error::read_only("This connection is read-only.");
  auto conn = co_await db::connect(credentials);
  if (!conn.ok()) co_return conn.error();
  // SET GLOBAL affects the running server only and is lost on restart. An account without the
  // privilege gets the server's error back.
  auto set = co_await db::strings(*conn, "SET GLOBAL local_infile = ON");
  if (!set.ok()) co_return set.error();
  co_return Status{};
}

}  // namespace tavix_core::backup::preflight
