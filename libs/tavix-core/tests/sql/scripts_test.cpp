// Scripts as people write them: option clauses on their own line, byte order
// marks, COPY data, GO counts, T-SQL IF bodies after a blank line, versioned
// comments, and whole scripts formatted without changing their statements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavix/sql/classify.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

std::vector<std::string> texts(std::string_view script, Driver d) {
  std::vector<std::string> out;
  for (const auto& st : split_for(script, d)) out.push_back(st.text);
  return out;
}

struct Case {
  const char* name;
  Driver d;
  std::string_view script;
  std::vector<std::string> statements;
};

TEST(Scripts, SplitCaseTable) {
  const Case cases[] = {
      // WITH on a new line continues the statement unless it opens a CTE.
      {"table options",
       Pg,
       "CREATE TABLE t (a int)\nWITH (fillfactor = 70);\nSELECT 1;",
       {"CREATE TABLE t (a int)\nWITH (fillfactor = 70)", "SELECT 1"}},
      {"system versioning",
       My,
       "CREATE TABLE v (a int)\nWITH SYSTEM VERSIONING;",
       {"CREATE TABLE v (a int)\nWITH SYSTEM VERSIONING"}},
      {"bulk insert options",
       Ms,
       "BULK INSERT dbo.t FROM 'C:\\d\\t.csv'\nWITH (FIELDTERMINATOR = '|');",
       {"BULK INSERT dbo.t FROM 'C:\\d\\t.csv'\nWITH (FIELDTERMINATOR = '|')"}},
      {"index options",
       Ms,
       "CREATE INDEX ix ON dbo.t (a) INCLUDE (b)\nWITH (DATA_COMPRESSION = PAGE);",
       {"CREATE INDEX ix ON dbo.t (a) INCLUDE (b)\nWITH (DATA_COMPRESSION = PAGE)"}},
      {"options after an empty line",
       Pg,
       "CREATE TABLE t (a int)\n\nWITH (fillfactor = 70);",
       {"CREATE TABLE t (a int)\n\nWITH (fillfactor = 70)"}},
      {"check option",
       My,
       "CREATE VIEW w AS SELECT a FROM t\nWITH CHECK OPTION",
       {"CREATE VIEW w AS SELECT a FROM t\nWITH CHECK OPTION"}},
      {"cte starts a statement",
       My,
       "SELECT 1\nWITH x AS (SELECT 2) SELECT * FROM x",
       {"SELECT 1", "WITH x AS (SELECT 2) SELECT * FROM x"}},
      {"recursive cte with columns",
       Pg,
       "SELECT 1\nWITH RECURSIVE r (n) AS (SELECT 1) SELECT n FROM r",
       {"SELECT 1", "WITH RECURSIVE r (n) AS (SELECT 1) SELECT n FROM r"}},
      {"cte with comment and quoted name",
       Pg,
       "SELECT 1\nWITH /* c */ \"My x\" AS MATERIALIZED (SELECT 2) TABLE x",
       {"SELECT 1", "WITH /* c */ \"My x\" AS MATERIALIZED (SELECT 2) TABLE x"}},
      // A byte order mark is not part of the first statement.
      {"byte order mark", My, "\xEF\xBB\xBFSELECT 1;SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"byte order mark pg", Pg, "\xEF\xBB\xBF\nSELECT 1", {"SELECT 1"}},
      {"byte order mark before a dollar quote", Pg, "\xEF\xBB\xBF$$a;b$$;SELECT 2", {"$$a;b$$", "SELECT 2"}},
      {"byte order mark before an escape string",
       Pg,
       "\xEF\xBB\xBF"
       "E'a\\';b';SELECT 2",
       {"E'a\\';b'", "SELECT 2"}},
      // COPY data belongs to its statement; nothing in it is SQL.
      {"copy data",
       Pg,
       "COPY t (a, b) FROM stdin;\n1\tO'Reilly\n2\ta;b\n\\.\nSELECT 1;",
       {"COPY t (a, b) FROM stdin;\n1\tO'Reilly\n2\ta;b\n\\.", "SELECT 1"}},
      {"copy data with crlf",
       Pg,
       "COPY t FROM STDIN;\r\n-- x\r\n\\.\r\nSELECT 2",
       {"COPY t FROM STDIN;\r\n-- x\r\n\\.", "SELECT 2"}},
      {"copy to stdout is a statement", Pg, "COPY t TO stdout;\nSELECT 1", {"COPY t TO stdout", "SELECT 1"}},
      // A T-SQL condition keeps its body across a blank line.
      {"if then blank line",
       Ms,
       "IF OBJECT_ID('dbo.keep') IS NOT NULL\n\n    DROP TABLE dbo.keep",
       {"IF OBJECT_ID('dbo.keep') IS NOT NULL\n\n    DROP TABLE dbo.keep"}},
      {"if then begin",
       Ms,
       "IF @x = 1\n\nBEGIN\n  PRINT 'a'\nEND\n\nSELECT 2",
       {"IF @x = 1\n\nBEGIN\n  PRINT 'a'\nEND", "SELECT 2"}},
      {"else then blank line",
       Ms,
       "IF @x = 1 PRINT 'a'\nELSE\n\nDROP TABLE t",
       {"IF @x = 1 PRINT 'a'\nELSE\n\nDROP TABLE t"}},
      {"while then blank line", Ms, "WHILE @i < 3\n\nSET @i += 1", {"WHILE @i < 3\n\nSET @i += 1"}},
      {"if with body ends", Ms, "IF @x = 1 PRINT 'a'\n\nSELECT 2", {"IF @x = 1 PRINT 'a'", "SELECT 2"}},
      {"case else is no if",
       Ms,
       "SELECT CASE WHEN a = 1 THEN 1 ELSE 2 END FROM t\n\nSELECT 3",
       {"SELECT CASE WHEN a = 1 THEN 1 ELSE 2 END FROM t", "SELECT 3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(c.script, c.d), c.statements) << c.name;
}

TEST(Scripts, ByteOrderMarkKeepsOffsets) {
  const auto list = split_for("\xEF\xBB\xBFSELECT 1", Pg);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].start, 3u);
  EXPECT_EQ(list[0].end, 11u);
}

TEST(Scripts, GoCountRepeatsItsBatch) {
  const auto list =
      split_for("INSERT INTO t SELECT 1;\nSELECT 2\nGO 4\nSELECT 3\nGO\nSELECT 4\ngo 20000\nSELECT 5", Ms);
  ASSERT_EQ(list.size(), 5u);
  const std::uint32_t repeats[] = {4, 4, 1, kMaxRepeat, 1};
  const std::uint32_t batches[] = {0, 0, 1, 2, 3};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].repeat, repeats[i]) << i;
    EXPECT_EQ(list[i].batch, batches[i]) << i;
  }
  // Other dialects have no batches.
  for (const auto& st : split_for("SELECT 1;\nGO 4\n", Pg)) EXPECT_EQ(st.repeat, 1u);
}

