// Row keys and transactional apply of row changes.

#include "tavix/edit/apply.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "tavix/catalog/load.hpp"
#include "tavix/history/history.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::edit {

using Clock = std::chrono::steady_clock;

namespace {

// A session without a history records nothing. A change that succeeded passes its row count and no
// error; one that was refused or failed passes the error, with a count of 0 only when the
// statement ran but matched nothing.
void record(Session& s, const std::string& database, const std::string& sql, Clock::duration took,
            std::optional<std::uint64_t> affected, std::optional<std::string> error) {
  if (!s.history()) return;
  s.history()->record(history::HistoryEntry::create(s.config(), database, sql,
                                                    std::chrono::duration_cast<std::chrono::nanoseconds>(took),
                                                    std::nullopt, affected, std::move(error), "grid"),
                      s.driver());
}

// A column of the table and how a key compares it: TextForm for a type
// without a default btree operator class (json, xml, point, box: no equality
// or only a loose one), Float for a MySQL FLOAT, else Text.
struct TableColumn {
  std::string name;
  ValueKind kind = ValueKind::Text;
};

// PostgreSQL: domains by their base type, arrays by their element; a type
// passes when a default btree class takes it directly, through its pseudo
// type (enum, range, composite) or through an implicit binary cast (varchar).
constexpr std::string_view kPostgresColumns = R"(SELECT a.attname, NOT EXISTS (
  SELECT 1 FROM pg_type b LEFT JOIN pg_type e ON e.oid = b.typelem AND b.typcategory = 'A'
    CROSS JOIN LATERAL (SELECT COALESCE(e.oid, b.oid) AS oid, COALESCE(e.typtype, b.typtype) AS typtype) x
    JOIN pg_opclass o ON o.opcdefault JOIN pg_am m ON m.oid = o.opcmethod AND m.amname = 'btree'
  WHERE b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END
    AND (o.opcintype = x.oid
      OR o.opcintype = CASE x.typtype WHEN 'e' THEN 'anyenum'::regtype WHEN 'r' THEN 'anyrange'::regtype
                       WHEN 'm' THEN 'anymultirange'::regtype WHEN 'c' THEN 'record'::regtype END
      OR EXISTS (SELECT 1 FROM pg_cast c WHERE c.castsource = x.oid AND c.casttarget = o.opcintype
                 AND c.castmethod = 'b' AND c.castcontext = 'i')))
FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
WHERE a.attrelid = {}::regclass AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum)";

// An empty database name falls back to the connection's current one. DATA_TYPE is the bare type
// name, so FLOAT(10,2) and FLOAT UNSIGNED are flagged as well, while DOUBLE is not.
constexpr std::string_view kMysqlColumns =
    "SELECT COLUMN_NAME, DATA_TYPE = 'float' FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
    "COALESCE(NULLIF({}, ''), DATABASE()) AND TABLE_NAME = {} ORDER BY ORDINAL_POSITION";

// Asks over the leased connection, so the answer comes from inside the transaction that makes the
// changes. Both queries return a name and a yes/no flag; the dialect decides whether a set flag
// means TextForm or Float.
asio::awaitable<Result<std::vector<TableColumn>>> table_columns(Session& s, Lease& tx, const std::string& database,
                                                                const catalog::TableRef& table) {
  const Driver d = s.driver();
  const auto& q = s.value_quoting();
  std::string sql;
  if (d == Driver::Postgres)
    sql = ::fmt::format(kPostgresColumns, sql::quote_value_for(d, catalog::qualified(d, database, table), q));
  else if (d == Driver::Mysql)
    sql = ::fmt::format(kMysqlColumns, sql::quote_value_for(d, database, q), sql::quote_value_for(d, table.name, q));
  else
    co_return std::vector<TableColumn>{};
  auto found = co_await tx.rows(sql);
  if (!found) co_return std::move(found).error();
  std::vector<TableColumn> out;
  for (std::size_t r = 0; r < found->rows.size(); ++r) {
    // PostgreSQL writes a true boolean as "t" and MySQL as "1", so one test reads both.
    const bool flagged = found->s(r, 1) == "t" || found->s(r, 1) == "1";
    out.push_back({found->s(r, 0), !flagged                ? ValueKind::Text
                                   : d == Driver::Postgres ? ValueKind::TextForm
                                                           : ValueKind::Float});
  }
  co_return out;
}

// A key picks one row when a unique index's columns all hold a value in it.
bool unique_key(const ColumnValues& key, const std::vector<IndexInfo>& indexes) {
  for (const auto& ix : indexes) {
    // An index that lists no columns would leave covered true and pass for a unique key, so it is
    // skipped.
    if (!(ix.primary || ix.unique) || ix.columns.empty()) continue;
    bool covered = true;
    for (const auto& name : ix.columns) {
      bool held = false;
      // A NULL in the key does not count as held, because a unique index usually admits several
      // rows with NULL. With a unique index on (a, b), the key a = 1, b NULL may match many rows.
      for (const auto& v : key) held = held || (v.column == name && v.value);
      covered = covered && held;
    }
    if (covered) return true;
  }
  return false;
}

