/*
 * Checks how SQL text is judged for each engine: its verb, its kind, whether it may run on a
 * read-only session and the warning to show. One table goes through classify_for with its default
 * string setting, a second classifies the same text under two opposite settings, and a third sends
 * whole scripts through split_for and then classifies each piece. The last test looks a level
 * lower, at the word lists in which quoted text has been dropped or replaced. The tables are
 * constant and the tests share no other state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tavix/sql/classify.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

// Short names keep a table row on one line. They are used by all the tables below, whose rows
// can't be read without them.
constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;
// S is Schema and Se is Session; mixing them up still compiles and changes what a row expects.
constexpr Kind R = Kind::Read, W = Kind::Write, S = Kind::Schema, Se = Kind::Session, O = Kind::Other;

// One statement and the full judgement expected for it. The same text can appear for several
// engines with different answers: "sp_who" is a procedure call on SQL Server, so a write, and an
// unknown word on PostgreSQL.
struct Case {
  Driver d;
  std::string_view sql;
  // The first word the server would run, in upper case by Unicode rules: "straße" gives STRASSE.
  // Plain comments and opening parentheses are passed over, but a versioned comment supplies the
  // verb from its body. EXPLAIN and WITH stay the verb whatever they contain, a SQL Server block
  // gives BEGIN…END, and text without a statement gives an empty verb.
  std::string_view verb;
  // Follows what the statement does, not its first word. A WITH that ends in UPDATE or holds a
  // DELETE is a write, and so is a SQL Server IF whose body drops a table. EXPLAIN takes the kind
  // of its inner statement when ANALYZE is on; "EXPLAIN (ANALYZE off) DELETE FROM y" runs nothing
  // and stays a read. SELECT … INTO a table writes on PostgreSQL and SQL Server, while MySQL's
  // INTO @v just fills a variable.
  Kind kind;
  // Expected read_safe, which is separate from the kind. No Write, Schema or Other row has it, but
  // a Read can lack it too: nextval, set_config and FOR UPDATE do more than read. Session
  // statements go both ways: "SET search_path = x" has it, while a SET, RESET or BEGIN that could
  // lift the read-only state doesn't, however the setting's name is quoted, cased or escaped.
  bool safe;
  // Given for a DELETE or UPDATE without WHERE, a DROP, an ALTER that drops and a TRUNCATE. The
  // WHERE must be a keyword: a column named "where" or [where] doesn't silence the warning. "drop"
  // alone has no object type, so its text ends in a blank.
  const char* warning;  // nullptr: none
};

constexpr Case kCases[] = {
    // Empty and comment-only statements.
    {My, "", "", O, false, nullptr},
    {Pg, "-- only a comment", "", O, false, nullptr},
    {Ms, "/* x */", "", O, false, nullptr},
    // MySQL reads, writes and the INTO OUTFILE rule.
    {My, "SELECT * FROM t", "SELECT", R, true, nullptr},
    {My, "select a into outfile '/tmp/x' from t", "SELECT", W, false, nullptr},
    {My, "SELECT a INTO @v FROM t", "SELECT", R, true, nullptr},
    {My, "SELECT 'into outfile' FROM t", "SELECT", R, true, nullptr},
    // Regression: an escaped quote must not end the string early.
    {My, R"(SELECT 'a\'' INTO OUTFILE '/tmp/x')", "SELECT", W, false, nullptr},
    {My, R"(SELECT "a\"" INTO DUMPFILE '/tmp/x')", "SELECT", W, false, nullptr},
    {My, "WITH x AS (SELECT 1) SELECT * FROM x", "WITH", R, true, nullptr},
    {My, "WITH x AS (SELECT 1) UPDATE t SET a = 1", "WITH", W, false, nullptr},
    {My, "EXPLAIN SELECT 1", "EXPLAIN", R, true, nullptr},
    {My, "EXPLAIN ANALYZE DELETE FROM t WHERE a = 1", "EXPLAIN", W, false, nullptr},
    {My, "UPDATE t SET a = 1", "UPDATE", W, false, "UPDATE without WHERE affects every row"},
    {My, "UPDATE t SET a = 1 WHERE id = 2", "UPDATE", W, false, nullptr},
    {My, "DELETE FROM t", "DELETE", W, false, "DELETE without WHERE affects every row"},
    {My, "DROP TABLE t", "DROP", S, false, "DROP TABLE"},
    {My, "drop", "DROP", S, false, "DROP "},
    {My, "ALTER TABLE t DROP COLUMN c", "ALTER", S, false, "ALTER \u2026 DROP"},
    {My, "TRUNCATE t", "TRUNCATE", S, false, "TRUNCATE removes every row"},
    {My, "USE shop", "USE", Se, true, nullptr},
    {My, "SET @x = 1", "SET", Se, true, nullptr},
    {My, "SET GLOBAL max_connections = 10", "SET", Se, false, nullptr},
    {My, "SET @@global.max_connections = 10", "SET", Se, false, nullptr},
    {My, "SET PERSIST max_connections = 10", "SET", Se, false, nullptr},
    {My, "SET PERSIST_ONLY max_connections = 10", "SET", Se, false, nullptr},
    {My, "SET PASSWORD = 'x'", "SET", Se, false, nullptr},
    {My, "SAVEPOINT a", "SAVEPOINT", Se, false, nullptr},
    {My, "RELEASE SAVEPOINT a", "RELEASE", Se, false, nullptr},
    {My, "KILL 42", "KILL", Se, false, nullptr},
    {My, "CALL p()", "CALL", W, false, nullptr},
    {My, "(SELECT 1)", "SELECT", R, true, nullptr},
    {My, "frobnicate", "FROBNICATE", O, false, nullptr},
    {My, "/*!40101 SET NAMES utf8 */", "SET", Se, true, nullptr},
    // Regression: the code the server runs, versioned comments wherever they stand.
    {My, "-- note\n/*!50610 ALTER TABLE film_text engine=InnoDB */", "ALTER", S, false, nullptr},
    {My, "/*!40101 DROP TABLE t1 */ /* why */", "DROP", S, false, "DROP TABLE"},
    {My,
     "/*!50001 CREATE ALGORITHM=UNDEFINED */ /*!50013 DEFINER=`root`@`localhost` */ /*!50001 VIEW `v` AS select 1 */",
     "CREATE", S, false, nullptr},
    {My, "/*M!100100 DROP TABLE mz */", "DROP", S, false, "DROP TABLE"},
    {My, "/*!SET SESSION TRANSACTION READ WRITE*/", "SET", Se, false, nullptr},
    {My, "SELECT 1 /*!50001 , 2 INTO OUTFILE '/tmp/x' */", "SELECT", W, false, nullptr},
    {My, "/*!50001 SELECT /* plain ; */ 1 */", "SELECT", R, true, nullptr},
    {My, "/* DROP TABLE t */ SELECT 1", "SELECT", R, true, nullptr},
    {My, "sélect 1", "SÉLECT", O, false, nullptr},
    {My, "straße", "STRASSE", O, false, nullptr},
    // SQL Server and PostgreSQL.
    {Pg, "SELECT a INTO t2 FROM t1", "SELECT", W, false, nullptr},
    {Ms, "SELECT a INTO t2 FROM t1", "SELECT", W, false, nullptr},
    {Pg, R"(UPDATE t SET "where" = 1)", "UPDATE", W, false, "UPDATE without WHERE affects every row"},
    {Ms, "UPDATE t SET [where] = 1", "UPDATE", W, false, "UPDATE without WHERE affects every row"},
    {Pg, "DELETE FROM t WHERE CURRENT OF c", "DELETE", W, false, nullptr},
    {Ms, "UPDATE t SET a = 1 WHERE CURRENT OF c", "UPDATE", W, false, nullptr},
    {Pg, "SET default_transaction_read_only = off", "SET", Se, false, nullptr},
    {Pg, "SET search_path = x", "SET", Se, true, nullptr},
    {Pg, "EXPLAIN ANALYZE DELETE FROM t", "EXPLAIN", W, false, "DELETE without WHERE affects every row"},
    {Pg, "EXPLAIN SELECT 1", "EXPLAIN", R, true, nullptr},
    {Ms, "IF OBJECT_ID('t') IS NOT NULL DROP TABLE t", "IF", W, false, nullptr},
    {Ms, "BEGIN UPDATE t SET a = 1 END", "BEGIN\u2026END", W, false, nullptr},
    {Ms, "BEGIN TRAN", "BEGIN", Se, true, nullptr},
    {Ms, "EXEC p", "EXEC", W, false, nullptr},
    {Ms, "sp_who", "SP_WHO", W, false, nullptr},
    {Pg, "sp_who", "SP_WHO", O, false, nullptr},
    {Ms, "DECLARE @x int = 1", "DECLARE", Se, true, nullptr},
    {Pg, "SAVEPOINT a", "SAVEPOINT", Se, true, nullptr},
    {Ms, "SAVE TRANSACTION a", "SAVE", Se, false, nullptr},
    {Pg, "RELEASE SAVEPOINT a", "RELEASE", Se, true, nullptr},
    {Pg, "KILL 42", "KILL", Se, false, nullptr},
    {Pg, "(SELECT 1)", "SELECT", R, true, nullptr},
    {Pg, "WITH x AS (SELECT 1) SELECT * FROM x", "WITH", R, true, nullptr},
    {Pg, "WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", "WITH", W, false, nullptr},
    {Pg, "DO $$ BEGIN DELETE FROM t; END $$", "DO", W, false, nullptr},
    {Pg, "VACUUM t", "VACUUM", S, false, nullptr},
    {Pg, "LISTEN ch", "LISTEN", Se, true, nullptr},
    {Pg, "NOTIFY ch", "NOTIFY", Se, false, nullptr},
    {Pg, "frob DROP x", "FROB", W, false, nullptr},
    // Regression: SQL Server control blocks that run administration.
    {Ms, "IF 1 = 1 RESTORE DATABASE d FROM DISK = 'x'", "IF", W, false, nullptr},
    {Ms, "BEGIN BACKUP DATABASE d TO DISK = 'x' END", "BEGIN\u2026END", W, false, nullptr},
    {Ms, "IF 1 = 1 DBCC CHECKDB", "IF", W, false, nullptr},
    {Ms, "IF 1 = 1 KILL 52", "IF", W, false, nullptr},
    {Ms, "WHILE 1 = 1 SHUTDOWN", "WHILE", W, false, nullptr},
    {Ms, "BEGIN RECONFIGURE END", "BEGIN\u2026END", W, false, nullptr},
    {Ms, "IF 1 = 1 DISABLE TRIGGER tr ON t", "IF", W, false, nullptr},
    {Ms, "BEGIN ENABLE TRIGGER ALL ON DATABASE END", "BEGIN\u2026END", W, false, nullptr},
    {Ms, "IF 1 = 1 SELECT * INTO t2 FROM t", "IF", W, false, nullptr},
    {Ms, "IF 1 = 1 PRINT 'restore'", "IF", Se, true, nullptr},
    // Regression: PostgreSQL statements that undo a read-only session.
    {Pg, "RESET ALL", "RESET", Se, false, nullptr},
    {Pg, "RESET default_transaction_read_only", "RESET", Se, false, nullptr},
    {Pg, "DISCARD ALL", "DISCARD", Se, false, nullptr},
    {Pg, "DISCARD PLANS", "DISCARD", Se, true, nullptr},
    {Pg, "BEGIN READ WRITE", "BEGIN", Se, false, nullptr},
    {Pg, "BEGIN ISOLATION LEVEL SERIALIZABLE, READ WRITE", "BEGIN", Se, false, nullptr},
    {Pg, "START TRANSACTION READ WRITE", "START", Se, false, nullptr},
    {Pg, "START TRANSACTION READ ONLY", "START", Se, true, nullptr},
    {Pg, "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", "SET", Se, false, nullptr},
    {Pg, "SET TRANSACTION READ WRITE", "SET", Se, false, nullptr},
    {Pg, "SELECT set_config('default_transaction_read_only', 'off', false)", "SELECT", R, false, nullptr},
    {Pg, "SELECT nextval('s')", "SELECT", R, false, nullptr},
    {Pg, "SELECT * FROM t FOR UPDATE", "SELECT", R, false, nullptr},
    {Pg, "SELECT * FROM t FOR NO KEY UPDATE", "SELECT", R, false, nullptr},
    {Pg, "SELECT * FROM t FOR KEY SHARE", "SELECT", R, false, nullptr},
    {Pg, "SELECT 'for update' FROM t", "SELECT", R, true, nullptr},
    // Regression: "@" and "#" are operators, and a quoted name calls the same function.
    {Pg, "SELECT @set_config('default_transaction_read_only','off',false)::bool::int", "SELECT", R, false, nullptr},
    {Pg, "SELECT 1 #nextval('s')", "SELECT", R, false, nullptr},
    {Pg, R"(SELECT "set_config"('default_transaction_read_only', 'off', false))", "SELECT", R, false, nullptr},
    {Pg, R"(SELECT pg_catalog."setval" ('s', 1))", "SELECT", R, false, nullptr},
    {Pg, R"(SELECT U&"\0073et_config"('a', 'b', false))", "SELECT", R, false, nullptr},
    {Pg, R"(SET x = "nextval"('s'))", "SET", Se, false, nullptr},
    {Pg, R"(SELECT "nextval" FROM t)", "SELECT", R, true, nullptr},
    {Pg, R"(SELECT "Set_config"('a', 'b', false))", "SELECT", R, true, nullptr},
    {Ms, "SELECT @nextval", "SELECT", R, true, nullptr},
    // Read-only switches by the name the server resolves.
    {Pg, R"(SET "default_transaction_read_only" = off)", "SET", Se, false, nullptr},
    {Pg, R"(SET "DEFAULT_TRANSACTION_READ_ONLY" TO off)", "SET", Se, false, nullptr},
    {Pg, "SET SESSION Default_Transaction_Read_Only = off", "SET", Se, false, nullptr},
    {Pg, "SET LOCAL transaction_read_only TO off", "SET", Se, false, nullptr},
    {Pg, R"(SET U&"d\0065fault_transaction_read_only" = off)", "SET", Se, false, nullptr},
    {Pg, R"(SET u&"transaction!005fread_only" UESCAPE '!' = off)", "SET", Se, false, nullptr},
    {Pg, "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SET", Se, false, nullptr},
    {Pg, "RESET ALL", "RESET", Se, false, nullptr},
    {Pg, "SET search_path = public", "SET", Se, true, nullptr},
    {My, "SET `tx_read_only` = 0", "SET", Se, false, nullptr},
    {My, "SET @@session.`tx_read_only` = 0", "SET", Se, false, nullptr},
    {My, "SET @@SESSION.TRANSACTION_READ_ONLY = OFF", "SET", Se, false, nullptr},
    {My, "SET @@tx_read_only = 0", "SET", Se, false, nullptr},
    {My, "SET LOCAL `transaction_read_only` = 0", "SET", Se, false, nullptr},
    {My, "SET \"tx_read_only\" = 0", "SET", Se, false, nullptr},
    {My, "START TRANSACTION READ WRITE", "START", Se, false, nullptr},
    {My, "SET sql_mode = 'NO_BACKSLASH_ESCAPES'", "SET", Se, true, nullptr},
    // Calls that change settings, or write inside a read-only transaction.
    {Pg, R"(SELECT U&"!0073et_config" UESCAPE '!' ('default_transaction_read_only', 'off', false))", "SELECT", R, false,
     nullptr},
    {Pg, R"(SELECT "pg_catalog"."set_config"('transaction_read_only', 'off', false))", "SELECT", R, false, nullptr},
    {Pg, "SELECT query_to_xml('select set_config(''default_transaction_read_only'',''off'',false)', true, false, '')",
     "SELECT", W, false, nullptr},
    {Pg, "SELECT lo_unlink(16385)", "SELECT", W, false, nullptr},
    {Pg, R"(SELECT "pg_catalog"."lo_import"('/etc/hostname'))", "SELECT", W, false, nullptr},
    {Pg, "SELECT pg_catalog.LO_EXPORT(16385, '/tmp/x')", "SELECT", W, false, nullptr},
    {Pg, "SELECT * FROM lo_from_bytea(0, 'x')", "SELECT", W, false, nullptr},
    {Pg, R"(SELECT U&"lo\005fput"(16385, 0, 'x'))", "SELECT", W, false, nullptr},
    {Pg, "SELECT lo_create(0), lo_creat(-1), lo_truncate(0, 1)", "SELECT", W, false, nullptr},
    {Pg, "SELECT pg_terminate_backend(1), pg_reload_conf()", "SELECT", W, false, nullptr},
    {Pg, "SELECT pg_replication_origin_create('x')", "SELECT", W, false, nullptr},
    {Pg, "SELECT dblink_exec('dbname=x', 'DELETE FROM y')", "SELECT", W, false, nullptr},
    {Pg, "WITH a AS (SELECT lo_unlink(1)) SELECT * FROM a", "WITH", W, false, nullptr},
    {Pg, "DECLARE c CURSOR FOR SELECT lo_unlink(1)", "DECLARE", Se, false, nullptr},
    {Pg, R"(SELECT "lo_unlink" FROM t)", "SELECT", R, true, nullptr},
    {Pg, "SELECT lo_get(16385)", "SELECT", R, true, nullptr},
    // EXPLAIN with ANALYZE is the statement it runs.
    {Pg, "EXPLAIN ANALYZE CREATE TABLE made AS SELECT * FROM y", "EXPLAIN", S, false, nullptr},
    {Pg, "EXPLAIN (ANALYZE, FORMAT JSON) UPDATE y SET w = 'z'", "EXPLAIN", W, false,
     "UPDATE without WHERE affects every row"},
    {Pg, R"(EXPLAIN (FORMAT JSON, "analyze" true) DELETE FROM y WHERE id = 1)", "EXPLAIN", W, false, nullptr},
    {Pg, "explain analyse verbose delete from y where id = 1", "EXPLAIN", W, false, nullptr},
    {Pg, "EXPLAIN ANALYZE SELECT lo_unlink(1)", "EXPLAIN", W, false, nullptr},
    {Pg, "EXPLAIN (ANALYZE off) DELETE FROM y", "EXPLAIN", R, true, nullptr},
    {Pg, "EXPLAIN DELETE FROM y", "EXPLAIN", R, true, nullptr},
    {My, "EXPLAIN ANALYZE SELECT 1", "EXPLAIN", R, true, nullptr},
    {My, "EXPLAIN FORMAT=JSON DELETE FROM y", "EXPLAIN", R, true, nullptr},
    // Queries in parentheses; a versioned comment no server runs.
    {Pg, "(SELECT 1) UNION (SELECT 2)", "SELECT", R, true, nullptr},
    {My, "((SELECT 1)) UNION (SELECT 2)", "SELECT", R, true, nullptr},
    {Pg, "(SELECT lo_unlink(1))", "SELECT", W, false, nullptr},
    {My, "/*M!999999\\- enable the sandbox mode */\nCREATE TABLE t (a INT)", "CREATE", S, false, nullptr},
    {My, "/*M!999999\\- enable the sandbox mode */", "", O, false, nullptr},
    {My, "/*!99999 DELETE FROM t */ SELECT 1", "SELECT", R, true, nullptr},
    {My, "/*M!100100 DELETE FROM t */", "DELETE", W, false, "DELETE without WHERE affects every row"},
    // A backslash may read otherwise under another string setting.
    {My, "SELECT 'a\\' INTO OUTFILE '/tmp/x' -- '", "SELECT", W, false, nullptr},
    {My, "SELECT 1 \"a\\\" INTO DUMPFILE '/tmp/x' -- \"", "SELECT", W, false, nullptr},
};

