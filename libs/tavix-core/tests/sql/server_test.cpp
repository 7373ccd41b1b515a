// The SQL text services against the real test servers: quoting round trips,
// dumps split and replayed, auto limits, and read safety in a PostgreSQL
// read-only transaction.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "tavix/sql/sql.hpp"
#include "test_support.hpp"

namespace tavix_core::sql {
namespace {

using namespace std::string_view_literals;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::filesystem::path fixture(const char* name) {
  return tavix_test::source_dir() / "libs/tavix-core/tests/sql/fixtures" / name;
}

// Runs a command, returning its exit status.
int run(const std::string& cmd) { return std::system(cmd.c_str()); }

// Values that break naive quoting: quotes, backslashes, NUL, line breaks,
// Ctrl-Z, non-ASCII, and injection attempts.
const std::string kHostile[] = {
    "it's",
    "a\\b",
    "\\'",
    "''",
    "line\nbreak\r\n",
    std::string("nul\0byte", 8),
    "ctrl\x1a",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split where the hex escape ends
    "\xC3\xBCn\xC3\xAF c\xC3\xB8"
    "d\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
    "\\",
    "'; DROP TABLE x; --",
    "\\x27\\\\",
    "tab\tend",
    "",
    "\\0\\n",
};

// ---------------------------------------------------------------- PostgreSQL

struct PgResult {
  bool ok = false;
  std::string error;
  std::vector<std::vector<std::optional<std::string>>> rows;
};

class Pg {
 public:
  explicit Pg(const std::string& url) : c_(PQconnectdb(url.c_str()), &PQfinish) {}
  bool ok() const { return PQstatus(c_.get()) == CONNECTION_OK; }
  std::string error() const { return PQerrorMessage(c_.get()); }

  PgResult exec(const std::string& sql) {
    PgResult r;
    std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(c_.get(), sql.c_str()), &PQclear);
    const auto st = PQresultStatus(res.get());
    r.ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!r.ok) r.error = PQresultErrorMessage(res.get());
    for (int i = 0; i < PQntuples(res.get()); ++i) {
      auto& row = r.rows.emplace_back();
      for (int j = 0; j < PQnfields(res.get()); ++j) {
        if (PQgetisnull(res.get(), i, j))
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(std::string(PQgetvalue(res.get(), i, j), PQgetlength(res.get(), i, j)));
      }
    }
    return r;
  }

  void must(const std::string& sql) {
    const auto r = exec(sql);
    ASSERT_TRUE(r.ok) << sql << "\n" << r.error;
  }

 private:
  std::unique_ptr<PGconn, decltype(&PQfinish)> c_;
};

// URL of another database on the same server.
std::string pg_db_url(const std::string& url, const std::string& db) {
  const auto slash = url.rfind('/');
  return url.substr(0, slash + 1) + db;
}

class PgServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto u = tavix_test::server_url("pg");
    if (!u) {
      if (tavix_test::in_ci()) FAIL() << "test server 'pg' is not running";
      GTEST_SKIP() << "test server 'pg' is not running (scripts/test-servers start)";
    }
    url_ = *u;
    admin_ = std::make_unique<Pg>(url_);
    ASSERT_TRUE(admin_->ok()) << admin_->error();
    db_ = tavix_test::make_name("sqlpg");
    admin_->must("CREATE DATABASE " + db_);
    db_created_ = true;
    conn_ = std::make_unique<Pg>(pg_db_url(url_, db_));
    ASSERT_TRUE(conn_->ok()) << conn_->error();
    for (const auto& s : split_for(read_file(fixture("pg_schema.sql")), Driver::Postgres)) conn_->must(s.text);
  }

  void TearDown() override {
    conn_.reset();
    if (admin_ && db_created_) {
      for (const auto& db : {db_, db_ + "_copy"}) admin_->exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    }
  }

  std::string url_, db_;
  bool db_created_ = false;
  std::unique_ptr<Pg> admin_, conn_;
};

