// A table with a column of every type the test servers offer: the type text
// each server reports reads back as the written type, or as the server's own
// canonical form where the row says so.

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "session_test_support.hpp"
#include "tavix/ddl/dialects.hpp"

namespace tavix_core::ddl {
namespace {

using namespace session_test;
using U = std::optional<std::uint32_t>;

// An omitted length or scale stays an empty optional, which differs from zero: TIME and TIME(0)
// are separate rows in the PostgreSQL table.
ColumnType t(const char* name, U length = {}, U scale = {}) { return test::type(name, length, scale); }
using test::flags;
using test::members;

// A column type as written, and as the server reports it back.
struct Row {
  // Goes into the CREATE TABLE text, and its name alone counts for the coverage check.
  ColumnType written;
  // Compared with what parse_type makes of the server's text.
  ColumnType reported;
};

// MariaDB adds display widths to integers and reports its JSON alias as
// LONGTEXT; the rest comes back as written.
std::vector<Row> mariadb_rows() {
  // A row's position is its column number. Widths depend on the sign: plain SMALLINT comes back
  // with 6, the flagged one with 5. DECIMAL without arguments gains 10 and 0, while DECIMAL(12)
  // gains only the scale 0.
  return {
      {t("TINYINT"), t("TINYINT", 4)},
      {t("TINYINT", 1), t("TINYINT", 1)},
      {flags(t("SMALLINT"), true), flags(t("SMALLINT", 5), true)},
      {t("SMALLINT"), t("SMALLINT", 6)},
      {t("MEDIUMINT"), t("MEDIUMINT", 9)},
      {flags(t("INT", 8), true, true), flags(t("INT", 8), true, true)},
      {t("INT"), t("INT", 11)},
      {flags(t("BIGINT"), true), flags(t("BIGINT", 20), true)},
      {t("BIGINT"), t("BIGINT", 20)},
      {t("DECIMAL"), t("DECIMAL", 10, 0)},
      {t("DECIMAL", 12), t("DECIMAL", 12, 0)},
      {flags(t("DECIMAL", 65, 30), true), flags(t("DECIMAL", 65, 30), true)},
      {t("FLOAT"), t("FLOAT")},
      {t("FLOAT", 8, 3), t("FLOAT", 8, 3)},
      {t("DOUBLE"), t("DOUBLE")},
      {t("DOUBLE", 12, 4), t("DOUBLE", 12, 4)},
      {t("BIT"), t("BIT", 1)},
      {t("BIT", 64), t("BIT", 64)},
      {t("CHAR"), t("CHAR", 1)},
      {t("CHAR", 255), t("CHAR", 255)},
      {t("VARCHAR", 300), t("VARCHAR", 300)},
      {t("TINYTEXT"), t("TINYTEXT")},
      {t("TEXT"), t("TEXT")},
      {t("MEDIUMTEXT"), t("MEDIUMTEXT")},
      {t("LONGTEXT"), t("LONGTEXT")},
      {t("BINARY"), t("BINARY", 1)},
      {t("BINARY", 16), t("BINARY", 16)},
      {t("VARBINARY", 40), t("VARBINARY", 40)},
      {t("TINYBLOB"), t("TINYBLOB")},
      {t("BLOB"), t("BLOB")},
      {t("MEDIUMBLOB"), t("MEDIUMBLOB")},
      {t("LONGBLOB"), t("LONGBLOB")},
      {t("DATE"), t("DATE")},
      {t("TIME"), t("TIME")},
      {t("TIME", 3), t("TIME", 3)},
      {t("DATETIME", 6), t("DATETIME", 6)},
      {t("TIMESTAMP", 2), t("TIMESTAMP", 2)},
      {t("YEAR"), t("YEAR", 4)},
      {members("ENUM", {"a", "it's", "x,y", "(z)"}), members("ENUM", {"a", "it's", "x,y", "(z)"})},
      {members("SET", {"r", "w", "x"}), members("SET", {"r", "w", "x"})},
      {t("JSON"), t("LONGTEXT")},
      {t("GEOMETRY"), t("GEOMETRY")},
      {t("POINT"), t("POINT")},
      {t("LINESTRING"), t("LINESTRING")},
      {t("POLYGON"), t("POLYGON")},
      {t("MULTIPOINT"), t("MULTIPOINT")},
      {t("MULTILINESTRING"), t("MULTILINESTRING")},
      {t("MULTIPOLYGON"), t("MULTIPOLYGON")},
      {t("GEOMETRYCOLLECTION"), t("GEOMETRYCOLLECTION")},
      {t("UUID"), t("UUID")},
      {t("INET6"), t("INET6")},
      {t("INET4"), t("INET4")},
  };
}

// format_type spells the names out (character varying, timestamp with time
// zone) and gives CHAR its length of 1; 6 fractional digits are the default.
std::vector<Row> postgres_rows() {
  // NUMERIC without arguments stays bare, but NUMERIC(12) comes back with scale 0. Array types are
  // held as plain names, so the 20 in VARCHAR(20)[] is part of the name and not a length.
  return {
      {t("SMALLINT"), t("SMALLINT")},
      {t("INTEGER"), t("INTEGER")},
      {t("BIGINT"), t("BIGINT")},
      {t("NUMERIC"), t("NUMERIC")},
      {t("NUMERIC", 12), t("NUMERIC", 12, 0)},
      {t("NUMERIC", 1000, 20), t("NUMERIC", 1000, 20)},
      {t("MONEY"), t("MONEY")},
      {t("REAL"), t("REAL")},
      {t("DOUBLE PRECISION"), t("DOUBLE PRECISION")},
      {t("BOOLEAN"), t("BOOLEAN")},
      {t("CHAR"), t("CHAR", 1)},
      {t("CHAR", 10), t("CHAR", 10)},
      {t("VARCHAR"), t("VARCHAR")},
      {t("VARCHAR", 255), t("VARCHAR", 255)},
      {t("TEXT"), t("TEXT")},
      {t("CITEXT"), t("CITEXT")},
      {t("BYTEA"), t("BYTEA")},
      {t("DATE"), t("DATE")},
      {t("TIME"), t("TIME")},
      {t("TIME", 0), t("TIME", 0)},
      {t("TIMETZ", 3), t("TIMETZ", 3)},
      {t("TIMESTAMP"), t("TIMESTAMP")},
      {t("TIMESTAMP", 6), t("TIMESTAMP")},
      {t("TIMESTAMPTZ", 3), t("TIMESTAMPTZ", 3)},
      {t("INTERVAL"), t("INTERVAL")},
      {t("UUID"), t("UUID")},
      {t("JSONB"), t("JSONB")},
      {t("JSON"), t("JSON")},
      {t("INET"), t("INET")},
      {t("CIDR"), t("CIDR")},
      {t("MACADDR"), t("MACADDR")},
      {t("XML"), t("XML")},
      {t("TSVECTOR"), t("TSVECTOR")},
      {t("INT4RANGE"), t("INT4RANGE")},
      {t("TSTZRANGE"), t("TSTZRANGE")},
      {t("POINT"), t("POINT")},
      {t("INTEGER[]"), t("INTEGER[]")},
      {t("VARCHAR(20)[]"), t("VARCHAR(20)[]")},
  };
}

class TypeServerTest : public EngineTest {};

// The test makes a full round trip: type_sql writes every row into one table, the server's catalog
// describes the columns, and parse_type reads that text back. A type added to the dialect without
// a row here fails the coverage check first.
TEST_P(TypeServerTest, ReportedTypesParseBack) {
  // Stops the test here, since admin_ is dereferenced on the next line.
  ASSERT_TRUE(admin_);
  const ServerInfo server = ServerInfo::parse(admin_->version());
  const Dialect& dialect = dialect_for(engine());
  const std::vector<Row> cases = is_mysql() ? mariadb_rows() : postgres_rows();

  // Every available row of the type table has a case.
  for (const TypeSpec& spec : dialect.types()) {
    // Types the connected server lacks need no row. The reverse does not hold: every row is
    // created whatever its availability, so the server must accept them all.
    if (!dialect.type_available(spec, server)) continue;
    bool found = false;
    // One row with the right name is enough; length, scale and flags play no part.
    for (const Row& r : cases) found = found || r.written.name == spec.name;
    EXPECT_TRUE(found) << spec.name << " has no column";
  }

  // CITEXT comes from an extension, which has to exist before the table uses the type.
  if (!is_mysql()) setup("CREATE EXTENSION IF NOT EXISTS citext");
  std::string create = "CREATE TABLE every_type (";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i) create += ", ";
    // Columns are called c0, c1 and so on, which allows several rows of the same type.
    create += dialect.quote_ident("c" + std::to_string(i)) + " " + dialect.type_sql(cases[i].written);
  }
  setup(create + ")");