// The same text under the session's string setting.
struct QuotingCase {
  // The same text judged twice, since the string setting decides where a literal ends and so what
  // is code. The first pair of expectations belongs to the default setting.
  Driver d;
  std::string_view sql;
  Kind kind;
  bool safe;
  Kind kind_other;  // under the other setting
  bool safe_other;
};

// PostgreSQL follows the setting, so the first row turns from a read into a write. An E'…' string
// uses escapes under both settings, so the third row is a write twice. In the MySQL row the
// read-only switch is code just when the backslash is plain: 'a\' ends and "@@tx_read_only = 0"
// follows. It lacks read_safe under the default too, because for MySQL the stricter of the two
// readings counts.
constexpr QuotingCase kQuotingCases[] = {
    {Pg, "SELECT 'a\\' ' , lo_unlink(1) -- '", R, true, W, false},
    {Pg, "SELECT 'a\\' ' , set_config('default_transaction_read_only', 'off', false) -- '", R, true, R, false},
    {Pg, "SELECT E'a\\' ' , lo_unlink(1) -- '", W, false, W, false},
    {My, "SET @a = 'a\\', @@tx_read_only = 0 -- '", Se, false, Se, false},
};

TEST(Classify, ReadsStringsByTheSessionSetting) {
  for (const auto& c : kQuotingCases) {
    // The loop goes on after a failed EXPECT, so the trace says which row it was.
    SCOPED_TRACE(std::string(c.sql));
    // Both flags are cleared together, so one object serves PostgreSQL and MySQL rows alike.
    ValueQuoting other;
    other.backslash_escapes = false;
    other.standard_conforming_strings = false;
    // Default quoting has to match what the two-argument call in the case table uses, or the
    // tables would describe different rules.
    const Classification plain = classify_for(c.sql, c.d, ValueQuoting{});
    const Classification set = classify_for(c.sql, c.d, other);
    // Kind and read_safe are both compared because the second row changes in read_safe alone: a
    // set_config call is still a Read.
    EXPECT_EQ(plain.kind, c.kind);
    EXPECT_EQ(plain.read_safe, c.safe);
    EXPECT_EQ(set.kind, c.kind_other);
    EXPECT_EQ(set.read_safe, c.safe_other);
  }
}

