#pragma once
// The fixture schema of the catalog, browse and row-change server tests,
// loaded by the tests themselves into the test's own database.

#include <string>
#include <vector>

#include "session_test_support.hpp"

namespace catalog_server {

using namespace session_test;

/// PostgreSQL: two schemas, a partitioned table, a materialized view,
/// identity / generated / serial columns, a composite foreign key,
/// expression / partial / INCLUDE indexes, a trigger, a routine, and tables
/// whose names hold a dot ("a.b" in public beside b in schema a).
inline const std::vector<std::string> kPostgres = {R"SQL(
CREATE SCHEMA sales;
CREATE SCHEMA a;
CREATE TABLE customers (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, region text NOT NULL,
  code int NOT NULL, email text, UNIQUE (region, code));
COMMENT ON TABLE customers IS 'people';
CREATE TABLE sales.orders (id serial PRIMARY KEY, region text NOT NULL, code int NOT NULL,
  total numeric(10,2) DEFAULT 0, twice numeric GENERATED ALWAYS AS (total * 2) STORED, note text,
  CONSTRAINT orders_customer FOREIGN KEY (region, code) REFERENCES customers (region, code) ON DELETE CASCADE);
CREATE INDEX orders_lower_note ON sales.orders (lower(note));
CREATE INDEX orders_big ON sales.orders (total) WHERE total > 100;
CREATE INDEX orders_incl ON sales.orders (region, code) INCLUDE (note);
CREATE TABLE events (id int NOT NULL, day date NOT NULL, label text) PARTITION BY RANGE (day);
CREATE TABLE events_a PARTITION OF events FOR VALUES FROM ('2024-01-01') TO ('2024-07-01');
CREATE TABLE events_b PARTITION OF events FOR VALUES FROM ('2024-07-01') TO ('2025-01-01');
CREATE MATERIALIZED VIEW sales.totals AS SELECT region, sum(total) AS s FROM sales.orders GROUP BY region;
CREATE VIEW plain_view AS SELECT id, region FROM customers;
CREATE TABLE "a.b" (id int PRIMARY KEY, v text);
CREATE TABLE a.b (id int PRIMARY KEY, w text);
CREATE SEQUENCE sq;
CREATE FUNCTION sales.touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.note := coalesce(NEW.note, 'x'); RETURN NEW; END $$;
CREATE TRIGGER orders_touch BEFORE INSERT OR UPDATE ON sales.orders FOR EACH ROW EXECUTE FUNCTION sales.touch();
)SQL"};

/// MariaDB: the same shapes where the engine has them, plus an event.
inline const std::vector<std::string> kMysql = {
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): long statements span lines
    "CREATE TABLE customers (id INT AUTO_INCREMENT PRIMARY KEY, region VARCHAR(20) NOT NULL, code INT NOT NULL, "
    "email VARCHAR(50), kind ENUM('a','b') DEFAULT 'a', UNIQUE KEY uq (region, code), KEY email_prefix (email(10))) "
    "COMMENT 'people'",
    "CREATE TABLE orders (id INT PRIMARY KEY, region VARCHAR(20) NOT NULL, code INT NOT NULL, total DECIMAL(10,2), "
    "twice DECIMAL(12,2) AS (total * 2) STORED, note TEXT, CONSTRAINT orders_customer FOREIGN KEY (region, code) "
    "REFERENCES customers (region, code) ON DELETE CASCADE)",
    "CREATE INDEX ix_ignored ON orders (total) IGNORED",
    "CREATE VIEW v_orders AS SELECT id, total FROM orders",
    "CREATE TRIGGER orders_touch BEFORE INSERT ON orders FOR EACH ROW SET NEW.note = COALESCE(NEW.note, 'x')",
    "CREATE FUNCTION plus_one(x INT) RETURNS INT DETERMINISTIC RETURN x + 1",
    "CREATE PROCEDURE hello() SELECT 1",
    "CREATE EVENT nightly ON SCHEDULE EVERY 1 DAY DO DELETE FROM orders WHERE 1 = 0",
};

/// The fixture test: its schema loaded into the fresh database.
class FixtureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!admin_) return;
    for (const auto& sql : is_mysql() ? kMysql : kPostgres) setup(sql);
    session_ = connect(profile_);
  }
  void TearDown() override {
    if (session_) sync(session_->disconnect());
    session_.reset();
    EngineTest::TearDown();
  }
  std::shared_ptr<Session> session_;
};

}  // namespace catalog_server
