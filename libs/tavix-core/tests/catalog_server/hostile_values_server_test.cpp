// Typed values that break naive quoting, through browse filters, counts and
// row changes, under both string settings of each server and after a SET
// of the setting inside the session: each reads back exactly and no other
// table changes.

#include <fmt/format.h>

#include "fixture.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/edit/row_change.hpp"
#include "tavix/session/console.hpp"

namespace catalog_server {
namespace {

using namespace tavix_core;

// The reproductions: a filter value that ends the literal under the other
// setting, one that also leaves a read-only transaction, escapes that turn
// into control characters, and a Windows path with a line feed.
const std::string kValues[] = {
    R"(\'; DROP TABLE x; --)",
    R"(\'; COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; --)",
    R"(\t)",
    "C:\\temp\nnext",
    R"(it's \\ "q")",
    "\\",
};

class HostileValues : public FixtureTest {
 protected:
  void SetUp() override {
    FixtureTest::SetUp();
    if (!admin_) return;
    setup(is_mysql() ? "CREATE TABLE vals (id INT PRIMARY KEY, v VARCHAR(100))"
                     : "CREATE TABLE vals (id int PRIMARY KEY, v text)");
    setup("CREATE TABLE x (id int)");
    setup("CREATE TABLE y (id int)");
  }

  // The canary tables are still there.
  void expect_canaries() {
    EXPECT_EQ(rows("SELECT COUNT(*) FROM x").s(0, 0), "0");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM y").s(0, 0), "0");
  }

  static BrowseSpec equal_to(const std::string& value) {
    BrowseSpec spec;
    spec.filters = {{"v", value, true, FilterOp::Eq}};
    return spec;
  }

  // Insert, browse, count, update by the value as key, delete by it: all
  // through the session, each value read back on the admin session.
  void round_trip(const std::shared_ptr<Session>& s, const std::string& label) {
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
      const std::string& value = kValues[i];
      SCOPED_TRACE(::testing::Message() << label << ": " << value);
      const std::string id = std::to_string(i + 1);
      auto inserted = sync(edit::apply_changes(s, db_, "vals", {RowChange::insert({{"id", id}, {"v", value}})}));
      ASSERT_TRUE(inserted.ok()) << inserted.error().text();
      EXPECT_EQ(rows("SELECT v FROM vals WHERE id = " + id).s(0, 0), value);

      auto exec = browse::browse(s, db_, "vals", equal_to(value));
      wait_done(exec);
      ASSERT_EQ(exec->results().size(), 1u);
      EXPECT_EQ(exec->results()[0]->error(), std::nullopt);
      EXPECT_EQ(exec->results()[0]->rows()->count(), 1u);
      EXPECT_EQ(cell(exec->results()[0], 0, 0), id);

      auto count = sync(browse::count(s, db_, catalog::table_ref(engine(), "vals"), equal_to(value)));
      ASSERT_TRUE(count.ok()) << count.error().text();
      EXPECT_EQ(*count, 1u);

      // The old value as part of the key; MySQL's no-op update is checked
      // by the key lookup.
      auto updated =
          sync(edit::apply_changes(s, db_, "vals", {RowChange::update({{"id", id}, {"v", value}}, {{"v", value}})}));
      ASSERT_TRUE(updated.ok()) << updated.error().text();
      auto removed = sync(edit::apply_changes(s, db_, "vals", {RowChange::remove({{"id", id}, {"v", value}})}));
      ASSERT_TRUE(removed.ok()) << removed.error().text();
      EXPECT_EQ(*removed, 1u);
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM vals").s(0, 0), "0");
    expect_canaries();
  }

  // Browsing with each value on a read-only profile: no error, nothing written.
  void read_only_browse(const config::ConnectionConfig& profile) {
    config::ConnectionConfig ro = profile;
    ro.read_only = true;
    auto reader = connect(ro);
    ASSERT_TRUE(reader);
    for (const std::string& value : kValues) {
      auto exec = browse::browse(reader, db_, "vals", equal_to(value));
      wait_done(exec);
      ASSERT_EQ(exec->results().size(), 1u);
      EXPECT_EQ(exec->results()[0]->error(), std::nullopt) << value;
    }
    auto refused =
        sync(edit::apply_changes(reader, db_, "vals", {RowChange::insert({{"id", "1"}, {"v", kValues[1]}})}));
    EXPECT_EQ(refused.error().kind(), Error::Kind::ReadOnly);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM vals").s(0, 0), "0");
    expect_canaries();
    sync(reader->disconnect());
  }

  // The statements the session builds, run on a console after it changed
  // its own string setting.
  void after_set(const std::string& set) {
    auto console = console_of(session_);
    ASSERT_TRUE(console);
    auto changed = run_done(*console, {set}, confirmed());
    ASSERT_EQ(changed->results().at(0)->error(), std::nullopt);
    const auto table = catalog::table_ref(engine(), "vals");
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
      const std::string& value = kValues[i];
      SCOPED_TRACE(::testing::Message() << set << ": " << value);
      const std::string id = std::to_string(i + 1);
      const std::string insert =
          edit::change_sql_for(engine(), db_, table, RowChange::insert({{"id", id}, {"v", value}}));
      const std::string read = equal_to(value).to_sql_for(engine(), db_, table);
      const std::string counted = browse::count_sql_for(engine(), db_, table, equal_to(value));
      const std::string key = edit::key_exists_sql_for(engine(), db_, table, {{"id", id}, {"v", value}});
      const std::string remove =
          edit::change_sql_for(engine(), db_, table, RowChange::remove({{"id", id}, {"v", value}}));
      auto exec = run_done(*console, {insert, read, counted, key, remove}, confirmed());
      const auto results = exec->results();
      ASSERT_EQ(results.size(), 5u);
      for (const auto& r : results) EXPECT_EQ(r->error(), std::nullopt);
      EXPECT_EQ(cell(results[1], 0, 1), value);
      EXPECT_EQ(cell(results[2], 0, 0), "1");
      EXPECT_EQ(cell(results[3], 0, 0), "1");
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM vals").s(0, 0), "0");
    expect_canaries();
  }
};

TEST_P(HostileValues, ReadBackThroughBrowseCountAndChanges) {
  ASSERT_TRUE(session_);
  round_trip(session_, "server default");
  read_only_browse(profile_);
  if (is_mysql()) {
    after_set("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");
  } else {
    after_set("SET standard_conforming_strings = off");
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileValues, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

class PostgresHostileValues : public HostileValues {};

// A database whose sessions read backslashes as escapes: the session sees
// it at connect, and a read-only profile stays read-only.
TEST_P(PostgresHostileValues, DatabaseWithStandardStringsOff) {
  ASSERT_TRUE(session_);
  EXPECT_TRUE(session_->value_quoting().standard_conforming_strings);
  setup(::fmt::format("ALTER DATABASE \"{}\" SET standard_conforming_strings = off", db_));
  auto off = connect(profile_);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->value_quoting().standard_conforming_strings);
  round_trip(off, "standard_conforming_strings off");

  read_only_browse(profile_);
  sync(off->disconnect());
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresHostileValues, testing::Values(Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace catalog_server
