/*
 * Carries out the work of one connection profile by looking up the driver's EngineOps table and
 * passing the session to the functions in it. connect() builds the session from what the engine
 * hands back, and the operations then run against it. Where the table lacks a row-by-row function,
 * stream_text, read_status and processlist read the whole answer as text first and convert it
 * afterwards. What is remembered between calls is either a relaxed atomic hint or the catalog map,
 * which has its own mutex.
 */
#include "tavix/session/session.hpp"

#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/classify.hpp"

#include <chrono>
#include <utility>

#include "engine.hpp"
#include "tavix/history/history.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/classify.hpp"

namespace tavix_core {

using session_engine::EngineOps;
using session_engine::ops_for;

Session::Session(config::ConnectionConfig config, std::string version, driver::Pool pool,
                 std::shared_ptr<history::History> history, sql::ValueQuoting quoting)
    : config_(std::move(config)),
      version_(std::move(version)),
      pool_(std::move(pool)),
      history_(std::move(history)),
      value_quoting_(quoting) {}

Session::~Session() = default;

std::shared_ptr<Session> Session::create(config::ConnectionConfig config, std::string version, driver::Pool pool,
                                         std::shared_ptr<history::History> history) {
  return create(std::move(config), std::move(version), std::move(pool), std::move(history), sql::ValueQuoting{});
}

std::shared_ptr<Session> Session::create(config::ConnectionConfig config, std::string version, driver::Pool pool,
                                         std::shared_ptr<history::History> history, sql::ValueQuoting quoting) {
  // The session has to be owned by a shared_ptr from the start: the operations call
  // shared_from_this(), which throws std::bad_weak_ptr on an object without such an owner.
  return std::shared_ptr<Session>(
      new Session(std::move(config), std::move(version), std::move(pool), std::move(history), quoting));
}

asio::awaitable<Result<std::shared_ptr<Session>>> Session::connect(config::ConnectionConfig config,
                                                                   std::string password) {
  // The config is not moved here because it is needed again for create() below; the password is
  // not used again, so it is given away.
  auto connected = co_await ops_for(config.driver).connect(config, std::move(password));
  if (!connected.ok()) co_return std::move(connected).error();
  // The first use reads history.jsonl: keep that off the runtime's workers.
  auto shared_history = [] { return history::SHARED.get(); };
  // History is fetched only once the server has accepted the connection, so a failed connect
  // returns before any history work.
  auto history = co_await run_blocking(std::move(shared_history));
  co_return create(std::move(config), std::move(connected->version), std::move(connected->pool), std::move(history),
                   connected->quoting);
}

// Each operation holds a reference to the session while it works, so a
// caller may drop its own as soon as it has spawned the task.
asio::awaitable<Result<DedicatedConn>> Session::open_conn(std::optional<std::string> database) {
  auto self = shared_from_this();
  co_return co_await ops_for(driver()).open_conn(*self, std::move(database));
}

asio::awaitable<Status> Session::ping() {
  auto self = shared_from_this();
  co_return co_await ops_for(driver()).ping(*self);
}

asio::awaitable<std::optional<std::string>> Session::password() {
  auto self = shared_from_this();
  co_return co_await ops_for(driver()).password(*self);
}

asio::awaitable<void> Session::disconnect() {
  auto self = shared_from_this();
  co_await ops_for(driver()).disconnect(*self);
}

// Opens a dedicated connection through open_conn and gives it to the console together with a
// reference to the session. If the connection can't be opened, its error is returned and no
// console is made.
asio::awaitable<Result<std::shared_ptr<Console>>> Session::console(std::optional<std::string> database) {
  auto self = shared_from_this();
  auto opened = co_await open_conn(std::move(database));
  if (!opened.ok()) co_return std::move(opened).error();
  co_return Console::create(std::move(self), std::move(opened).value());
}

asio::awaitable<Result<driver::TextRows>> Session::query_text(std::string database, std::string query) {
  auto self = shared_from_this();
  co_return co_await ops_for(driver()).query_text(*self, std::move(database), std::move(query));
}

// Feeds the rows of a query to the sink one at a time. An engine without stream_text has its whole
// result collected first, so there a failed query returns its error before the sink has seen a
// row.
asio::awaitable<Status> Session::stream_text(std::string database, std::string query, driver::TextRowSink sink) {
  auto self = shared_from_this();
  const EngineOps& ops = ops_for(driver());
  if (ops.stream_text)
    co_return co_await ops.stream_text(*self, std::move(database), std::move(query), std::move(sink));
  auto rows = co_await ops.query_text(*self, std::move(database), std::move(query));
  if (!rows.ok()) co_return std::move(rows).error();
  // One vector of views serves every row: assign() overwrites it each round, and the views point
  // into the texts held by rows. A sink that wants to keep a cell must copy its text before
  // returning.
  std::vector<std::optional<std::string_view>> cells;
  for (const auto& row : rows->rows) {
    cells.assign(row.begin(), row.end());
    sink(driver::TextRowView(cells));
  }
  co_return Status();
}

std::string Session::database_for(std::string given) const {
  return ops_for(driver()).database_for(*this, std::move(given));
}

// Lends out a connection for one database. The name is resolved by database_for first, so that the
// engine and the Lease are given the same resolved name; it is moved into the Lease only after
// lend() has finished with it.
asio::awaitable<Result<std::unique_ptr<Lease>>> Session::lease(std::string database) {
  auto self = shared_from_this();
  std::string in = database_for(std::move(database));
  auto lent = co_await ops_for(driver()).lend(*self, in);
  if (!lent.ok()) co_return std::move(lent).error();
  co_return std::make_unique<Lease>(std::move(self), std::move(lent).value(), std::move(in));
}

// Builds the count query first, then judges the finished text when a filter was given and the
// profile is guarded. An unfiltered count skips that check.
asio::awaitable<Result<std::uint64_t>> Session::count(std::string database, std::string table,
                                                      std::optional<std::string> filter) {
  auto query = count_query(driver(), database, table, filter);
  if (!query.ok()) co_return std::move(query).error();
  // The count runs in no transaction of its own: on a read-only profile a
  // setting it changed would stay on the pooled connection.
  if (filter && guards_statements(config_)) {
    // The whole query is classified, with the session's own quoting rules, since the filter is
    // part of it. On PostgreSQL a SELECT calling nextval is still of kind Read but not read-safe,
    // so it is refused on a read-only profile and let through on one that is merely production or
    // safe mode; one calling pg_terminate_backend is a Write and is refused on all of them.
    const auto c = sql::classify_for(*query, driver(), value_quoting_);
    if (c.kind != sql::Kind::Read || (config_.read_only && !c.read_safe))
      co_return Error::message(std::string(kFilterWrites));
  }
  auto self = shared_from_this();
  co_return co_await ops_for(driver()).count(*self, std::move(database), std::move(query).value());
}

asio::awaitable<Status> Session::kill(std::uint64_t id, bool terminate) {
  auto self = shared_from_this();
  co_return co_await ops_for(driver()).kill(*self, id, terminate);
}

namespace {

// A status answer and whether it had any row.
struct StatusRead {
  catalog::ServerStatus status;
  // Tells an empty answer from one whose figures happen to be zero; status() decides on its
  // fallback by this flag.
  bool rows = false;
};

// A status read, row by row where the engine reads so.
asio::awaitable<Result<StatusRead>> read_status(Session& session, std::string query) {
  const EngineOps& ops = ops_for(session.driver());
  const Driver engine = session.driver();
  StatusRead out;
  if (ops.pooled_rows) {
    // Shared between this coroutine and the sink, which is moved into the engine call: the rows
    // must land in the same object that is copied out below.
    auto read = std::make_shared<StatusRead>();
    auto sink = [read, engine](driver::TextRowView row) {
      read->rows = true;
      add_status_row(engine, row, read->status);
    };
    Status done = co_await ops.pooled_rows(session, std::move(query), std::move(sink));
    if (!done.ok()) co_return std::move(done).error();
    out = *read;
  } else {
    auto rows = co_await ops.pooled_text(session, std::move(query));
    if (!rows.ok()) co_return std::move(rows).error();
    out.status = status_from(engine, *rows, 0);
    out.rows = !rows->rows.empty();
  }
  // Stamped after the read has finished, in wall-clock milliseconds since the Unix epoch, and for
  // both ways of reading.
  const auto at =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  out.status.at_ms = static_cast<std::uint64_t>(at.count());
  co_return out;
}

}  // namespace

asio::awaitable<Result<std::vector<catalog::ProcessInfo>>> Session::processlist() {
  auto self = shared_from_this();
  const EngineOps& ops = ops_for(driver());
  std::string query(processlist_query(driver()));
  if (!ops.pooled_rows) {
    auto rows = co_await ops.pooled_text(*self, std::move(query));
    if (!rows.ok()) co_return std::move(rows).error();
    co_return processes_from(std::move(rows).value());
  }
  // Each session is built as its row is read, with no table of texts
  // between, in room for about as many as the last list had.
  auto list = std::make_shared<std::vector<catalog::ProcessInfo>>();
  // Only a hint for reserving memory, so relaxed order is enough: a stale value costs at most a
  // reallocation or some spare room.
  const std::size_t seen = processes_seen_.load(std::memory_order_relaxed);
  // A quarter more than last time plus eight: 100 sessions seen reserve 133 places, and the first
  // call, if none were seen, reserves 8.
  list->reserve(seen + seen / 4 + 8);
  auto sink = [list](driver::TextRowView row) { list->push_back(process_from(row)); };
  Status read = co_await ops.pooled_rows(*self, std::move(query), std::move(sink));
  if (!read.ok()) co_return std::move(read).error();
  // The size must be taken before the list is moved out on the next line. A failed read returns
  // earlier and leaves the previous hint in place.
  processes_seen_.store(list->size(), std::memory_order_relaxed);
  co_return std::move(*list);
}

asio::any_io_executor Session::server_reads_executor() const {
  if (driver() == Driver::Mysql) return poll_executor();
  return runtime().get_executor();
}

asio::awaitable<Result<catalog::ServerStatus>> Session::status() {
  auto self = shared_from_this();
  // Once the performance schema answered nothing (MariaDB ships with it
  // off, and it cannot be switched on while the server runs), SHOW GLOBAL
  // STATUS is asked directly.
  bool show = driver() == Driver::Mysql && show_status_.load(std::memory_order_relaxed);
  auto read = co_await read_status(*self, std::string(show ? kMysqlShowStatusQuery : status_query(driver())));
  if (!read.ok()) co_return std::move(read).error();
  // Falls back only when the first query succeeded without a row; an error from it has already
  // been returned.
  if (driver() == Driver::Mysql && !show && !read->rows) {
    read = co_await read_status(*self, std::string(kMysqlShowStatusQuery));
    if (!read.ok()) co_return std::move(read).error();
    // Set only after the fallback has succeeded, so later calls go straight to it. If it failed,
    // the next call tries both queries again.
    show_status_.store(true, std::memory_order_relaxed);
  }
  co_return read->status;
}

// Returns null for a database that has no entry, and adds none. The caller gets its own reference,
// so the catalog stays alive even if cache_catalog replaces it right after the lock is released.
std::shared_ptr<const Catalog> Session::cached_catalog(const std::string& database) const {
  std::lock_guard lock(catalogs_mutex_);
  auto found = catalogs_.find(database);
  return found == catalogs_.end() ? nullptr : found->second;
}

// Stores a catalog, or removes the entry when given null, and returns what was there before (null
// if nothing was). Handing the old catalog back means that its last reference, if this was it, is
// dropped by the caller after the mutex is released.
std::shared_ptr<const Catalog> Session::cache_catalog(const std::string& database,
                                                      std::shared_ptr<const Catalog> catalog) {
  std::shared_ptr<const Catalog> replaced;
  std::lock_guard lock(catalogs_mutex_);
  if (catalog) {
    // For a new database the subscript first creates a null entry, so the exchange yields null.
    replaced = std::exchange(catalogs_[database], std::move(catalog));
  } else if (auto found = catalogs_.find(database); found != catalogs_.end()) {
    // Taken out before the erase, which destroys the map's own pointer.
    replaced = std::move(found->second);
    catalogs_.erase(found);
  }
  return replaced;
}

}  // namespace tavix_core