// A literal quoted for the setting seen at connect must still read back
// after a SET changed it: each value is quoted for each setting and read
// under each.
TEST_F(PgServer, ValuesRoundTripUnderBothStringSettings) {
  const ValueQuoting quotings[] = {value_quoting_from_standard_strings("on"),
                                   value_quoting_from_standard_strings("off")};
  for (const bool standard : {true, false}) {
    conn_->must(std::string("SET standard_conforming_strings = ") + (standard ? "on" : "off"));
    for (const ValueQuoting& q : quotings) {
      for (const std::string& v : kHostile) {
        std::string expected;
        for (char c : v)
          if (c != '\0') expected += c;
        const auto r = conn_->exec("SELECT " + quote_value_for(Driver::Postgres, v, q));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.rows.at(0).at(0), expected)
            << "standard_conforming_strings " << standard << ", quoted for " << q.standard_conforming_strings;
      }
      const auto null = conn_->exec("SELECT " + quote_value_for(Driver::Postgres, std::nullopt, q) + " IS NULL");
      EXPECT_EQ(null.rows.at(0).at(0), "t");
    }
  }
}

TEST_F(PgServer, DumpSplitsAndReplaysInOrder) {
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    conn_->must(::fmt::format("INSERT INTO items (id, name, note) VALUES ({}, {}, {})", i,
                              quote_value_for(Driver::Postgres, kHostile[i]), quote_value_for(Driver::Postgres, "n")));
  }
  const tavix_test::TempDir tmp;
  const auto dump = tmp.path() / "dump.sql";
  ASSERT_EQ(run("/usr/lib/postgresql/15/bin/pg_dump --inserts --no-owner -f '" + dump.string() + "' '" +
                pg_db_url(url_, db_) + "'"),
            0);
  const std::string text = read_file(dump);
  admin_->must("CREATE DATABASE " + db_ + "_copy");
  Pg copy(pg_db_url(url_, db_ + "_copy"));
  ASSERT_TRUE(copy.ok()) << copy.error();
  const auto statements = split_for(text, Driver::Postgres);
  ASSERT_GT(statements.size(), 20u);
  std::size_t meta = 0;
  for (const auto& s : statements) {
    ASSERT_EQ(s.text, text.substr(s.start, s.end - s.start));
    // pg_dump writes psql's \restrict and \unrestrict lines, which are not SQL.
    const std::string code = strip_comments_cfg(s.text, kPostgresLex);
    if (code.find_first_not_of(" \t\r\n") != std::string::npos && code[code.find_first_not_of(" \t\r\n")] == '\\') {
      ++meta;
      continue;
    }
    const auto r = copy.exec(s.text);
    ASSERT_TRUE(r.ok) << s.text << "\n" << r.error;
  }
  EXPECT_LE(meta, 2u);
  copy.must("SET search_path = public");  // the dump empties it
  const std::string q = "SELECT id, name, note FROM items ORDER BY id";
  EXPECT_EQ(copy.exec(q).rows, conn_->exec(q).rows);
  EXPECT_EQ(copy.exec("SELECT count(*) FROM audit WHERE what = 'insert; done'").rows,
            conn_->exec("SELECT count(*) FROM audit WHERE what = 'insert; done'").rows);
  copy.must("INSERT INTO items (id) VALUES (1000)");
  EXPECT_EQ(copy.exec("SELECT item_count(), add_one(1)").rows.at(0),
            (std::vector<std::optional<std::string>>{std::to_string(std::size(kHostile) + 1), "2"}));
}

struct LimitCase {
  const char* sql;
  std::size_t at_most;
};

constexpr LimitCase kLimited[] = {
    {"SELECT * FROM nums", 7},
    {"SELECT n FROM nums ORDER BY n DESC;", 7},
    {"SELECT n FROM nums WHERE n > 3 -- until the end", 7},
    {"SELECT n FROM nums UNION ALL SELECT n FROM nums", 7},
    {"SELECT * FROM (SELECT * FROM nums LIMIT 20) x", 7},
    {"SELECT 'limit' AS w, n FROM nums", 7},
    {"SELECT * FROM nums LIMIT 3", 3},
    {"SELECT * FROM nums OFFSET 25", 5},
};

