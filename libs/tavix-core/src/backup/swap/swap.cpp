// The swap of a loaded temporary database into its target.

#include <fmt/format.h>

#include "tavix/backup/db.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::backup {

namespace {

// Covers both a row that is too short and a NULL in the column.
std::string cell(const db::Row& row, std::size_t i, std::string_view fallback) {
  return i < row.size() && row[i] ? *row[i] : std::string(fallback);
}

std::string pair(std::string_view from_db, std::string_view to_db, std::string_view table) {
  return ::fmt::format("{} TO {}", sql::qualified(from_db, table), sql::qualified(to_db, table));
}

// Steps after the RENAME: the temporary database is dropped once empty.
asio::awaitable<Status> clean_up(const std::shared_ptr<db::Connection>& conn, const std::string& temp) {
  auto left = co_await db::base_tables(conn, temp);
  if (!left.ok()) co_return left.error();
  // A base table that is still there keeps the database from being dropped, and this counts as
  // success.
  if (!left->empty()) co_return Status{};
  auto dropped = co_await db::strings(conn, "DROP DATABASE " + db::ident(temp));
  if (!dropped.ok()) co_return dropped.error();
  co_return Status{};
}

}  // namespace

// Puts the tables of temp in place of those in target with one RENAME TABLE. All checks come
// first, so an early return leaves the tables where they were. Once the rename has succeeded the
// function no longer fails: trouble in the clean-up is only reported in the outcome.
asio::awaitable<Result<SwapOutcome>> swap_in(types::Credentials credentials, std::string temp, std::string target) {
  auto connected = co_await db::connect(credentials);
  if (!connected.ok()) co_return connected.error();
  const auto conn = *connected;

  auto loaded = co_await db::base_tables(conn, temp);
  if (!loaded.ok()) co_return loaded.error();
  if (loaded->empty()) co_return Error::message(::fmt::format("`{}` has no tables; nothing was swapped", temp));

  // Both databases are checked, since tables leave target as well as temp. MySQL refuses to rename
  // a table with triggers into another database.
  auto triggers = co_await db::one(
      conn, ::fmt::format("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA IN ({}, {})",
                          conn->literal(temp), conn->literal(target)));
  if (!triggers.ok()) co_return triggers.error();
  // The count arrives as text, hence the comparison with "0".
  if (!triggers->empty() && (*triggers)[0] && *(*triggers)[0] != "0")
    co_return Error::message(::fmt::format(
        "Tables with triggers can't be moved between databases. The verified copy is in `{}`; `{}` was not touched.",
        temp, target));

  auto exists = co_await db::strings(
      conn, "SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + conn->literal(target));
  if (!exists.ok()) co_return exists.error();

  std::vector<std::string> pairs;
  std::optional<std::string> aside;
  // aside is set only when target has tables to keep. It also picks the closing sentence, so an
  // existing but empty target is reported as created.
  if (!exists->empty()) {
    auto current = co_await db::base_tables(conn, target);
    if (!current.ok()) co_return current.error();
    if (!current->empty()) {
      aside = set_aside_name(target, timefmt::now());
      // The set-aside database gets the character set and collation of target, so tables added
      // there later would have the same defaults.
      auto defaults = co_await db::one(conn,
                                       "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                       "information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                                           conn->literal(target));
      if (!defaults.ok()) co_return defaults.error();
      const std::string charset = cell(*defaults, 0, "utf8mb4");
      const std::string collation = cell(*defaults, 1, "utf8mb4_0900_ai_ci");
      // The names come from the server's catalogue; quoted as identifiers all the same.
      auto made =
          co_await db::strings(conn, ::fmt::format("CREATE DATABASE {} CHARACTER SET {} COLLATE {}", db::ident(*aside),
                                                   db::ident(charset), db::ident(collation)));
      if (!made.ok()) co_return made.error();
      for (const auto& t : *current) pairs.push_back(pair(target, *aside, t));
    }
  } else {
    auto made = co_await db::strings(conn, "CREATE DATABASE " + db::ident(target));
    if (!made.ok()) co_return made.error();
  }
  // These pairs must follow the ones that empty target. MySQL works through the list from left to
  // right, so shop.orders has to move to the set-aside database before the loaded orders can take
  // its name.
  for (const auto& t : *loaded) pairs.push_back(pair(temp, target, t));

  std::string rename = "RENAME TABLE ";
  // One statement for all pairs makes the swap a single step: other sessions see the old tables or
  // the new ones, and if one rename fails, no table has moved.
  for (std::size_t i = 0; i < pairs.size(); ++i) rename += (i ? ", " : "") + pairs[i];
  auto renamed = co_await db::strings(conn, std::move(rename));
  if (!renamed.ok()) co_return renamed.error();

  SwapOutcome out;
  out.sentence = aside ? ::fmt::format(
                             "Replaced `{}` atomically. The previous tables are kept in `{}`: drop it once "
                             "you're satisfied.",
                             target, *aside)
                       : ::fmt::format("Created `{}`.", target);
  // The target is replaced now: a failed clean-up only leaves the copy behind.
  if (auto cleaned = co_await clean_up(conn, temp); !cleaned.ok()) {
    out.cleanup_error = cleaned.error().text();
    out.sentence += ::fmt::format(" The temporary database `{}` is left: drop it yourself.", temp);
  }
  co_return out;
}

asio::awaitable<Status> drop_temp(std::string temp, types::Credentials credentials) {
  // Only a name with the temporary marker is dropped. Another name returns success before a
  // connection is made, so a mistaken call can't remove a real database.
  if (temp.find(kTempMarker) == std::string::npos) co_return Status{};
  auto connected = co_await db::connect(credentials);
  if (!connected.ok()) co_return connected.error();
  auto dropped = co_await db::strings(*connected, "DROP DATABASE IF EXISTS " + db::ident(temp));
  if (!dropped.ok()) co_return dropped.error();
  co_return Status{};
}

}  // namespace tavix_core::backup
