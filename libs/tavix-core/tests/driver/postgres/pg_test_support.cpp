/*
 * Creates a throwaway database on the test PostgreSQL server, runs SQL in it and drops it again.
 * open_test_database turns the configured URL into a profile and builds a TestDatabase, which
 * keeps two sets of pools: one works from postgres to create and drop the database, the other runs
 * the tests' SQL inside it. Queries block through run, and a failed one is reported to GoogleTest.
 */
#include "pg_test_support.hpp"

#include <fmt/format.h>

#include "test_support.hpp"

namespace pg_test {

namespace config = tavix_core::config;

std::optional<std::pair<config::ConnectionConfig, std::string>> server_profile(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(parsed).value();
  profile.ssl_mode = config::SslMode::Disable;
  return std::make_pair(std::move(profile), std::move(password));
}

std::unique_ptr<TestDatabase> open_test_database(const std::string& prefix) {
  auto url = tavix_test::server_url("pg");
  if (!url) return nullptr;
  auto p = server_profile(*url);
  if (!p) return nullptr;
  return std::make_unique<TestDatabase>(std::move(p->first), std::move(p->second), prefix);
}

namespace {

std::shared_ptr<pg::Pools> pools_for(const config::ConnectionConfig& profile, const std::string& password) {
  auto tls = pg::tls_for(profile.ssl_mode);
  return pg::Pools::create(pg::settings_for(profile, password), *tls, profile.read_only, profile.ssl_mode);
}

Result<std::vector<pg::SimpleMessage>> exec_pooled(pg::Pools& pools, std::string db, std::string text) {
  // The strings are parameters, so they live in the coroutine's own frame. pools stays a
  // reference, which holds because run blocks until the coroutine ends.
  auto work = [](pg::Pools& pools, std::string db,
                 std::string text) -> asio::awaitable<Result<std::vector<pg::SimpleMessage>>> {
    auto conn = co_await pools.get(std::move(db));
    if (!conn.ok()) co_return std::move(conn).error();
    co_return co_await pg::simple_query(**conn, std::move(text));
  };
  return run(work(pools, std::move(db), std::move(text)));
}

}  // namespace

Result<std::vector<pg::SimpleMessage>> exec_on(pg::PgConn& conn, const std::string& text) {
  return run(pg::simple_query(conn, text));
}

TestDatabase::TestDatabase(config::ConnectionConfig profile, std::string password, const std::string& prefix)
    : profile_(std::move(profile)), password_(std::move(password)), name_(tavix_test::make_name(prefix)) {
  admin_ = pools_for(profile_, password_);
  auto created = exec_pooled(*admin_, "postgres", fmt::format("CREATE DATABASE \"{}\"", name_));
  if (!created.ok()) ADD_FAILURE() << created.error().text();
  // Changed only after admin_ is built; the pools made next are set up for the new database.
  profile_.database = name_;
  pools_ = pools_for(profile_, password_);
}

TestDatabase::~TestDatabase() {
  // PostgreSQL refuses to drop a database that has sessions. Closing the pools ends their idle
  // ones, and FORCE ends those a test still holds.
  pools_->close();
  pools_.reset();
  auto dropped = exec_pooled(*admin_, "postgres", fmt::format("DROP DATABASE IF EXISTS \"{}\" WITH (FORCE)", name_));
  if (!dropped.ok()) ADD_FAILURE() << dropped.error().text();
  admin_->close();
}

std::vector<pg::SimpleMessage> TestDatabase::exec(const std::string& text) const {
  auto r = exec_pooled(*pools_, name_, text);
  if (!r.ok()) {
    ADD_FAILURE() << text << ": " << r.error().text();
    return {};
  }
  return std::move(r).value();
}

std::string TestDatabase::scalar(const std::string& text) const { return pg::first_cell(exec(text)).value_or(""); }

}  // namespace pg_test