TEST(Classify, CaseTable) {
  for (const auto& c : kCases) {
    // Two arguments mean the default string setting, which the rows with backslashes rely on.
    const Classification got = classify_for(c.sql, c.d);
    SCOPED_TRACE(std::string(c.sql));
    EXPECT_EQ(got.verb, c.verb);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.read_safe, c.safe);
    // The null pointer is turned into an empty optional first; building a std::string from it
    // would be undefined.
    EXPECT_EQ(got.warning, c.warning ? std::optional<std::string>(c.warning) : std::nullopt);
    // classify without an engine must read text as MySQL does. The whole result is compared, so
    // the two entry points can't drift apart.
    if (c.d == My) {
      EXPECT_EQ(got, classify(c.sql));
    }
  }
}

// Scripts a guard judges statement by statement: each statement the server
// runs must be judged on its own, so a write is never read as part of a read.
struct GuardCase {
  // A script whose pieces must come out one by one. If the splitter took a "$a$" for the start of
  // a string, the DROP behind it would vanish into the first SELECT, and the script would look
  // like a read.
  const char* name;
  Driver d;
  // Some literals are cut after a hex escape because C++ takes all the hex digits that follow:
  // "\xBC" directly before "case" or "end" would swallow their first letters.
  std::string_view script;
  // One verb per statement, in script order. A trailing comment, as in the e-string row, adds
  // none.
  std::vector<std::string_view> verbs;
  // Number of pieces without read_safe. In the first row these are BEGIN READ WRITE and DROP; both
  // COMMITs and the SELECTs have it.
  std::size_t not_read_safe;
};

