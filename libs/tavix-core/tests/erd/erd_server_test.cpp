// The diagram model of a real schema on each test server: catalog::load,
// then ErdModel::from_catalog.

#include <gtest/gtest.h>

#include "session_test_support.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/erd/model.hpp"

namespace {

using namespace session_test;
using tavix_core::erd::ErdEdge;
using tavix_core::erd::ErdModel;

// Eight tables: a composite key, a self reference, a unique one-to-one key,
// a one-to-one primary key, nullable keys, an identity column, a view, and
// a foreign key into another schema (another database on MariaDB).
std::vector<std::string> postgres_fixture() {
  // One string holds the whole script, to be run in a single setup call. The order matters: a
  // table is created after those its foreign keys refer to, and the view comes last.
  return {R"SQL(
CREATE SCHEMA other;
CREATE TABLE other.regions (id int PRIMARY KEY, name text);
CREATE TABLE users (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, email text NOT NULL UNIQUE,
  region_id int, manager_id bigint,
  CONSTRAINT users_region FOREIGN KEY (region_id) REFERENCES other.regions (id),
  CONSTRAINT users_manager FOREIGN KEY (manager_id) REFERENCES users (id));
CREATE TABLE profiles (user_id bigint PRIMARY KEY, bio text,
  CONSTRAINT profiles_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE);
CREATE TABLE passports (id int PRIMARY KEY, user_id bigint UNIQUE,
  CONSTRAINT passports_user FOREIGN KEY (user_id) REFERENCES users (id));
CREATE TABLE orders (id int PRIMARY KEY, user_id bigint, total numeric(10,2) NOT NULL,
  CONSTRAINT orders_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE SET NULL);
CREATE TABLE order_lines (order_id int NOT NULL, line int NOT NULL, qty int, PRIMARY KEY (order_id, line),
  CONSTRAINT lines_order FOREIGN KEY (order_id) REFERENCES orders (id));
CREATE TABLE shipments (id int PRIMARY KEY, order_id int NOT NULL, line int NOT NULL,
  CONSTRAINT shipments_line FOREIGN KEY (order_id, line) REFERENCES order_lines (order_id, line) ON UPDATE CASCADE);
CREATE VIEW big_orders AS SELECT id, total FROM orders WHERE total > 100;
)SQL"};
}

// Takes the name of the second database, which must exist before the first statement runs. Unlike
// the PostgreSQL script, this is one statement per element, in dependency order.
std::vector<std::string> mysql_fixture(const std::string& other) {
  return {
      "CREATE TABLE " + other + ".regions (id INT PRIMARY KEY, name TEXT)",
      "CREATE TABLE users (id BIGINT AUTO_INCREMENT PRIMARY KEY, email VARCHAR(100) NOT NULL UNIQUE, "
      "region_id INT NULL, manager_id BIGINT NULL, "
      "CONSTRAINT users_region FOREIGN KEY (region_id) REFERENCES " +
          other +
          ".regions (id), "
          "CONSTRAINT users_manager FOREIGN KEY (manager_id) REFERENCES users (id))",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one statement over two lines
      "CREATE TABLE profiles (user_id BIGINT PRIMARY KEY, bio TEXT, "
      "CONSTRAINT profiles_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE)",
      "CREATE TABLE passports (id INT PRIMARY KEY, user_id BIGINT NULL UNIQUE, "
      "CONSTRAINT passports_user FOREIGN KEY (user_id) REFERENCES users (id))",
      "CREATE TABLE orders (id INT PRIMARY KEY, user_id BIGINT NULL, total DECIMAL(10,2) NOT NULL, "
      "CONSTRAINT orders_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE SET NULL)",
      "CREATE TABLE order_lines (order_id INT NOT NULL, line INT NOT NULL, qty INT, PRIMARY KEY (order_id, line), "
      "CONSTRAINT lines_order FOREIGN KEY (order_id) REFERENCES orders (id))",
      "CREATE TABLE shipments (id INT PRIMARY KEY, order_id INT NOT NULL, line INT NOT NULL, "
      "CONSTRAINT shipments_line FOREIGN KEY (order_id, line) REFERENCES order_lines (order_id, line) "
      "ON UPDATE CASCADE)",
      "CREATE VIEW big_orders AS SELECT id, total FROM orders WHERE total > 100",
  };
}

class ErdServerTest : public EngineTest {
 protected:
  // Drops the second database before the base class tears down, while admin_ is still at hand. An
  // empty other_ means the test never got to creating one. The result is ignored, so a failed drop
  // doesn't fail the test.
  void TearDown() override {
    if (admin_ && !other_.empty()) (void)sync(admin_->query_text("", "DROP DATABASE IF EXISTS " + other_));
    EngineTest::TearDown();
  }
  // Set only in the MySQL run, and before CREATE DATABASE is sent, so TearDown also tries the drop
  // after a failed creation; IF EXISTS covers that case.
  std::string other_;
};

// Returns the first edge with that name, or null if there is none. The pointer leads into the
// edges of the model, so it is valid only while the model lives and its edge list is unchanged.
const ErdEdge* edge(const ErdModel& m, const std::string& name) {
  for (const auto& e : m.edges)
    if (e.name == name) return &e;
  return nullptr;
}

TEST_P(ErdServerTest, CatalogBecomesTheModel) {
  ASSERT_TRUE(admin_);
  if (is_mysql()) {
    other_ = db_ + "_other";
    auto made = sync(admin_->query_text("", "CREATE DATABASE " + other_));
    ASSERT_TRUE(made.ok()) << made.error().text();
  }
  // The fixture is a temporary vector that the range-for keeps alive until the loop ends. The
  // statements run before the session below is opened, so the load sees the finished schema.
  for (const auto& sql : is_mysql() ? mysql_fixture(other_) : postgres_fixture()) setup(sql);
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto loaded = sync(tavix_core::catalog::load(session, db_, true));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  // From here on the checks read only the model, which is why the session can be closed right
  // after it is built.
  const ErdModel m = ErdModel::from_catalog(**loaded);
  sync(session->disconnect());

  for (const char* t : {"users", "profiles", "passports", "orders", "order_lines", "shipments", "big_orders"})
    EXPECT_TRUE(m.table(t)) << t;
  EXPECT_EQ(m.table("other.regions").has_value(), !is_mysql());  // another database on MariaDB

  // The lookups table() and column() give an optional index, not a pointer, so the result is
  // dereferenced and then used on the matching vector.
  const auto& users = m.tables[*m.table("users")];
  const auto& id = users.columns[*users.column("id")];
  EXPECT_TRUE(id.pk);
  EXPECT_FALSE(id.nullable);
  EXPECT_EQ(id.auto_increment, is_mysql()) << "PostgreSQL marks identity columns IDENTITY";
  EXPECT_TRUE(users.columns[*users.column("email")].unique);
  EXPECT_TRUE(users.columns[*users.column("manager_id")].fk);
  EXPECT_TRUE(users.columns[*users.column("manager_id")].nullable);
  const auto& lines = m.tables[*m.table("order_lines")];
  // Reads by position: order_id and line are the first two columns declared, and both belong to
  // the composite primary key.
  EXPECT_TRUE(lines.columns[0].pk && lines.columns[1].pk);
  EXPECT_TRUE(m.tables[*m.table("big_orders")].columns.size() == 2);

  // One expected foreign key. A null on_delete leaves the rule unchecked, for keys declared
  // without an ON DELETE clause.
  struct Want {
    const char* name;
    const char* from;
    const char* to;
    std::vector<std::string> from_columns;
    bool optional, one_to_one;
    const char* on_delete;
  };
  // A key is optional when its column accepts null, and one-to-one when its columns are unique by
  // themselves. So passports_user is both, through a nullable UNIQUE column, and profiles_user is
  // one-to-one but required, through its primary key. lines_order is not one-to-one: order_id is
  // only half of the key (order_id, line), so several lines can share an order.
  const std::vector<Want> wants = {
      {"users_manager", "users", "users", {"manager_id"}, true, false, nullptr},
      {"profiles_user", "profiles", "users", {"user_id"}, false, true, "CASCADE"},
      {"passports_user", "passports", "users", {"user_id"}, true, true, nullptr},
      {"orders_user", "orders", "users", {"user_id"}, true, false, "SET NULL"},
      {"lines_order", "order_lines", "orders", {"order_id"}, false, false, nullptr},
      {"shipments_line", "shipments", "order_lines", {"order_id", "line"}, false, false, nullptr},
  };
  for (const auto& w : wants) {
    const auto* e = edge(m, w.name);
    // Asserted because the pointer is dereferenced in the checks that follow.
    ASSERT_NE(e, nullptr) << w.name;
    EXPECT_EQ(m.tables[e->from].name, w.from) << w.name;
    EXPECT_EQ(m.tables[e->to].name, w.to) << w.name;
    EXPECT_EQ(e->from_columns, w.from_columns) << w.name;
    EXPECT_EQ(e->optional, w.optional) << w.name;
    EXPECT_EQ(e->one_to_one, w.one_to_one) << w.name;
    if (w.on_delete) {
      EXPECT_EQ(e->on_delete, w.on_delete) << w.name;
    }
  }
  EXPECT_EQ(edge(m, "shipments_line")->on_update, "CASCADE");
  // The referenced columns must keep the order of the constraint, since they pair up with
  // from_columns by position.
  EXPECT_EQ(edge(m, "shipments_line")->to_columns, (std::vector<std::string>{"order_id", "line"}));
  // The key into the other schema stays on PostgreSQL (one database) and is
  // dropped on MariaDB (another database).
  EXPECT_EQ(edge(m, "users_region") != nullptr, !is_mysql());
  // The fixture declares seven foreign keys; without users_region six are left.
  EXPECT_EQ(m.edges.size(), is_mysql() ? 6u : 7u);
  // The self reference adds nothing to the neighbours.
  EXPECT_EQ(m.neighbours(*m.table("profiles"), 1), (std::set<std::size_t>{*m.table("profiles"), *m.table("users")}));
}

// Runs the same test once per engine, with is_mysql() choosing the fixture and the expectations
// that differ.
INSTANTIATE_TEST_SUITE_P(Engines, ErdServerTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