// How many different rows the key matches, every column compared exactly.
std::string distinct_matches_sql(Driver d, const std::string& database, const catalog::TableRef& table,
                                 const std::vector<TableColumn>& columns, const ColumnValues& key,
                                 const sql::ValueQuoting& q) {
  std::string exact;
  for (const auto& c : columns) {
    if (!exact.empty()) exact += ", ";
    const std::string col = sql::quote_ident_for(d, c.name);
    // The casts let DISTINCT tell apart what the column's own comparison may not. In MySQL "a" and
    // "A" become 61 and 41, which differ under a case-insensitive collation too; in PostgreSQL a
    // json value, which has no equality, becomes text that can be compared.
    exact +=
        d == Driver::Mysql ? ::fmt::format("HEX(CAST({} AS BINARY))", col) : ::fmt::format("CAST({} AS text)", col);
  }
  // The condition comes from where_key, as in the change itself, so both see the same rows. A
  // count of 1 means that all matching rows are identical in every column, and above 1 that they
  // differ.
  return ::fmt::format("SELECT COUNT(*) FROM (SELECT DISTINCT {} FROM {} WHERE {}) AS matched", exact,
                       catalog::qualified(d, database, table), where_key(d, key, q));
}

// One pooled connection held for the whole list.
asio::awaitable<Result<std::uint64_t>> apply_on(Session& s, Lease& tx, std::string database, catalog::TableRef table,
                                                std::vector<RowChange> changes, std::vector<IndexInfo> indexes) {
  const Driver d = s.driver();
  // From here to the commit, every early return rolls back first, so the changes take effect
  // together or not at all.
  if (auto st = co_await tx.begin(); !st) co_return std::move(st).error();
  std::vector<TableColumn> columns;
  // Column kinds only matter for comparing keys, so a list of plain inserts saves the query. For
  // SQL Server columns stays empty, which also turns off the distinct-row check further down.
  const bool keyed = std::any_of(changes.begin(), changes.end(), [](const RowChange& c) { return !c.key.empty(); });
  if (keyed && d != Driver::Mssql) {
    auto found = co_await table_columns(s, tx, database, table);
    if (!found) {
      (void)co_await tx.rollback();
      co_return std::move(found).error();
    }
    columns = std::move(found).value();
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    RowChange& change = changes[i];
    // A key value that arrives as Text takes over its column's kind, so that where_key casts a
    // PostgreSQL json column and value_sql a MySQL FLOAT literal. This has to happen before the
    // statement is built. NULLs are left alone since they compare with IS NULL, and values of
    // another kind keep it.
    for (auto& v : change.key)
      if (v.value && v.kind == ValueKind::Text)
        for (const auto& c : columns)
          if (c.name == v.column) v.kind = c.kind;
    const std::string sql = change_sql_for(d, database, table, change, s.value_quoting());
    // The clock starts before the distinct-row check, so the recorded time includes that query.
    const auto start = Clock::now();
    // Without a unique key LIMIT 1 takes any matching row: fine among
    // identical rows, the wrong one when matching rows differ (a loose
    // comparison such as a case-insensitive collation, or columns the grid
    // does not show).
    if (!columns.empty() && !change.key.empty() && !unique_key(change.key, indexes)) {
      auto found = co_await tx.rows(distinct_matches_sql(d, database, table, columns, change.key, s.value_quoting()));
      std::optional<std::string> refusal;
      if (!found)
        refusal = found.error().text();
      else if (found->n(0, 0) > 1)
        refusal = ::fmt::format(
            "Change {} cannot pick one row: rows that differ match the values it compares, and the table has no "
            "key to tell them apart",
            i + 1);
      if (refusal) {
        (void)co_await tx.rollback();
        // The change has not run at this point. It is recorded with the refusal as its error and
        // without a row count.
        record(s, database, sql, Clock::now() - start, std::nullopt, *refusal);
        co_return Error::server(rolled_back_message(*refusal, sql));
      }
    }
    auto affected = co_await tx.exec(sql);
    std::optional<std::string> failure;
    if (!affected) {
      failure = rolled_back_message(affected.error().text(), sql);
    } else if (*affected == 0 && change.kind != RowChange::Kind::Insert) {
      // MySQL counts changed rows: an update that sets the values the row
      // already has reports 0 although the key matched.
      bool matched = false;
      if (d == Driver::Mysql && change.kind == RowChange::Kind::Update) {
        // An update that reports 0 has altered nothing, so the same key still finds the row if it
        // is there. A lookup that fails counts as no match and leads to the rollback.
        auto found = co_await tx.rows(key_exists_sql_for(d, database, table, change.key, s.value_quoting()));
        matched = found && !found->rows.empty();
      }
      if (!matched) failure = no_match_message(i + 1, sql);
    }
    if (failure) {
      (void)co_await tx.rollback();
      // no_match_message puts a blank line between the reason and the statement. The history gets
      // only the reason, as it stores the statement separately, while the caller receives the
      // whole text. For a server error the history takes the server's own words.
      const std::string error = affected ? failure->substr(0, failure->find("\n\n")) : affected.error().text();
      record(s, database, sql, Clock::now() - start, affected ? std::optional<std::uint64_t>(0) : std::nullopt, error);
      co_return Error::server(*failure);
    }
    // A MySQL update that set the values the row already had adds 0 here, so the total can be
    // lower than the number of changes.
    total += *affected;
    record(s, database, sql, Clock::now() - start, *affected, std::nullopt);
  }
  if (auto st = co_await tx.commit(); !st) co_return Error::server(commit_failed_message(st.error().text()));
  co_return total;
}

}  // namespace