struct ClassCase {
  const char* name;
  std::string_view sql;
  std::string_view verb;
  Kind kind;
  bool read_safe;
};

TEST(Scripts, VersionedCommentsAreClassifiedByContent) {
  const ClassCase cases[] = {
      {"read", "/*!50503 SELECT 1 */", "SELECT", Kind::Read, true},
      {"write", "/*!40000 ALTER TABLE t DISABLE KEYS */", "ALTER", Kind::Schema, false},
      {"drop", " /*!40101 DROP TABLE t */ ", "DROP", Kind::Schema, false},
      {"mariadb form", "/*M!100100 DELETE FROM t */", "DELETE", Kind::Write, false},
      {"mixed keeps the rule", "FLUSH /*!50503 BINARY */ LOGS", "FLUSH", Kind::Schema, false},
  };
  for (const auto& c : cases) {
    const Classification got = classify_for(c.sql, My);
    EXPECT_EQ(got.verb, c.verb) << c.name;
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.read_safe, c.read_safe) << c.name;
  }
  // A hidden DROP asks on Production.
  EXPECT_TRUE(confirmation_for("/*!40101 DROP TABLE t */", false, true, My).has_value());
  EXPECT_FALSE(confirmation_for("/*!50503 SELECT 1 */", false, true, My).has_value());
}

// The literals and comments of each statement, in order.
std::vector<std::vector<std::string>> literals_per_statement(std::string_view script, Driver d) {
  std::vector<std::vector<std::string>> out;
  const LexConfig cfg = lex_config_for(d);
  for (const auto& st : split_for(script, d)) {
    std::vector<std::string> lits;
    for (std::size_t i = 0; i < st.text.size();) {
      const Scan s = skip_literal(st.text, i, cfg);
      if (s.kind == ScanKind::Nothing) {
        ++i;
        continue;
      }
      lits.emplace_back(st.text.substr(i, s.end - i));
      i = s.end;
    }
    out.push_back(std::move(lits));
  }
  return out;
}

struct FormatCase {
  const char* name;
  Driver d;
  std::string_view script;
  std::string_view expected;  // empty: only the split property is checked
};

TEST(Scripts, FormattingKeepsStatements) {
  const FormatCase cases[] = {
      {"start with stays inline", Pg, "CREATE SEQUENCE s START WITH 1 INCREMENT BY 1",
       "CREATE SEQUENCE s START WITH 1 INCREMENT BY 1"},
      {"cte opens a clause", Pg, "select 1; with x as (select 1) select * from x",
       "SELECT 1;\n\nWITH x AS (SELECT 1)\nSELECT *\nFROM x"},
      {"table options stay inline", Pg, "create table t (a int) with (fillfactor = 70)", ""},
      {"system versioning", My, "create table v (a int) with system versioning", ""},
      {"view check option", My, "create view w as select a from t with check option", ""},
      {"delimiter lines kept", My, "DELIMITER //\ncreate procedure p() begin select 1; end//\nDELIMITER ;\nselect 2;",
       "DELIMITER //\ncreate procedure p() BEGIN\nSELECT 1;\n\nEND//\nDELIMITER ;\nSELECT 2;"},
      {"go lines kept", Ms, "select 1\nGO\nselect 2\nGO 3\n", "SELECT 1\nGO\nSELECT 2\nGO 3\n"},
      {"comments between kept", My, "select 1;\n\n-- next\n\nselect 2", ""},
      {"byte order mark dropped", My, "\xEF\xBB\xBFselect 1", "SELECT 1"},
      {"grant stays one statement", My, "grant select, insert on t to u", ""},
      {"line comment before the delimiter", My, "select 1 -- note\n;select 2", ""},
      {"copy data kept", Pg, "copy t from stdin;\n1\ta;b\n\\.\nselect 1", ""},
  };
  for (const auto& c : cases) {
    const std::string formatted = format_impl(c.script, c.d);
    if (!c.expected.empty()) {
      EXPECT_EQ(formatted, c.expected) << c.name;
    }
    EXPECT_EQ(literals_per_statement(formatted, c.d), literals_per_statement(c.script, c.d)) << c.name << "\n"
                                                                                             << formatted;
  }
}

}  // namespace
}  // namespace tavix_core::sql