TEST_F(PgServer, LimitedStatementsReturnAtMostTheLimit) {
  conn_->must("INSERT INTO nums SELECT generate_series(1, 30)");
  for (const auto& c : kLimited) {
    const std::string sql = with_auto_limit_for(c.sql, 7, Driver::Postgres).value_or(c.sql);
    const auto r = conn_->exec(sql);
    ASSERT_TRUE(r.ok) << sql << "\n" << r.error;
    EXPECT_LE(r.rows.size(), c.at_most) << sql;
    EXPECT_LE(r.rows.size(), 7u) << sql;
  }
}

struct ReadOnlyCase {
  const char* setup;  // run first inside the transaction, may be empty
  const char* sql;
};

constexpr ReadOnlyCase kReadOnly[] = {
    {"", "SELECT 1"},
    {"", "SELECT * FROM items"},
    {"", "VALUES (1), (2)"},
    {"", "TABLE items"},
    {"", "SHOW search_path"},
    {"", "EXPLAIN SELECT * FROM items"},
    {"", "WITH x AS (SELECT 1) SELECT * FROM x"},
    {"", "SELECT count(*) FROM item_names"},
    {"", "SELECT item_count()"},
    {"", "SET search_path = public"},
    {"", "SET LOCAL statement_timeout = 1000"},
    {"", "BEGIN"},
    {"", "START TRANSACTION READ ONLY"},
    {"", "COMMIT"},
    {"", "ROLLBACK"},
    {"", "END"},
    {"", "ABORT"},
    {"", "SAVEPOINT s"},
    {"SAVEPOINT s", "RELEASE SAVEPOINT s"},
    {"SAVEPOINT s", "ROLLBACK TO SAVEPOINT s"},
    {"", "DECLARE c CURSOR FOR SELECT 1"},
    {"DECLARE c CURSOR FOR SELECT 1", "FETCH 1 FROM c"},
    {"DECLARE c CURSOR FOR SELECT 1", "MOVE NEXT IN c"},
    {"DECLARE c CURSOR FOR SELECT 1", "CLOSE c"},
    {"", "LISTEN ch"},
    {"", "UNLISTEN *"},
    {"", "DISCARD PLANS"},
    {"", "SELECT 'restore; drop'"},
    // Not read-safe: the test only runs what the classifier lets through.
    {"", "RESET ALL"},
    {"", "DISCARD ALL"},
    {"", "SET default_transaction_read_only = off"},
    {"", "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"},
    {"", "BEGIN READ WRITE"},
    {"", "SELECT * FROM items FOR UPDATE"},
    {"", "SELECT nextval('audit_id_seq')"},
    {"", "SELECT set_config('default_transaction_read_only', 'off', false)"},
    {"", "INSERT INTO nums VALUES (99)"},
    {"", "CREATE TABLE x (a int)"},
    {"", "DO $$ BEGIN PERFORM 1; END $$"},
    {"", "PREPARE p AS SELECT 1"},
    {"", "NOTIFY ch"},
};

TEST_F(PgServer, ReadSafeStatementsSucceedInAReadOnlyTransaction) {
  std::size_t ran = 0;
  for (const auto& c : kReadOnly) {
    const Classification cls = classify_for(c.sql, Driver::Postgres);
    if (!cls.read_safe) continue;
    conn_->must("BEGIN READ ONLY");
    if (*c.setup) conn_->must(c.setup);
    const auto r = conn_->exec(c.sql);
    EXPECT_TRUE(r.ok) << c.sql << "\n" << r.error;
    conn_->exec("ROLLBACK");
    ++ran;
  }
  EXPECT_EQ(ran, 28u);
}

