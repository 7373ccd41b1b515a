// Row keys and transactional apply of row changes.

#include "tavix/edit/apply.hpp"

#include <chrono>

#include <fmt/format.h>

#include "tavix/catalog/load.hpp"
#include "tavix/history/history.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core::edit {

using Clock = std::chrono::steady_clock;

namespace {

void record(Session& s, const std::string& database, const std::string& sql, Clock::duration took,
            std::optional<std::uint64_t> affected, std::optional<std::string> error) {
  if (!s.history()) return;
  s.history()->record(history::HistoryEntry::create(s.config(), database, sql,
                                                    std::chrono::duration_cast<std::chrono::nanoseconds>(took),
                                                    std::nullopt, affected, std::move(error), "grid"),
                      s.driver());
}

// One pooled connection held for the whole list.
asio::awaitable<Result<std::uint64_t>> apply_on(Session& s, Lease& tx, std::string database, catalog::TableRef table,
                                                std::vector<RowChange> changes) {
  const Driver d = s.driver();
  if (auto st = co_await tx.begin(); !st) co_return std::move(st).error();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const RowChange& change = changes[i];
    const std::string sql = change_sql_for(d, database, table, change, s.value_quoting());
    const auto start = Clock::now();
    auto affected = co_await tx.exec(sql);
    std::optional<std::string> failure;
    if (!affected) {
      failure = rolled_back_message(affected.error().text(), sql);
    } else if (*affected == 0 && change.kind != RowChange::Kind::Insert) {
      // MySQL counts changed rows: an update that sets the values the row
      // already has reports 0 although the key matched.
      bool matched = false;
      if (d == Driver::Mysql && change.kind == RowChange::Kind::Update) {
        auto found = co_await tx.rows(key_exists_sql_for(d, database, table, change.key, s.value_quoting()));
        matched = found && !found->rows.empty();
      }
      if (!matched) failure = no_match_message(i + 1, sql);
    }
    if (failure) {
      (void)co_await tx.rollback();
      const std::string error = affected ? failure->substr(0, failure->find("\n\n")) : affected.error().text();
      record(s, database, sql, Clock::now() - start, affected ? std::optional<std::uint64_t>(0) : std::nullopt, error);
      co_return Error::server(*failure);
    }
    total += *affected;
    record(s, database, sql, Clock::now() - start, *affected, std::nullopt);
  }
  if (auto st = co_await tx.commit(); !st) co_return Error::server(commit_failed_message(st.error().text()));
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
  // libpq would end the text at the NUL and store the rest of it silently.
  if (s->driver() == Driver::Postgres)
    for (const auto& change : changes)
      for (const auto* values : {&change.values, &change.key})
        for (const auto& v : *values)
          if (v.value && v.kind != ValueKind::Bytes && v.value->find('\0') != std::string::npos)
            co_return Error::message(::fmt::format(
                "{} holds a NUL character, which PostgreSQL text cannot store. Nothing was changed.", v.column));
  auto tx = co_await s->lease(database);
  if (!tx) co_return std::move(tx).error();
  database = (*tx)->database();
  co_return co_await apply_on(*s, **tx, std::move(database), std::move(table), std::move(changes));
}

}  // namespace tavix_core::edit
