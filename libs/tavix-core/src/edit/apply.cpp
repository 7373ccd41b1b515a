// Row keys and transactional apply of row changes.

#include "tavix/edit/apply.hpp"

#include <chrono>

#include "tavix/catalog/load.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/history/history.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::edit {

namespace my = driver::mysql;
namespace pg = driver::postgres;
using Clock = std::chrono::steady_clock;

namespace {

// One engine connection held for the whole list: run a statement (its
// affected rows), ask whether a key still matches, roll back.
struct Tx {
  std::shared_ptr<my::Connection> mysql;
  std::optional<pg::Pooled> postgres;

  asio::awaitable<Result<std::uint64_t>> run(std::string sql) {
    if (mysql) {
      if (auto st = co_await my::exec(mysql, std::move(sql)); !st) co_return st.error();
      // ROW_COUNT() is the affected rows of the statement just run.
      auto rows = co_await my::query_text(mysql, "SELECT ROW_COUNT()");
      if (!rows) co_return std::move(rows).error();
      const std::string n = rows->s(0, 0);
      std::uint64_t affected = 0;
      if (!n.empty() && n[0] != '-') affected = rows->n(0, 0);
      co_return affected;
    }
    auto messages = co_await pg::simple_query(**postgres, std::move(sql));
    if (!messages) co_return std::move(messages).error();
    std::uint64_t affected = 0;
    for (const auto& m : *messages)
      if (m.kind == pg::SimpleMessage::Kind::CommandComplete && m.rows) affected += *m.rows;
    co_return affected;
  }

  asio::awaitable<Result<bool>> any_row(std::string sql) {
    if (mysql) {
      auto rows = co_await my::query_text(mysql, std::move(sql));
      if (!rows) co_return std::move(rows).error();
      co_return !rows->rows.empty();
    }
    auto messages = co_await pg::simple_query(**postgres, std::move(sql));
    if (!messages) co_return std::move(messages).error();
    co_return !pg::to_rows(*messages).rows.empty();
  }
};

void record(Session& s, const std::string& database, const std::string& sql, Clock::duration took,
            std::optional<std::uint64_t> affected, std::optional<std::string> error) {
  if (!s.history()) return;
  s.history()->record(history::HistoryEntry::create(s.config(), database, sql,
                                                    std::chrono::duration_cast<std::chrono::nanoseconds>(took),
                                                    std::nullopt, affected, std::move(error), "grid"),
                      s.driver());
}

asio::awaitable<Result<std::uint64_t>> apply_on(Session& s, Tx& tx, std::string database, catalog::TableRef table,
                                                std::vector<RowChange> changes) {
  const Driver d = s.driver();
  if (auto st = co_await tx.run("START TRANSACTION"); !st) co_return std::move(st).error();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const RowChange& change = changes[i];
    const std::string sql = change_sql_for(d, database, table, change, s.value_quoting());
    const auto start = Clock::now();
    auto affected = co_await tx.run(sql);
    std::optional<std::string> failure;
    if (!affected) {
      failure = rolled_back_message(affected.error().text(), sql);
    } else if (*affected == 0 && change.kind != RowChange::Kind::Insert) {
      // MySQL counts changed rows: an update that sets the values the row
      // already has reports 0 although the key matched.
      bool matched = false;
      if (d == Driver::Mysql && change.kind == RowChange::Kind::Update) {
        auto found = co_await tx.any_row(key_exists_sql_for(d, database, table, change.key, s.value_quoting()));
        matched = found && *found;
      }
      if (!matched) failure = no_match_message(i + 1, sql);
    }
    if (failure) {
      (void)co_await tx.run("ROLLBACK");
      const std::string error = affected ? failure->substr(0, failure->find("\n\n")) : affected.error().text();
      record(s, database, sql, Clock::now() - start, affected ? std::optional<std::uint64_t>(0) : std::nullopt, error);
      co_return Error::server(*failure);
    }
    total += *affected;
    record(s, database, sql, Clock::now() - start, *affected, std::nullopt);
  }
  if (auto st = co_await tx.run("COMMIT"); !st) co_return Error::server(commit_failed_message(st.error().text()));
  co_return total;
}

}  // namespace

std::string commit_failed_message(std::string_view error) { return std::string(kCommitFailed) + std::string(error); }

bool commit_outcome_unknown(const Error& error) { return error.text().starts_with(kCommitFailed); }

asio::awaitable<Result<std::vector<std::string>>> row_key(std::shared_ptr<Session> s, std::string database,
                                                          std::string table) {
  auto indexes = co_await catalog::indexes(s, database, table);
  if (!indexes) co_return std::move(indexes).error();
  for (const auto& ix : *indexes)
    if (ix.primary) co_return ix.columns;
  auto cat = co_await catalog::load(s, database, false);
  if (!cat) co_return std::move(cat).error();
  const auto& columns = (*cat)->columns(table);
  for (const auto& ix : *indexes) {
    if (!ix.unique) continue;
    bool usable = !ix.columns.empty();
    for (const auto& name : ix.columns) {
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
  const Driver d = s->driver();
  co_return co_await apply_changes(std::move(s), std::move(database), catalog::table_ref(d, table), std::move(changes));
}

asio::awaitable<Result<std::uint64_t>> apply_changes(std::shared_ptr<Session> s, std::string database,
                                                     catalog::TableRef table, std::vector<RowChange> changes) {
  if (s->config().read_only) co_return Error::read_only("This connection is read-only");
  Tx tx;
  switch (s->driver()) {
    case Driver::Mysql: {
      auto conn = co_await my::conn(std::get<0>(s->pool()));
      if (!conn) co_return std::move(conn).error();
      tx.mysql = std::move(conn).value();
      break;
    }
    case Driver::Postgres: {
      if (database.empty()) database = s->config().database.empty() ? "postgres" : s->config().database;
      auto pooled = co_await std::get<2>(s->pool())->get(database);
      if (!pooled) co_return std::move(pooled).error();
      tx.postgres.emplace(std::move(pooled).value());
      break;
    }
    case Driver::Mssql:
      co_return Error::message(std::string(kMssqlUnavailable));
  }
  co_return co_await apply_on(*s, tx, std::move(database), std::move(table), std::move(changes));
}

}  // namespace tavix_core::edit