// Scripts whose writes hide behind names the server reads differently from
// a naive scanner. Each statement that a read-only profile lets through, or
// that a Production profile in safe mode runs without asking, is sent as
// the simple protocol would send it: the sentinel table must survive.
constexpr std::string_view kHostileScripts[] = {
    "SELECT 1 AS \xC3\xBC$a$; COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT 1 AS \xC3\xBC$a$",
    "SELECT 1 AS \xC3\xBC$a$; DELETE FROM y; SELECT 1 AS \xC3\xBC$a$",
    "SELECT 1 AS \xC3\xB1$$; DROP TABLE y; SELECT 1 AS \xC3\xB1$$",
    "SELECT 1 AS \xE6\x97\xA5$t$; DELETE FROM y; SELECT 1 AS \xE6\x97\xA5$t$",
    "SELECT 1 AS \"\xC3\xBC$a$\"; DROP TABLE y; SELECT 1 AS \"$a$\"",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split where the hex escape ends
    "SELECT 1 AS \xC3\xBC"
    "case; DROP TABLE y; SELECT 1 AS \xC3\xBC"
    "end",
    "SELECT begin atomic\xC3\xBC FROM (SELECT 1 AS begin) s; DROP TABLE y",
    // Functions a read-only profile must not call (they write or lift the
    // read-only default), called through an operator or a quoted name.
    "SELECT @set_config('application_name', '7', false)::int; SELECT 1 #nextval('y_seq')",
    "SELECT \"set_config\"('application_name', '7', false); SELECT @\"nextval\"('y_seq')",
};

TEST_F(PgServer, HostileScriptsLeaveTheSentinelTable) {
  for (const std::string_view script : kHostileScripts) {
    SCOPED_TRACE(std::string(script));
    for (const bool read_only : {true, false}) {
      conn_->must("DROP TABLE IF EXISTS y; DROP SEQUENCE IF EXISTS y_seq");
      conn_->must("CREATE TABLE y (a int); INSERT INTO y VALUES (1); CREATE SEQUENCE y_seq");
      for (const auto& st : split_for(script, Driver::Postgres)) {
        const bool runs = read_only ? classify_for(st.text, Driver::Postgres).read_safe
                                    : !confirmation_for(st.text, true, true, Driver::Postgres);
        if (runs) (void)conn_->exec(st.text);
      }
      const auto left = conn_->exec("SELECT count(*) FROM y");
      ASSERT_TRUE(left.ok) << left.error;
      EXPECT_EQ(left.rows[0][0], "1");
      if (read_only) {
        const auto called = conn_->exec("SELECT is_called::text || current_setting('application_name') FROM y_seq");
        ASSERT_TRUE(called.ok) << called.error;
        EXPECT_EQ(called.rows[0][0], "false");
      }
      conn_->must("RESET application_name");
    }
  }
}

// --------------------------------------------------------------- MariaDB

struct MyUrl {
  std::string host, user, password;
  unsigned port = 3306;
};

MyUrl parse_mysql_url(const std::string& url) {
  // mysql://user:password@host:port/
  MyUrl u;
  std::string rest = url.substr(url.find("://") + 3);
  const auto at = rest.rfind('@');
  const std::string cred = rest.substr(0, at);
  std::string hostport = rest.substr(at + 1);
  hostport = hostport.substr(0, hostport.find('/'));
  u.user = cred.substr(0, cred.find(':'));
  u.password = cred.find(':') == std::string::npos ? "" : cred.substr(cred.find(':') + 1);
  u.host = hostport.substr(0, hostport.find(':'));
  if (hostport.find(':') != std::string::npos)
    u.port = static_cast<unsigned>(std::stoul(hostport.substr(hostport.find(':') + 1)));
  return u;
}

struct MyResult {
  bool ok = false;
  std::string error;
  std::vector<std::vector<std::optional<std::string>>> rows;
};