// In PostgreSQL a letter beyond ASCII belongs to a name, and a dollar sign after it continues that
// name, so ü$a$ opens no dollar string. The same rule keeps "case", "end" and "atomic" from
// counting as keywords when they are glued to such a letter or to a dollar sign; otherwise a CASE
// would run on to the "end" of the last SELECT and hide the DROP. In the e-string row üe is a name
// and '\' a complete string; read as an E-string, it would reach to the last quote.
const GuardCase kGuard[] = {
    {"dollar after u umlaut, read-only",
     Pg,
     "SELECT 1 AS \xC3\xBC$a$; COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT 1 AS \xC3\xBC$a$",
     {"SELECT", "COMMIT", "BEGIN", "DROP", "COMMIT", "SELECT"},
     2},
    {"dollar after u umlaut, production",
     Pg,
     "SELECT 1 AS \xC3\xBC$a$; DELETE FROM y; SELECT 1 AS \xC3\xBC$a$",
     {"SELECT", "DELETE", "SELECT"},
     1},
    {"dollar after n tilde",
     Pg,
     "SELECT 1 AS \xC3\xB1$$; DROP TABLE y; SELECT 1 AS \xC3\xB1$$",
     {"SELECT", "DROP", "SELECT"},
     1},
    {"dollar after a cjk letter",
     Pg,
     "SELECT 1 AS \xE6\x97\xA5$t$; DROP TABLE y; SELECT 1 AS \xE6\x97\xA5$t$",
     {"SELECT", "DROP", "SELECT"},
     1},
    {"tag inside a name",
     Pg,
     "SELECT 1 AS a\xC3\xBC$t$b; DELETE FROM y; SELECT 1 AS x$t$",
     {"SELECT", "DELETE", "SELECT"},
     1},
    {"quoted name holding dollars",
     Pg,
     "SELECT 1 AS \"\xC3\xBC$a$\"; DROP TABLE y; SELECT 1 AS \"$a$\"",
     {"SELECT", "DROP", "SELECT"},
     1},
    {"case glued to a name",
     Pg,
     "SELECT 1 AS \xC3\xBC"
     "case; DROP TABLE y; SELECT 1 AS \xC3\xBC"
     "end",
     {"SELECT", "DROP", "SELECT"},
     1},
    {"case and end after dollar",
     Pg,
     "SELECT 1 AS x$case; DROP TABLE y; SELECT 1 AS x$end",
     {"SELECT", "DROP", "SELECT"},
     1},
    {"atomic glued to a name",
     Pg,
     "SELECT begin atomic\xC3\xBC FROM (SELECT 1 AS begin) s; DROP TABLE y",
     {"SELECT", "DROP"},
     1},
    {"e after a name is no e-string",
     Pg,
     "SELECT \xC3\xBC"
     "e'\\'; DROP TABLE y; --'",
     {"SELECT", "DROP"},
     1},
    {"case glued to a name, sql server",
     Ms,
     "SELECT 1 AS \xC3\xBC"
     "case; DROP TABLE y; SELECT 1 AS \xC3\xBC"
     "end",
     {"SELECT", "DROP", "SELECT"},
     1},
};

