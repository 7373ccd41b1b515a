// MySQL and MariaDB validation: (what is checked, one mutation of a small
// fixture, server, message, target, field, severity).

#include <functional>

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/mysql.hpp"

namespace tavix_core::ddl {
namespace {

using test::flags;
using test::members;
using test::type;

// The servers below are chosen around version limits. Several come in pairs, one release on each
// side, so that moving a limit by one patch release breaks a case.
const ServerInfo kMaria{10, 11, 6, Flavor::MariaDb};
const ServerInfo kMaria106{10, 6, 12, Flavor::MariaDb};
// DESC index parts are ignored up to this release and honoured from 10.8.1.
const ServerInfo kMaria1080{10, 8, 0, Flavor::MariaDb};
const ServerInfo kMaria1081{10, 8, 1, Flavor::MariaDb};
// Literal defaults on TEXT are refused here and accepted on 10.2.1.
const ServerInfo kMaria1020{10, 2, 0, Flavor::MariaDb};
const ServerInfo kMaria1021{10, 2, 1, Flavor::MariaDb};
const ServerInfo kMySql57{5, 7, 44, Flavor::MySql};
// Below the limit for two rules: display width is not yet deprecated, and invisible columns are
// not yet available.
const ServerInfo kMySql8016{8, 0, 16, Flavor::MySql};
const ServerInfo kMySql8013{8, 0, 13, Flavor::MySql};
const ServerInfo kMySql8{8, 0, 36, Flavor::MySql};

// The lists a server would report, cut down to what the cases need. Names outside them count as
// unknown, so a case that uses a new charset, collation or engine has to add it here first.
ServerMeta meta(ServerInfo server) {
  ServerMeta m;
  // The third value is bytes per character. The size limits in the cases below rest on the 4 for
  // utf8mb4.
  m.charsets = {{"utf8mb4", "utf8mb4_general_ci", 4, ""}, {"latin1", "latin1_swedish_ci", 1, ""}};
  m.collations = {{"utf8mb4_general_ci", "utf8mb4", true},
                  {"utf8mb4_bin", "utf8mb4", false},
                  {"latin1_swedish_ci", "latin1", true}};
  // NO makes FEDERATED known but disabled, which gives another message than an engine missing from
  // the list.
  m.engines = {{"InnoDB", "DEFAULT", ""}, {"MyISAM", "YES", ""}, {"FEDERATED", "NO", ""}};
  // Neither the fixture nor its columns name a charset, so this one decides how many bytes a
  // character takes.
  m.default_charset = "utf8mb4";
  m.server = server;
  return m;
}

// `t`: id INT NOT NULL primary key, name VARCHAR(20); InnoDB.
TableDesign fixture() {
  TableDesign d;
  d.schema = "shop";
  d.name = "t";
  ColumnDef id = ColumnDef::create("id", type("INT"));
  // Primary key parts must be NOT NULL; left nullable, the fixture itself would have a finding and
  // every case would be off by one.
  id.nullable = false;
  d.columns = {id, ColumnDef::create("name", type("VARCHAR", 20))};
  d.indexes = {IndexDef::create("PRIMARY", IndexKind::Primary, {"id"})};
  // Row format, key length and foreign key rules depend on the engine. No `original_name` is set,
  // so the design counts as a new table.
  d.options.engine = "InnoDB";
  return d;
}

// Throws on a bad position instead of reading past the end. The reference is valid until the edit
// adds or removes columns.
ColumnDef& col(TableDesign& d, std::size_t i) { return d.columns.at(i); }

// One row of a rule table. The defaults describe a single error on a column, so most rows stop
// after the field; a passing row stops after its empty message.
struct Case {
  const char* what;
  std::function<void(TableDesign&)> edit;
  ServerInfo server;
  std::string message;  // empty: no finding at all
  IssueTarget::Kind target = IssueTarget::Kind::Column;
  IssueField field = IssueField::Table;
  Severity severity = Severity::Error;
  /// Findings in all; the first is checked.
  std::size_t findings = 1;
  /// The target column's position where the message does not tell.
  int column = -1;
};

using K = IssueTarget::Kind;
using F = IssueField;
const Severity W = Severity::Warning;

// The first finding's id follows from the target kind: column 1 (name), the
// last index, the last key, or the table.
std::uint32_t target_id(const TableDesign& d, K kind, const std::string& message) {
  // Finds the id that the finding should point at without repeating it in each case. It must run
  // after the edit, since an edit can replace columns or append indexes and keys.
  switch (kind) {
    case K::Table:
      return 0;
    case K::Column:
      // A column named in backticks in the message wins, and the first match in column order is
      // taken. When a message names two columns and means the other one, the case sets `column`
      // itself.
      for (const auto& c : d.columns)
        if (message.find("`" + c.name + "`") != std::string::npos) return c.id;
      // Most edits change column 1. When the edit left a single column, as in the long VARCHAR
      // cases, that one is meant.
      return d.columns.size() > 1 ? d.columns[1].id : d.columns.at(0).id;
    case K::Index:
      // The cases append the index they test. Where they change the primary key instead, it is the
      // only index and so also the last.
      return d.indexes.back().id;
    case K::ForeignKey:
      return d.foreign_keys.back().id;
  }
  // All four kinds return above; this satisfies the compiler for a value outside them.
  return 0;
}

// Runs each case on a new fixture, so edits cannot leak from one case to the next. Without a
// catalog, references to other tables have nothing to be checked against.
void check(const std::vector<Case>& cases, const Catalog* catalog = nullptr) {
  for (const Case& c : cases) {
    TableDesign d = fixture();
    c.edit(d);
    const std::vector<Issue> issues = mysql::validate(d, meta(c.server), catalog);
    // A passing case demands an empty list, so even a stray warning fails it.
    if (c.message.empty()) {
      EXPECT_TRUE(issues.empty()) << c.what << ": " << (issues.empty() ? "" : issues[0].message);
      continue;
    }
    // The exact count catches extra findings as well as missing ones, and it guards `issues[0]`
    // below. On a mismatch it leaves `check`, so the remaining cases of that call do not run.
    ASSERT_EQ(issues.size(), c.findings) << c.what << ": "
                                         << (issues.empty() ? "none"
                                                            : issues[0].message + " | " + issues.back().message);
    const std::uint32_t id =
        c.column >= 0 ? d.columns.at(static_cast<std::size_t>(c.column)).id : target_id(d, c.target, c.message);
    const Issue want{c.message, IssueTarget{c.target, id}, c.severity, c.field};
    // The message is compared by itself first, for a readable failure; the next check then covers
    // target, severity and field too.
    EXPECT_EQ(issues[0].message, want.message) << c.what;
    EXPECT_EQ(issues[0], want) << c.what;
  }
}

// Engine names match in any case, and the message uses the server's spelling for a known engine,
// so `federated` is reported as FEDERATED. A row format has to be a known word, since it stands in
// DDL without quotes.
TEST(MySqlValidate, TableRules) {
  check({
      {"the fixture passes", [](TableDesign&) {}, kMaria, ""},
      {"a blank table name", [](TableDesign& d) { d.name = "  "; }, kMaria, "Table name is required", K::Table,
       F::Name},
      {"no columns",
       [](TableDesign& d) {
         d.columns.clear();
         // The primary key has to go with the columns; an index on a column that is gone could add
         // a finding to the single one expected.
         d.indexes.clear();
       },
       kMaria, "A table needs at least one column", K::Table, F::Table},
      {"an unknown engine", [](TableDesign& d) { d.options.engine = "Rocks"; }, kMaria,
       "This server has no Rocks engine", K::Table, F::Engine},
      {"a disabled engine", [](TableDesign& d) { d.options.engine = "federated"; }, kMaria,
       "The FEDERATED engine is disabled on this server", K::Table, F::Engine},
      {"an unknown charset", [](TableDesign& d) { d.options.charset = "klingon"; }, kMaria,
       "Unknown character set klingon", K::Table, F::Charset},
      {"a collation of another charset",
       [](TableDesign& d) {
         // Both names are known to the server, so the finding is about the pairing alone.
         d.options.charset = "latin1";
         d.options.collation = "utf8mb4_bin";
       },
       kMaria, "utf8mb4_bin belongs to utf8mb4, not latin1", K::Table, F::Collation},
      {"FIXED on InnoDB", [](TableDesign& d) { d.options.row_format = "fixed"; }, kMaria,
       "InnoDB doesn't support ROW_FORMAT=FIXED", K::Table, F::RowFormat},
      {"a row format that is no plain word", [](TableDesign& d) { d.options.row_format = "DYNAMIC; DROP"; }, kMaria,
       "Unknown row format DYNAMIC; DROP", K::Table, F::RowFormat},
  });
}

// Lengths are counted in characters, not bytes: 63 letters and one é make 65 bytes but 64
// characters and pass. A DECIMAL without precision is checked as precision 10, so scale 5 passes
// and scale 11 does not. TINYINT(1) is exempt from the display width warning, being the usual way
// to write a boolean.
TEST(MySqlValidate, ColumnRules) {
  check({
      {"64 characters pass", [](TableDesign& d) { col(d, 1).name = std::string(63, 'a') + "\xC3\xA9"; }, kMaria, ""},
      {"65 characters", [](TableDesign& d) { col(d, 1).name = std::string(64, 'a') + "\xC3\xA9"; }, kMaria,
       "Column names are limited to 64 characters", K::Column, F::Name},
      {"a trailing space", [](TableDesign& d) { col(d, 1).name = "name "; }, kMaria,
       "Column names can't end with a space", K::Column, F::Name},
      {"a duplicate in other case", [](TableDesign& d) { col(d, 1).name = "ID"; }, kMaria, "Duplicate column name `ID`",
       K::Column, F::Name},
      {"an unknown type", [](TableDesign& d) { col(d, 1).ty = type("MYSTERY"); }, kMaria, "Unknown type MYSTERY",
       K::Column, F::Type},
      {"UUID before MariaDB 10.7", [](TableDesign& d) { col(d, 1).ty = type("UUID"); }, kMaria106,
       "UUID isn't available on MariaDB 10.6.12", K::Column, F::Type},
      {"display width 0", [](TableDesign& d) { col(d, 1).ty = type("INT", 0); }, kMaria, "Display width must be 1–255",
       K::Column, F::Length},
      {"display width on MySQL 8.0.17+", [](TableDesign& d) { col(d, 1).ty = type("TINYINT", 4); }, kMySql8,
       "Integer display width is deprecated in MySQL 8.0.17+ and has no effect on storage", K::Column, F::Length, W},
      {"TINYINT(1) on MySQL 8", [](TableDesign& d) { col(d, 1).ty = type("TINYINT", 1); }, kMySql8, ""},
      {"INT(11) on MySQL 8.0.16", [](TableDesign& d) { col(d, 1).ty = type("INT", 11); }, kMySql8016, ""},
      {"DECIMAL(0,0)", [](TableDesign& d) { col(d, 1).ty = type("DECIMAL", 0, 0); }, kMaria,
       "DECIMAL precision must be 1–65", K::Column, F::Length},
      {"DECIMAL scale 5 without precision", [](TableDesign& d) { col(d, 1).ty = type("DECIMAL", {}, 5); }, kMaria, ""},
      {"DECIMAL scale 11 without precision", [](TableDesign& d) { col(d, 1).ty = type("DECIMAL", {}, 11); }, kMaria,
       "Scale can't be larger than precision", K::Column, F::Scale},
      {"FLOAT(54)", [](TableDesign& d) { col(d, 1).ty = type("FLOAT", 54); }, kMaria, "FLOAT(p) precision must be 0–53",
       K::Column, F::Length},
      {"VARCHAR without length", [](TableDesign& d) { col(d, 1).ty = type("VARCHAR"); }, kMaria,
       "VARCHAR needs a length", K::Column, F::Length},
      // Alone in the table, so that the row size stays within 65,535.
      {"VARCHAR(16383) in utf8mb4",
       [](TableDesign& d) {
         // 16383 × 4 is 65532 bytes, and 2 bytes of length make 65534. The 4 bytes of `id` would
         // push the row over its limit, so that column is removed first.
         d.remove_column(d.columns[0].id);
         d.columns[0].ty = type("VARCHAR", 16383);
       },
       kMaria, ""},
      {"VARCHAR(16384) in utf8mb4",
       [](TableDesign& d) {
         // 16384 × 4 is 65536, too long for the column and for the row as well, hence two
         // findings, the column's first.
         d.remove_column(d.columns[0].id);
         d.columns[0].ty = type("VARCHAR", 16384);
       },
       kMaria, "VARCHAR(16384) is too long for utf8mb4 (4 bytes/char): at most 16383. Use TEXT instead", K::Column,
       F::Length, Severity::Error, 2},
      {"fractional seconds 7", [](TableDesign& d) { col(d, 1).ty = type("DATETIME", 7); }, kMaria,
       "Fractional seconds must be 0–6", K::Column, F::Length},
      {"an ENUM duplicate",
       [](TableDesign& d) {
         // `a` and `A` collide because members are compared without case, and the later one is
         // reported. `a,b` raises nothing, since a comma is a problem in a SET only.
         col(d, 1).ty = members("ENUM", {"a", "A", "a,b"});
       },
       kMaria, "Duplicate value 'A'", K::Column, F::Values},
      {"a duplicate in Unicode case",
       [](TableDesign& d) {
         // é and É: folding has to go beyond ASCII.
         col(d, 1).ty = members("ENUM", {"\xC3\xA9", "\xC3\x89"});
       },
       kMaria, "Duplicate value '\xC3\x89'", K::Column, F::Values},
      {"a duplicate in Armenian case",
       [](TableDesign& d) {
         // A small and a capital Armenian letter, with another member between them, so comparing
         // neighbours would not be enough.
         col(d, 1).ty = members("ENUM", {"\xD5\xA1", "b", "\xD4\xB1"});
       },
       kMaria, "Duplicate value '\xD4\xB1'", K::Column, F::Values},
      {"a duplicate under full folding",
       [](TableDesign& d) {
         // ß folds to two letters, so `straße` and `STRASSE` both become `strasse`; folding letter
         // by letter would miss it. The literal is split because an `e` right after \x9F would be
         // read as part of the hex escape.
         col(d, 1).ty = members("SET", {"stra\xC3\x9F"
                                        "e",
                                        "STRASSE"});
       },
       kMaria, "Duplicate value 'STRASSE'", K::Column, F::Values},
      {"final sigma folds to sigma",
       [](TableDesign& d) {
         // Both are lower-case letters, so lowering the case alone would keep them apart; folding
         // maps the final form to the ordinary one.
         col(d, 1).ty = members("ENUM", {"\xCF\x83", "\xCF\x82"});
       },
       kMaria, "Duplicate value '\xCF\x82'", K::Column, F::Values},
      {"dotless i is not i",
       [](TableDesign& d) {
         // `I` folds to `i`, while the dotless letter stays itself. Turkish rules would make these
         // two equal and report a duplicate.
         col(d, 1).ty = members("ENUM", {"\xC4\xB1", "I"});
       },
       kMaria, ""},
      {"a SET value with a comma",
       [](TableDesign& d) {
         // A comma separates the members in a SET value, so a member that contains one could not
         // be told from two.
         col(d, 1).ty = members("SET", {"x", "a,b"});
       },
       kMaria, "SET values can't contain commas", K::Column, F::Values},
      {"UNSIGNED text", [](TableDesign& d) { col(d, 1).ty = flags(type("VARCHAR", 5), true); }, kMaria,
       "UNSIGNED/ZEROFILL only apply to numeric types, not VARCHAR", K::Column, F::Zerofill},
      {"a charset on INT",
       [](TableDesign& d) {
         // The type has to change as well, because the fixture's VARCHAR does take a charset.
         col(d, 1).ty = type("INT");
         col(d, 1).charset = "latin1";
       },
       kMaria, "INT has no character set", K::Column, F::Charset},
      {"a collation of another charset",
       [](TableDesign& d) {
         col(d, 1).charset = "latin1";
         col(d, 1).collation = "utf8mb4_bin";
       },
       kMaria, "utf8mb4_bin belongs to utf8mb4, not latin1", K::Column, F::Collation},
      {"generated on MariaDB 10.1",
       [](TableDesign& d) {
         col(d, 1).generated = Generated{"id + 1", GeneratedKind::Virtual};
       },
       ServerInfo{10, 1, 0, Flavor::MariaDb},
       "Generated columns need MySQL 5.7.6+ / MariaDB 10.2+ (MariaDB 10.1.0 here)", K::Column, F::Generated},
      {"a NOT NULL generated column on MariaDB",
       [](TableDesign& d) {
         // The same edit is used for MySQL in the next case, where it passes: the rule belongs to
         // MariaDB and not to generated columns in general.
         col(d, 1).generated = Generated{"id + 1", GeneratedKind::Stored};
         col(d, 1).nullable = false;
       },
       kMaria, "Generated columns can't be NOT NULL on MariaDB", K::Column, F::Nullable},
      {"a NOT NULL generated column on MySQL",
       [](TableDesign& d) {
         col(d, 1).generated = Generated{"id + 1", GeneratedKind::Stored};
         col(d, 1).nullable = false;
       },
       kMySql8, ""},
      {"AUTO_INCREMENT outside a key",
       [](TableDesign& d) {
         // INT makes the type fit for AUTO_INCREMENT, so the one finding left is about the missing
         // key. The primary key covers `id`, not this column.
         col(d, 1).ty = type("INT");
         col(d, 1).auto_increment = true;
       },
       kMaria, "AUTO_INCREMENT column `name` must be the first column of a key: add it to the primary key or an index",
       K::Column, F::AutoIncrement},
      {"a new NOT NULL geometry column on a loaded table",
       [](TableDesign& d) {
         // Marks the table as loaded from a server, while the column has no original name and so
         // counts as new. Existing rows would have no value for it. The next geometry case leaves
         // this line out and passes.
         d.original_name = d.name;
         col(d, 1).ty = type("POINT");
         col(d, 1).nullable = false;
       },
       kMaria,
       "A new NOT NULL geometry column can't be added to a table that has rows: allow NULL first, or empty the table",
       K::Column, F::Nullable, W},
      {"a NOT NULL geometry column of a new table",
       [](TableDesign& d) {
         col(d, 1).ty = type("POINT");
         col(d, 1).nullable = false;
       },
       kMaria, ""},
      {"a renamed column in a generated expression",
       [](TableDesign& d) {
         // Column 0 is now `id`, renamed from `old`, and the expression still uses the old name.
         // The message names `g` in backticks too, and `target_id` would pick that column, so the
         // case gives position 0 itself.
         col(d, 0).original_name = "old";
         ColumnDef g = ColumnDef::create("g", type("INT"));
         g.generated = Generated{"`old` * 2", GeneratedKind::Virtual};
         d.columns.push_back(g);
       },
       kMaria, "`old` is used by generated column `g`: update or drop that column first", K::Column, F::Name,
       Severity::Error, 1, 0},
  });
}

TEST(MySqlValidate, DefaultRules) {
  // Returns an edit that gives column 1 a type and a literal default. Type and text are captured
  // by value, because the edit runs long after this call has returned.
  const auto literal = [](ColumnType t, std::string v) {
    return [t, v](TableDesign& d) {
      col(d, 1).ty = t;
      col(d, 1).default_value = DefaultValue::literal(v);
    };
  };
  // Which check applies depends on the type, and on the server for TEXT. The hint for TEXT on
  // MySQL 8.0.13 shows the value ready to paste, with its quote doubled. ENUM defaults are
  // compared by exact case, unlike the duplicate check, so `A` is not the member `a`; a SET
  // default is split at commas, and the empty piece in `r,,w` is no member.
  check({
      {"DEFAULT NULL on NOT NULL",
       [](TableDesign& d) {
         col(d, 1).nullable = false;
         // An explicit NULL, which is not the same as having no default: a NOT NULL column may do
         // without one.
         col(d, 1).default_value = DefaultValue::null();
       },
       kMaria, "DEFAULT NULL on a NOT NULL column: allow NULL or pick another default", K::Column, F::Default},
      {"CURRENT_TIMESTAMP on DATE",
       [](TableDesign& d) {
         col(d, 1).ty = type("DATE");
         col(d, 1).default_value = DefaultValue::current_timestamp();
       },
       kMaria, "CURRENT_TIMESTAMP defaults only work on TIMESTAMP and DATETIME, not DATE", K::Column, F::Default},
      {"an expression on MySQL 5.7",
       [](TableDesign& d) {
         // A real expression, refused before 8.0.13. The now expression in the next case passes on
         // the same server, because it amounts to CURRENT_TIMESTAMP.
         col(d, 1).ty = type("INT");
         col(d, 1).default_value = DefaultValue::expression("id + 1");
       },
       kMySql57, "Expression defaults need MySQL 8.0.13+ (MySQL 5.7.44 here)", K::Column, F::Default},
      {"a now expression on MySQL 5.7",
       [](TableDesign& d) {
         col(d, 1).ty = type("DATETIME");
         col(d, 1).default_value = DefaultValue::expression("CURRENT_TIMESTAMP");
       },
       kMySql57, ""},
      {"TEXT literal on MySQL 8.0.13", literal(type("TEXT"), "it's"), kMySql8013,
       "TEXT columns can't have a literal DEFAULT on MySQL 8.0.13: use an expression instead, e.g. ('it''s')",
       K::Column, F::Default},
      {"TEXT literal on MySQL 5.7", literal(type("TEXT"), "abc"), kMySql57,
       "TEXT columns can't have a literal DEFAULT on MySQL 5.7.44", K::Column, F::Default},
      {"TEXT literal on MariaDB 10.2.1", literal(type("TEXT"), "abc"), kMaria1021, ""},
      {"TEXT literal on MariaDB 10.2.0", literal(type("TEXT"), "abc"), kMaria1020,
       "TEXT columns can't have a literal DEFAULT on MariaDB 10.2.0", K::Column, F::Default},
      {"'+' on INT", literal(type("INT"), "+"), kMaria, "'+' isn't an integer", K::Column, F::Default},
      {"'12a' on INT", literal(type("INT"), "12a"), kMaria, "'12a' isn't an integer", K::Column, F::Default},
      {"-5 on UNSIGNED", literal(flags(type("INT"), true), "-5"), kMaria,
       "An UNSIGNED column can't default to a negative number", K::Column, F::Default},
      {"abc on DECIMAL", literal(type("DECIMAL", 10, 2), "abc"), kMaria, "'abc' isn't a number", K::Column, F::Default},
      {"x on BIT", literal(type("BIT", 3), "x"), kMaria, "Use a number or b'0101' for a BIT default", K::Column,
       F::Default},
      {"too long for VARCHAR(20)", literal(type("VARCHAR", 3), "abcd"), kMaria, "Default is longer than VARCHAR(3)",
       K::Column, F::Default},
      {"a zero date", literal(type("DATE"), "0000-00-00"), kMaria,
       "Zero dates are rejected in strict mode (NO_ZERO_DATE / NO_ZERO_IN_DATE)", K::Column, F::Default, W},
      {"a zero time passes", literal(type("TIME"), "00:00:00"), kMaria, ""},
      {"TIMESTAMP in 2039", literal(type("TIMESTAMP"), "2039-01-01 00:00:00"), kMaria,
       "TIMESTAMP values must be between 1970-01-01 00:00:01 and 2038-01-19 03:14:07 UTC", K::Column, F::Default},
      {"TIMESTAMP late in 2038 passes", literal(type("TIMESTAMP"), "2038-12-31 23:59:59"), kMaria, ""},
      {"a literal NOW()", literal(type("DATETIME"), "now()"), kMaria,
       "This looks like CURRENT_TIMESTAMP: pick the CURRENT_TIMESTAMP default instead of a literal", K::Column,
       F::Default, W},
      {"not an ENUM value", literal(members("ENUM", {"a", "b"}), "A"), kMaria, "'A' isn't one of the ENUM values",
       K::Column, F::Default},
      {"not a SET combination", literal(members("SET", {"r", "w"}), "r,,w"), kMaria,
       "'r,,w' isn't a combination of the SET values", K::Column, F::Default},
      {"a SET combination", literal(members("SET", {"r", "w"}), "r,w"), kMaria, ""},
      {"ON UPDATE on DATE",
       [](TableDesign& d) {
         col(d, 1).ty = type("DATE");
         col(d, 1).on_update_now = true;
       },
       kMaria, "ON UPDATE CURRENT_TIMESTAMP only works on TIMESTAMP and DATETIME", K::Column, F::OnUpdate},
      {"invisible on MySQL 8.0.16", [](TableDesign& d) { col(d, 1).invisible = true; }, kMySql8016,
       "Invisible columns need MySQL 8.0.23+ (MySQL 8.0.16 here)", K::Column, F::Table},
      {"TIMESTAMP NOT NULL on MySQL 5.7",
       [](TableDesign& d) {
         // The fixture gives the column no default, which is the condition for the warning: MySQL
         // 5.7 by default fills one in by itself for such a column.
         col(d, 1).ty = type("TIMESTAMP");
         col(d, 1).nullable = false;
       },
       kMySql57,
       "Without a default, MySQL 5.7 may add DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP to the first "
       "TIMESTAMP NOT NULL column",
       K::Column, F::Default, W},
      {"JSON on MariaDB", [](TableDesign& d) { col(d, 1).ty = type("JSON"); }, kMaria,
       "MariaDB stores JSON as LONGTEXT with a JSON_VALID check", K::Column, F::Type, W},
  });
}

TEST(MySqlValidate, IndexRules) {
  // Wraps an index into an edit that appends it. The index is copied into the lambda, so the same
  // definition can serve several cases and servers.
  const auto add = [](IndexDef ix) { return [ix](TableDesign& d) { d.indexes.push_back(ix); }; };
  IndexDef two_pk = IndexDef::create("PRIMARY", IndexKind::Primary, {"id"});
  // Another name than the first primary key has, so that the finding is about the second key and
  // not about a duplicate name.
  two_pk.name = "pk2";
  // Lower case on purpose: the reserved name is matched in any case. The duplicate check ignores
  // case too, which gives the second finding.
  IndexDef named_primary = IndexDef::create("primary", IndexKind::Unique, {"name"});
  IndexDef desc = IndexDef::create("d", IndexKind::Index, {});
  // Parts are set by hand where a case needs more than a plain column: in order, column,
  // expression, prefix length, descending.
  desc.parts = {IndexPart{"name", "", {}, true}};
  IndexDef expr = IndexDef::create("e", IndexKind::Index, {});
  // A functional part has an expression and no column name.
  expr.parts = {IndexPart{"", "lower(name)", {}, false}};
  IndexDef wide = IndexDef::create("w", IndexKind::Index, {"big"});
  IndexDef wide768 = IndexDef::create("w", IndexKind::Index, {});
  // 768 characters × 4 bytes is 3072, exactly the InnoDB limit, so this one passes while the full
  // 1000 characters need 4000 bytes.
  wide768.parts = {IndexPart{"big", "", 768, false}};
  IndexDef method = IndexDef::create("m", IndexKind::Index, {"name"});
  method.method = "RTREE";
  IndexDef hidden = IndexDef::create("h", IndexKind::Index, {"name"});
  hidden.visible = false;
  // Like `add`, but first turns column 1 into `big` VARCHAR(1000), the column that both wide
  // indexes refer to.
  const auto with_big = [](IndexDef ix) {
    return [ix](TableDesign& d) {
      col(d, 1).name = "big";
      col(d, 1).ty = type("VARCHAR", 1000);
      d.indexes.push_back(ix);
    };
  };
  check({
      {"a second primary key", add(two_pk), kMaria, "A table can have only one PRIMARY KEY", K::Index, F::Kind},
      // After the primary key the name is a duplicate too.
      {"a unique index named primary", add(named_primary), kMaria, "PRIMARY is reserved for the primary key", K::Index,
       F::Name, Severity::Error, 2},
      {"DESC on MariaDB 10.8.0", add(desc), kMaria1080, "DESC is parsed but ignored on MariaDB 10.8.0", K::Index,
       F::Columns, W},
      {"DESC on MariaDB 10.8.1", add(desc), kMaria1081, ""},
      {"a functional part on MariaDB", add(expr), kMaria,
       "Functional key parts need MySQL 8.0.13+ (MariaDB 10.11.6 here)", K::Index, F::Columns},
      {"a functional part on MySQL 8", add(expr), kMySql8, ""},
      {"a 4000-byte key", with_big(wide), kMaria, "Key is 4000 bytes; InnoDB allows at most 3072. Use prefix lengths",
       K::Index, F::Columns},
      {"a 768-character prefix", with_big(wide768), kMaria, ""},
      {"an unknown method", add(method), kMaria, "Unknown index method RTREE", K::Index, F::Kind},
      {"an invisible index on MariaDB 10.5", add(hidden), ServerInfo{10, 5, 0, Flavor::MariaDb},
       "Invisible indexes need MySQL 8.0 / MariaDB 10.6 (MariaDB 10.5.0 here)", K::Index, F::Visible},
      {"TEXT without prefix",
       [](TableDesign& d) {
         // TEXT has no bounded length, so an index needs to be told how many characters to take;
         // the index here gives none.
         col(d, 1).ty = type("TEXT");
         d.indexes.push_back(IndexDef::create("x", IndexKind::Index, {"name"}));
       },
       kMaria, "TEXT column `name` needs a prefix length in this index", K::Index, F::Columns},
      {"a nullable primary key part",
       [](TableDesign& d) {
         // Extends the existing primary key with `name`, which the fixture leaves nullable.
         d.indexes[0].parts.push_back(IndexPart{"name", "", {}, false});
       },
       kMaria, "All parts of a PRIMARY KEY must be NOT NULL: untick Null on `name`", K::Index, F::Columns},
  });
}

TEST(MySqlValidate, ForeignKeyRules) {
  // The same database as the fixture's schema, so keys that name no schema are looked up here. Its
  // table `p` offers one column for each way a reference can fit or fail.
  Catalog catalog;
  catalog.database = "shop";
  catalog.tables = {"p"};
  ColumnInfo pid;
  pid.name = "id";
  // UNSIGNED is what makes this differ from the fixture's INT.
  pid.column_type = "int(10) unsigned";
  ColumnInfo price;
  price.name = "price";
  price.column_type = "decimal(10,3)";
  ColumnInfo code;
  code.name = "code";
  code.column_type = "char(200)";
  ColumnInfo weight;
  weight.name = "weight";
  weight.column_type = "int";
  // MUL stands for a non-unique index: the column is indexed but cannot identify a single row, so
  // a key to it is refused.
  weight.key = "MUL";
  // The keys must be set before the columns go into the map below, because the list there copies
  // them.
  pid.key = "PRI";
  price.key = code.key = "UNI";
  catalog.table_columns["p"] = {pid, price, code, weight};

  // Builds an edit that adds one foreign key. `more` runs after the key exists and before it is
  // appended, so a case can adjust the key and the design together.
  const auto key = [](std::vector<std::string> cols, std::string table, std::vector<std::string> refs,
                      std::function<void(TableDesign&, ForeignKeyDef&)> more = {}) {
    return [=](TableDesign& d) {
      ForeignKeyDef fk = ForeignKeyDef::create("fk", cols, table, refs);
      // Calling an empty `std::function` throws, and most cases pass none.
      if (more) more(d, fk);
      d.foreign_keys.push_back(fk);
    };
  };
  // Each case has one thing wrong. SET NULL on NOT NULL points at the table's own primary key for
  // that reason: type and key fit, and only the rule is left to complain about. A key into another
  // database passes even to an unknown table, since the catalog describes `shop` alone. VARCHAR
  // against CHAR(200) shows that string lengths need not agree.
  check(
      {
          {"INT to INT UNSIGNED", key({"id"}, "p", {"id"}), kMaria,
           "`id` (INT) and `p`.`id` (INT(10) UNSIGNED) are incompatible types", K::ForeignKey, F::RefColumns},
          {"DECIMAL(10,2) to DECIMAL(10,3)",
           key({"id"}, "p", {"price"}, [](TableDesign& d, ForeignKeyDef&) { col(d, 0).ty = type("DECIMAL", 10, 2); }),
           kMaria, "`id` (DECIMAL(10,2)) and `p`.`price` (DECIMAL(10,3)) are incompatible types", K::ForeignKey,
           F::RefColumns},
          {"VARCHAR(10) to CHAR(200)", key({"name"}, "p", {"code"}), kMaria, ""},
          {"a missing table", key({"id"}, "nope", {"id"}), kMaria, "Table `nope` doesn't exist", K::ForeignKey,
           F::RefTable},
          {"another database is not checked",
           key({"id"}, "nope", {"id"}, [](TableDesign&, ForeignKeyDef& f) { f.ref_schema = "other"; }), kMaria, ""},
          {"a missing referenced column", key({"name"}, "p", {"zip"}), kMaria, "`p` has no column `zip`", K::ForeignKey,
           F::RefColumns},
          {"an unknown rule",
           key({"name"}, "p", {"code"}, [](TableDesign&, ForeignKeyDef& f) { f.on_delete = "EXPLODE"; }), kMaria,
           "Unknown rule EXPLODE", K::ForeignKey, F::Rules},
          {"mixed-case rules pass",
           key({"name"}, "p", {"code"},
               [](TableDesign&, ForeignKeyDef& f) {
                 // Rules are recognised in any case. `name` is nullable, so SET NULL is allowed on
                 // it.
                 f.on_delete = "Set Null";
                 f.on_update = "cascade";
               }),
           kMaria, ""},
          {"SET NULL on NOT NULL",
           key({"id"}, "t", {"id"}, [](TableDesign&, ForeignKeyDef& f) { f.on_delete = "SET NULL"; }), kMaria,
           "SET NULL needs `id` to allow NULL", K::ForeignKey, F::Rules},
          {"an indexed column that is no key", key({"id"}, "p", {"weight"}), kMaria,
           "`p` has no primary or unique key on `weight`", K::ForeignKey, F::RefColumns},
          {"a column of its own table that is no key", key({"name"}, "t", {"name"}), kMaria,
           "`t` has no primary or unique key on `name`", K::ForeignKey, F::RefColumns},
          {"MyISAM ignores keys",
           key({"name"}, "p", {"code"}, [](TableDesign& d, ForeignKeyDef&) { d.options.engine = "MyISAM"; }), kMaria,
           "Foreign keys need InnoDB; MyISAM ignores them", K::ForeignKey, F::Table},
      },
      &catalog);
  // A self reference is checked against the design even without a catalog.
  TableDesign d = fixture();
  // `T` matches the table's own name `t` in other letters. The finding is therefore about the
  // missing column and not about a missing table, and it repeats the name as written in the key.
  d.foreign_keys.push_back(ForeignKeyDef::create("self", {"name"}, "T", {"nope"}));
  const auto issues = mysql::validate(d, meta(kMaria), nullptr);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "`T` has no column `nope`");
}

TEST(MySqlValidate, TableTotals) {
  TableDesign d = fixture();
  ColumnDef a = ColumnDef::create("a", type("INT"));
  a.auto_increment = true;
  ColumnDef b = a;
  b.name = "b";
  d.columns = {a, b};
  // Each column leads a key of its own, which rules out the finding about AUTO_INCREMENT outside a
  // key and leaves the one about there being two.
  d.indexes = {IndexDef::create("PRIMARY", IndexKind::Primary, {"a"}), IndexDef::create("ib", IndexKind::Index, {"b"})};
  // Changes the copy in the design; setting it on `a` at this point would have no effect.
  d.columns[0].nullable = false;
  auto issues = mysql::validate(d, meta(kMaria), nullptr);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "A table can have only one AUTO_INCREMENT column");