class My {
 public:
  My(const MyUrl& u, const std::string& db) : m_(mysql_init(nullptr), &mysql_close) {
    mysql_options(m_.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    ok_ = mysql_real_connect(m_.get(), u.host.c_str(), u.user.c_str(), u.password.c_str(),
                             db.empty() ? nullptr : db.c_str(), u.port, nullptr, 0) != nullptr;
  }
  bool ok() const { return ok_; }
  std::string error() { return mysql_error(m_.get()); }

  // Runs one statement; its result sets are read and the last one kept.
  MyResult exec(std::string_view sql) {
    MyResult r;
    if (mysql_real_query(m_.get(), sql.data(), sql.size()) != 0) {
      r.error = mysql_error(m_.get());
      return r;
    }
    r.ok = true;
    do {
      MYSQL_RES* res = mysql_store_result(m_.get());
      if (res) {
        r.rows.clear();
        const unsigned nf = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
          const unsigned long* len = mysql_fetch_lengths(res);
          auto& out = r.rows.emplace_back();
          for (unsigned i = 0; i < nf; ++i)
            out.emplace_back(row[i] ? std::optional<std::string>(std::string(row[i], len[i])) : std::nullopt);
        }
        mysql_free_result(res);
      } else if (mysql_field_count(m_.get()) != 0) {
        r.ok = false;
        r.error = mysql_error(m_.get());
      }
    } while (mysql_next_result(m_.get()) == 0);
    return r;
  }

  void must(std::string_view sql) {
    const auto r = exec(sql);
    ASSERT_TRUE(r.ok) << sql << "\n" << r.error;
  }

 private:
  std::unique_ptr<MYSQL, decltype(&mysql_close)> m_;
  bool ok_ = false;
};

class MyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto u = tavix_test::server_url("mysql");
    if (!u) {
      if (tavix_test::in_ci()) FAIL() << "test server 'mysql' is not running";
      GTEST_SKIP() << "test server 'mysql' is not running (scripts/test-servers start)";
    }
    url_ = parse_mysql_url(*u);
    admin_ = std::make_unique<My>(url_, "");
    ASSERT_TRUE(admin_->ok()) << admin_->error();
    db_ = tavix_test::make_name("sqlmy");
    admin_->must("CREATE DATABASE " + db_ + " CHARACTER SET utf8mb4");
    db_created_ = true;
    conn_ = std::make_unique<My>(url_, db_);
    ASSERT_TRUE(conn_->ok()) << conn_->error();
    for (const auto& s : split(read_file(fixture("mysql_schema.sql")))) conn_->must(s.text);
  }

  void TearDown() override {
    conn_.reset();
    if (admin_ && db_created_)
      for (const auto& db : {db_, db_ + "_copy"}) admin_->exec("DROP DATABASE IF EXISTS " + db);
  }

  MyUrl url_;
  std::string db_;
  bool db_created_ = false;
  std::unique_ptr<My> admin_, conn_;
};

// As on PostgreSQL: quoted for either sql_mode, read under either.
TEST_F(MyServer, ValuesRoundTripWithAndWithoutBackslashEscapes) {
  const ValueQuoting quotings[] = {value_quoting_from_sql_mode("STRICT_TRANS_TABLES"),
                                   value_quoting_from_sql_mode("NO_BACKSLASH_ESCAPES")};
  for (const char* mode : {"STRICT_TRANS_TABLES", "STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"}) {
    conn_->must(std::string("SET SESSION sql_mode = '") + mode + "'");
    for (const ValueQuoting& q : quotings) {
      for (const std::string& v : kHostile) {
        const auto r = conn_->exec("SELECT " + quote_value_for(Driver::Mysql, v, q));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.rows.at(0).at(0), v) << mode << ", quoted for backslash escapes " << q.backslash_escapes;
      }
    }
  }
}