  // Ordering by column position makes result row i describe case i. In PostgreSQL, atttypmod
  // carries the length and precision into format_type, and the attnum and attisdropped conditions
  // leave out system and dropped columns.
  const driver::TextRows reported =
      is_mysql() ? rows(
                       "SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                       "DATABASE() AND TABLE_NAME = 'every_type' ORDER BY ORDINAL_POSITION")
                 : rows(
                       "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                       "'every_type'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum");
  // Must be fatal, because the loop below indexes the result by case number.
  ASSERT_EQ(reported.rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string text = reported.rows[i][1].value_or("");
    // Compares parsed types rather than text, so the server's spelling may differ: character(1)
    // has to read as CHAR with length 1.
    EXPECT_EQ(dialect.parse_type(text), cases[i].reported)
        << dialect.type_sql(cases[i].written) << " reported as " << text;
  }
}

TEST_P(TypeServerTest, VersionText) {
  ASSERT_TRUE(admin_);
  const ServerInfo server = ServerInfo::parse(admin_->version());
  if (is_mysql()) {
    const std::string version = rows("SELECT VERSION()").rows.at(0).at(0).value_or("");
    EXPECT_EQ(server.flavor, Flavor::MariaDb);
    // Cuts the server's text at the first dash, so 1.2.3-MariaDB gives the label MariaDB 1.2.3.
    // Without a dash, find returns npos and substr keeps the whole text.
    EXPECT_EQ(server.label(), "MariaDB " + version.substr(0, version.find('-'))) << admin_->version();
  } else {
    const std::string num = rows("SHOW server_version_num").rows.at(0).at(0).value_or("");
    const std::uint32_t n = static_cast<std::uint32_t>(std::stoul(num));
    // The setting packs the version into one number: 150004 gives 150004 / 10000 = 15 and a
    // remainder of 4, so the expected value is 15, 4, 0.
    EXPECT_EQ(server, (ServerInfo{n / 10000, n % 10000, 0, Flavor::Postgres})) << admin_->version();
  }
}

// Runs both tests once for each driver, so a full run needs both servers.
INSTANTIATE_TEST_SUITE_P(Engines, TypeServerTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace tavix_core::ddl