  // 65,535 bytes pass, 65,536 fail: VARBINARY(n) takes n + 2, NOT NULL.
  for (const auto& [length, fails] : {std::pair<std::uint32_t, bool>{65533 - 4, false}, {65533 - 3, true}}) {
    TableDesign r = fixture();
    // With the 4 bytes of `id`: 4 + 65529 + 2 is 65535 and passes, 4 + 65530 + 2 is 65536 and
    // fails.
    ColumnDef big = ColumnDef::create("v", type("VARBINARY", length));
    big.nullable = false;
    r.columns = {r.columns[0], big};
    issues = mysql::validate(r, meta(kMaria), nullptr);
    EXPECT_EQ(!issues.empty(), fails) << length;
    if (fails) {
      // Looks at the last finding, because the check of the whole row reports after the checks of
      // single columns.
      EXPECT_EQ(issues.back().message,
                "Row size too large: 65536 bytes, the limit is 65,535 (TEXT/BLOB count as ~12). Shorten VARCHAR "
                "columns or use TEXT");
    }
  }
}

// The 4 passed below is bytes per character: VARCHAR(64) takes 64 × 4 + 2 = 258, while
// VARBINARY(300) counts bytes and takes 302. DECIMAL packs nine digits into 4 bytes, before and
// after the point separately. So (10,2) is 4 + 1 = 5, and (65,30) is 16 for 35 digits plus 14 for
// 30 digits. Without arguments, DECIMAL counts as ten digits and CHAR as one character.
TEST(MySqlValidate, RowBytes) {
  const std::pair<ColumnType, std::uint64_t> cases[] = {
      {type("DECIMAL", 10, 2), 5},
      {type("DECIMAL"), 5},
      {type("DECIMAL", 65, 30), 30},
      {type("FLOAT", 25), 8},
      {type("BIT", 9), 2},
      {type("CHAR"), 4},
      {type("VARCHAR", 64), 258},
      {type("VARBINARY", 300), 302},
      {type("DATETIME", 3), 7},
      {members("SET", {"a"}), 1},
      {type("TEXT"), 12},
      {type("UUID"), 16},
  };
  for (const auto& [t, bytes] : cases) EXPECT_EQ(mysql::row_bytes(t, 4), bytes) << MySqlDialect::type_sql(t);
}

TEST(MySqlValidate, ThroughTheDialect) {
  TableDesign d = fixture();
  // Gives the table a finding; with a clean fixture two empty lists would agree and prove little.
  d.name = "";
  const ServerMeta m = meta(kMaria);
  // The call goes through the base interface, as a caller that does not know the database would
  // make it.
  const Dialect& dialect = kMySqlDialect;
  const auto issues = dialect.validate(d, ValidationContext{m, nullptr});
  // The result may be absent, so it has to be checked before it is dereferenced.
  ASSERT_TRUE(issues);
  EXPECT_EQ(*issues, mysql::validate(d, m, nullptr));
}

}  // namespace
}  // namespace tavix_core::ddl