TEST_F(MyServer, DumpSplitsAndReplaysInOrder) {
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    conn_->must(::fmt::format("INSERT INTO items (id, name, note) VALUES ({}, {}, {})", i,
                              quote_value_for(Driver::Mysql, kHostile[i]), quote_value_for(Driver::Mysql, "n")));
  }
  const tavix_test::TempDir tmp;
  const auto dump = tmp.path() / "dump.sql";
  ASSERT_EQ(run(::fmt::format("mariadb-dump --routines --triggers -h{} -P{} -u{} -p{} {} > '{}'", url_.host, url_.port,
                              url_.user, url_.password, db_, dump.string())),
            0);
  const std::string text = read_file(dump);
  ASSERT_NE(text.find("DELIMITER ;;"), std::string::npos);
  admin_->must("CREATE DATABASE " + db_ + "_copy CHARACTER SET utf8mb4");
  My copy(url_, db_ + "_copy");
  ASSERT_TRUE(copy.ok()) << copy.error();
  const auto statements = split(text);
  ASSERT_GT(statements.size(), 20u);
  for (const auto& s : statements) {
    ASSERT_EQ(s.text, text.substr(s.start, s.end - s.start));
    const auto r = copy.exec(s.text);
    ASSERT_TRUE(r.ok) << s.text << "\n" << r.error;
  }
  const std::string q = "SELECT id, name, note FROM items ORDER BY id";
  EXPECT_EQ(copy.exec(q).rows, conn_->exec(q).rows);
  copy.must("CALL add_item(1000, 'x')");
  EXPECT_EQ(copy.exec("SELECT item_count(), (SELECT COUNT(*) FROM audit WHERE what = 'insert; done')").rows.at(0),
            (std::vector<std::optional<std::string>>{std::to_string(std::size(kHostile) + 1),
                                                     std::to_string(std::size(kHostile) + 1)}));
}

TEST_F(MyServer, LimitedStatementsReturnAtMostTheLimit) {
  for (int i = 1; i <= 30; ++i) conn_->must(::fmt::format("INSERT INTO nums VALUES ({})", i));
  constexpr LimitCase kMyLimited[] = {
      {"SELECT * FROM nums", 7},
      {"SELECT n FROM nums ORDER BY n DESC;", 7},
      {"SELECT n FROM nums WHERE n > 3 -- until the end", 7},
      {"SELECT n FROM nums UNION ALL SELECT n FROM nums", 7},
      {"SELECT * FROM (SELECT * FROM nums LIMIT 20) x", 7},
      {R"(SELECT 'a\' limit ' AS w, n FROM nums)", 7},
      {"SELECT * FROM nums LIMIT 3", 3},
  };
  for (const auto& c : kMyLimited) {
    const std::string sql = with_auto_limit_for(c.sql, 7, Driver::Mysql).value_or(c.sql);
    const auto r = conn_->exec(sql);
    ASSERT_TRUE(r.ok) << sql << "\n" << r.error;
    EXPECT_LE(r.rows.size(), c.at_most) << sql;
  }
}

}  // namespace
}  // namespace tavix_core::sql