// The prefix is the only mark of a failed commit. commit_outcome_unknown looks for it at the very
// start of the error text, so putting other words in front of the message would hide it. After
// such an error the server may or may not have kept the changes.
std::string commit_failed_message(std::string_view error) { return std::string(kCommitFailed) + std::string(error); }

bool commit_outcome_unknown(const Error& error) { return error.text().starts_with(kCommitFailed); }

// Picks the columns that identify a row: the primary key if there is one, else the first unique
// index whose columns are all NOT NULL. An empty list is a normal result and means that the table
// has no such key.
asio::awaitable<Result<std::vector<std::string>>> row_key(std::shared_ptr<Session> s, std::string database,
                                                          std::string table) {
  auto indexes = co_await catalog::indexes(s, database, table);
  if (!indexes) co_return std::move(indexes).error();
  for (const auto& ix : *indexes)
    if (ix.primary) co_return ix.columns;
  // The catalog is needed only to see which columns are nullable, so a table with a primary key
  // never gets this far.
  auto cat = co_await catalog::load(s, database, false);
  if (!cat) co_return std::move(cat).error();
  const auto& columns = (*cat)->columns(table);
  for (const auto& ix : *indexes) {
    if (!ix.unique) continue;
    bool usable = !ix.columns.empty();
    for (const auto& name : ix.columns) {
      // A column that the catalog does not list stays at false, and its index is then not usable.
      bool not_null = false;
      for (const auto& c : columns)
        if (c.name == name && !c.nullable) not_null = true;
      usable = usable && not_null;
    }
    if (usable) co_return ix.columns;
  }
  co_return std::vector<std::string>{};
}

asio::awaitable<Result<std::uint64_t>> apply_changes(std::shared_ptr<Session> s, std::string database,
                                                     std::string table, std::vector<RowChange> changes) {
  // The driver is read before the call below because the order in which arguments are evaluated is
  // not fixed: s could already be moved from when table_ref needs the driver.
  const Driver d = s->driver();
  co_return co_await apply_changes(std::move(s), std::move(database), catalog::table_ref(d, table), std::move(changes));
}

asio::awaitable<Result<std::uint64_t>> apply_changes(std::shared_ptr<Session> s, std::string database,
                                                     catalog::TableRef table, std::vector<RowChange> changes) {
  // This test and the NUL test come before a connection is leased, so a refusal leaves nothing to
  // roll back. Bytes values skip the NUL test because value_sql writes them as hex digits, where a
  // zero byte is just "00".
  if (s->config().read_only) co_return Error::read_only("This connection is read-only");
  // libpq would end the text at the NUL and store the rest of it silently.
  if (s->driver() == Driver::Postgres)
    for (const auto& change : changes)
      for (const auto* values : {&change.values, &change.key})
        for (const auto& v : *values)
          if (v.value && v.kind != ValueKind::Bytes && v.value->find('\0') != std::string::npos)
            co_return Error::message(::fmt::format(
                "{} holds a NUL character, which PostgreSQL text cannot store. Nothing was changed.", v.column));
  // apply_on uses the indexes to decide whether a key may match rows that differ. It makes that
  // check neither for inserts nor on SQL Server, so the list stays empty in those cases.
  std::vector<IndexInfo> indexes;
  if (s->driver() != Driver::Mssql &&
      std::any_of(changes.begin(), changes.end(), [](const RowChange& c) { return !c.key.empty(); })) {
    auto found = co_await catalog::indexes(s, database, table);
    if (!found) co_return std::move(found).error();
    indexes = std::move(found).value();
  }
  auto tx = co_await s->lease(database);
  if (!tx) co_return std::move(tx).error();
  // The name the lease reports replaces the caller's, so the column query, the changes and the
  // history entries all speak of the same database.
  database = (*tx)->database();
  // The session and the lease are passed by reference. Awaiting here keeps this frame, which owns
  // s and tx, alive until apply_on has finished.
  co_return co_await apply_on(*s, **tx, std::move(database), std::move(table), std::move(changes), std::move(indexes));
}

}  // namespace tavix_core::edit