TEST(Classify, GuardedScriptsSplitAtEveryStatement) {
  for (const auto& c : kGuard) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> verbs;
    std::size_t unsafe = 0;
    // Split and classify must use the same engine, since both depend on its quoting rules.
    for (const auto& st : split_for(c.script, c.d)) {
      const Classification got = classify_for(st.text, c.d);
      // The list shows merged or lost statements that a count alone could miss.
      verbs.push_back(got.verb);
      if (!got.read_safe) ++unsafe;
    }
    // The expected verbs are views and the collected ones strings, so they are copied into the
    // same vector type before the comparison.
    EXPECT_EQ(verbs, std::vector<std::string>(c.verbs.begin(), c.verbs.end()));
    EXPECT_EQ(unsafe, c.not_read_safe);
  }
}

TEST(Words, CleanAndDialect) {
  using V = std::vector<std::string>;
  // Parentheses and semicolons are words of their own, while a comma just separates. A call can
  // therefore be recognised as a name followed by "(".
  EXPECT_EQ(words_clean("SELECT a,b FROM t;", false), (V{"select", "a", "b", "from", "t", ";"}));
  EXPECT_EQ(words_clean("@v #t f(x)", false), (V{"@v", "#t", "f", "(", "x", ")"}));
  // With the flag on, quoted pieces disappear and "@" is no longer part of a word; with it off,
  // "@v" and "#t" stay whole.
  EXPECT_EQ(words_clean("@v 'it' `x` y", true), (V{"v", "y"}));
  EXPECT_EQ(words_clean("Ärger ÄRGER", false), (V{"Ärger", "Ärger"}));  // only ASCII is lower-cased
  // "_lit_" marks where a string or quoted name stood, so [where] can't pass for the keyword but
  // its place is kept. The comment leaves nothing behind.
  EXPECT_EQ(words_for("UPDATE [where] SET x='y' -- where", Driver::Mssql), (V{"update", "_lit_", "set", "x", "_lit_"}));
  // The dollar string is one literal, blank included. The E prefix stays as the word "e", and the
  // escaped quote doesn't end its string.
  EXPECT_EQ(words_for("SELECT $$a b$$, E'\\'x'", Driver::Postgres), (V{"select", "_lit_", "e", "_lit_"}));
  // The MySQL words drop literals without a marker. The string ends at the second of the two
  // closing quotes, so INTO OUTFILE is seen as code.
  EXPECT_EQ(words_mysql(R"(SELECT 'a\'' INTO OUTFILE)"), (V{"select", "into", "outfile"}));
  // On PostgreSQL "@" and "#" are operators and fall away, which leaves "f" before the
  // parenthesis, where a check for calls can find it.
  EXPECT_EQ(words_for("SELECT @f(#x)", Driver::Postgres), (V{"select", "f", "(", "x", ")"}));
  // On SQL Server they belong to the name: a variable and a temporary table.
  EXPECT_EQ(words_for("SELECT @f(#x)", Driver::Mssql), (V{"select", "@f", "(", "#x", ")"}));
}

}  // namespace
}  // namespace tavix_core::sql