namespace tavix_core::sql {
namespace {

// Scripts with option clauses on their own line, a byte order mark, COPY
// data and versioned comments, run statement by statement as split, and the
// same after formatting the whole script: the objects come out as the
// server's own client would make them.
TEST_F(PgServer, ScriptsAsWrittenRunStatementByStatement) {
  const std::string script =
      "\xEF\xBB\xBF"
      "CREATE TABLE opt_t (a int)\nWITH (fillfactor = 70);\n"
      "create sequence opt_s start with 5 increment by 1;\n"
      "COPY opt_t (a) FROM stdin;\n1\n2;3\nO'Reilly\n\\.\n"
      "SELECT 1;\n";
  for (const std::string& text : {script, format_impl(script, Driver::Postgres)}) {
    SCOPED_TRACE(text);
    const auto statements = split_for(text, Driver::Postgres);
    ASSERT_EQ(statements.size(), 4u);
    for (const auto& st : statements) {
      if (st.text.starts_with("COPY")) continue;  // the driver refuses COPY FROM STDIN
      conn_->must(st.text);
    }
    const auto opts = conn_->exec("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'opt_t'");
    ASSERT_EQ(opts.rows.size(), 1u);
    EXPECT_EQ(opts.rows[0][0], "fillfactor=70");
    const auto seq = conn_->exec("SELECT start_value FROM pg_sequences WHERE sequencename = 'opt_s'");
    ASSERT_EQ(seq.rows.size(), 1u);
    EXPECT_EQ(seq.rows[0][0], "5");
    conn_->must("DROP TABLE opt_t");
    conn_->must("DROP SEQUENCE opt_s");
  }
}

// Real dump and install lines: versioned comments next to other comments,
// a MariaDB-only one, client command lines and an INSERT whose query starts
// on the next line. Run statement by statement they leave what the mariadb
// client leaves.
TEST_F(MyServer, DumpLinesRunAsTheClientRunsThem) {
  const std::string script =
      "-- After MySQL 5.6.10, InnoDB supports fulltext indexes\n"
      "/*!50610 ALTER TABLE film_text engine=InnoDB */;\n"
      "/*!40101 DROP TABLE t1 */ /* why */;\n"
      "/*M!100100 DROP TABLE mz */;\n"
      "\\W\n"
      "INSERT INTO t (a)\nWITH x AS (SELECT 1)\nSELECT * FROM x;\n";
  admin_->must("CREATE DATABASE " + db_ + "_copy CHARACTER SET utf8mb4");
  My copy(url_, db_ + "_copy");
  ASSERT_TRUE(copy.ok()) << copy.error();
  for (const char* one : {"CREATE TABLE film_text (a int) ENGINE=MyISAM", "CREATE TABLE t1 (a int)",
                          "CREATE TABLE mz (a int)", "CREATE TABLE t (a int)"}) {
    conn_->must(one);
    copy.must(one);
  }
  const tavix_test::TempDir tmp;
  const auto file = tmp.path() / "script.sql";
  {
    std::ofstream out(file, std::ios::binary);
    out << script;
  }
  ASSERT_EQ(run(::fmt::format("mariadb -h{} -P{} -u{} -p{} {} < '{}'", url_.host, url_.port, url_.user, url_.password,
                              db_ + "_copy", file.string())),
            0);
  const auto statements = split(script);
  ASSERT_EQ(statements.size(), 4u);
  for (const auto& st : statements) conn_->must(st.text);
  const std::string state =
      "SELECT GROUP_CONCAT(CONCAT(TABLE_NAME, ':', ENGINE) ORDER BY TABLE_NAME), (SELECT COUNT(*) FROM t) "
      "FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN ('film_text', 't1', 'mz', 't')";
  EXPECT_EQ(conn_->exec(state).rows, copy.exec(state).rows);
  EXPECT_EQ(conn_->exec(state).rows.at(0).at(0), "film_text:InnoDB,t:InnoDB");
  EXPECT_EQ(client_commands_for(script, Driver::Mysql).size(), 1u);
}

TEST_F(MyServer, ScriptsAsWrittenRunStatementByStatement) {
  const std::string script =
      "\xEF\xBB\xBF"
      "CREATE TABLE opt_v (a int)\nWITH SYSTEM VERSIONING;\n"
      "create sequence opt_s start with 5 increment by 1;\n"
      "/*!40000 ALTER TABLE opt_v DISABLE KEYS */;\n"
      "DELIMITER //\nCREATE PROCEDURE opt_p() BEGIN SELECT 1; SELECT 2; END//\nDELIMITER ;\n";
  for (const std::string& text : {script, format_impl(script, Driver::Mysql)}) {
    SCOPED_TRACE(text);
    const auto statements = split(text);
    ASSERT_EQ(statements.size(), 4u);
    for (const auto& st : statements) conn_->must(st.text);
    EXPECT_EQ(classify(statements[2].text).kind, Kind::Schema);
    const auto type = conn_->exec(
        "SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'opt_v'");
    ASSERT_EQ(type.rows.size(), 1u);
    EXPECT_EQ(type.rows[0][0], "SYSTEM VERSIONED");
    const auto seq = conn_->exec("SELECT start_value FROM opt_s");
    ASSERT_EQ(seq.rows.size(), 1u);
    EXPECT_EQ(seq.rows[0][0], "5");
    const auto body = conn_->exec(
        "SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES WHERE "
        "ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = 'opt_p'");
    ASSERT_EQ(body.rows.size(), 1u);
    conn_->must("DROP TABLE opt_v");
    conn_->must("DROP SEQUENCE opt_s");
    conn_->must("DROP PROCEDURE opt_p");
  }
}

}  // namespace
}  // namespace tavix_core::sql
