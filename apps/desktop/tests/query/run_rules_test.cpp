// The rules of a query tab's runs: requests from the editor, parameters,
// confirmations, run options, plan batches, Explain forms, the restore list
// and what "Run Anyway" runs.

#include <gtest/gtest.h>

#include "query/model/run_rules.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/sql/limit.hpp"

namespace tavix::query::model {
namespace {

using Strings = std::vector<std::string>;

// Both request functions return bare statements: terminators are gone, and text that is blank
// gives an empty list. A selection, when present, takes the place of the whole text for both
// functions; the cursor counts only for statement_request without one.
TEST(RunRules, RequestsFromTextSelectionAndCursor) {
  // Offsets matter to the cases: the UPDATE starts at byte 10, so cursor 15 lies inside its first
  // word. The first 28 bytes are the 10 of "SELECT 1;\n" plus the 18 of "UPDATE t SET a = 2", so
  // that selection stops just before the WHERE.
  const std::string three = "SELECT 1;\nUPDATE t SET a = 2 WHERE id = 1;\nSELECT 3;";
  struct Case {
    const char* name;
    EditorState editor;
    bool all;
    Strings want;
  };
  // An empty selection is not the same as no selection. The last case holds an empty string rather
  // than nullopt, and it must give nothing instead of falling back to the "SELECT 1" in the text.
  const std::vector<Case> cases = {
      {"cursor in the second", {three, std::nullopt, 15}, false, {"UPDATE t SET a = 2 WHERE id = 1"}},
      {"cursor at the start", {three, std::nullopt, 0}, false, {"SELECT 1"}},
      {"selection of two", {three, three.substr(0, 28), 0}, false, {"SELECT 1", "UPDATE t SET a = 2"}},
      {"run all", {three, std::nullopt, 3}, true, {"SELECT 1", "UPDATE t SET a = 2 WHERE id = 1", "SELECT 3"}},
      {"run all of a selection", {three, std::string("SELECT 9; SELECT 8"), 3}, true, {"SELECT 9", "SELECT 8"}},
      {"blank text", {"  \n\t ", std::nullopt, 2}, false, {}},
      {"blank selection", {"SELECT 1", std::string(" "), 0}, true, {}},
      {"split character in selection", {"SELECT 1", std::string(), 0}, false, {}},
  };
  for (const auto& c : cases) {
    const Request r = c.all ? script_request(c.editor, Driver::Mysql) : statement_request(c.editor, Driver::Mysql);
    EXPECT_EQ(r.statements, c.want) << c.name;
  }
}

// Repeats refer to statements by position, so dropping blanks must shift and shrink them together
// with the list. If they were left as they were, a repeat would cover the wrong statements or run
// past the end.
TEST(RunRules, GoRepeatsSurviveDroppedBlankStatements) {
  Request r;
  r.statements = {"", "INSERT INTO t VALUES (1)", " ", "SELECT 1"};
  // The numbers read as first index, count of statements, times to run. {1, 3, 5} covers the
  // INSERT, the blank and the SELECT; with both blanks gone the INSERT moves to index 0 and two
  // statements are left, hence {0, 2, 5}.
  r.repeats = {{1, 3, 5}};
  const Request out = without_blanks(r);
  EXPECT_EQ(out.statements, (Strings{"INSERT INTO t VALUES (1)", "SELECT 1"}));
  EXPECT_EQ(out.repeats, (std::vector<tavix_core::RepeatedBatch>{{0, 2, 5}}));
  // GO ends the batch before it, so "GO 3" repeats one statement from index 0 three times and the
  // SELECT after it stays outside the range.
  const Request go = script_request({"INSERT INTO t VALUES (1)\nGO 3\nSELECT 1\n", std::nullopt, 0}, Driver::Mssql);
  EXPECT_EQ(go.statements, (Strings{"INSERT INTO t VALUES (1)", "SELECT 1"}));
  EXPECT_EQ(go.repeats, (std::vector<tavix_core::RepeatedBatch>{{0, 1, 3}}));
}

// Regression: a current pg_dump script starts with "\restrict"; client
// command lines are kept out of the run and listed for Messages.
TEST(RunRules, ClientCommandLinesAreSkippedAndListed) {
  // Three client lines stand between two SQL statements. They have no semicolon, so unless they
  // are taken out as whole lines they would become part of the statement that follows.
  const std::string dump = "\\restrict Kx9\nSET a = 1;\n\\connect shop\nSELECT 1;\n\\unrestrict Kx9\n";
  const Request all = script_request({dump, std::nullopt, 0}, Driver::Postgres);
  EXPECT_EQ(all.statements, (Strings{"SET a = 1", "SELECT 1"}));
  ASSERT_EQ(all.skipped.size(), 3u);
  EXPECT_EQ(all.skipped[1].text, "\\connect shop");
  // A skipped \connect gets a longer message than a plain skip, because the user must know that
  // the later statements do not move to the other database.
  EXPECT_EQ(tavix_core::sql::skipped_command_message(all.skipped[1], Driver::Postgres),
            "Skipped a psql command: \\connect shop; the statements after it run in the tab's database");
  // The selection is the only source here: the psql lines of the surrounding text are not listed,
  // and the one skipped line is the :r that the Mssql dialect recognises.
  const Request selected = statement_request({dump, std::string(":r x.sql\nSELECT 2"), 0}, Driver::Mssql);
  EXPECT_EQ(selected.statements, (Strings{"SELECT 2"}));
  ASSERT_EQ(selected.skipped.size(), 1u);
  EXPECT_EQ(selected.skipped[0].text, ":r x.sql");
  const Request mysql = script_request({"source a.sql\nSELECT 3;", std::nullopt, 0}, Driver::Mysql);
  EXPECT_EQ(mysql.statements, (Strings{"SELECT 3"}));
  EXPECT_EQ(mysql.skipped.size(), 1u);
}

// Regression: psql scripts as written run the statements psql sends, and
// Messages lists each skipped command once (conditionals once per run).
TEST(RunRules, PsqlScriptsRunWhatPsqlSends) {
  // Each case gives a script, the statements expected in the request and the non-empty messages
  // for what was left out.
  struct Case {
    const char* name;
    std::string script;
    Strings statements;
    Strings notes;
  };
  // \gset ends its statement as a semicolon would, so the SELECT is still sent. The rows after
  // \copy up to "\." are data and are counted, here 2. Both branches of \if run, and the three
  // conditional commands share one note. Nothing after \quit gets into the request, so the DROP
  // TABLE is absent.
  const Case cases[] = {
      {"gset", "SELECT 1 AS x \\gset\nBEGIN;\n", {"SELECT 1 AS x", "BEGIN"}, {"Skipped a psql command: \\gset"}},
      {"copy data",
       "\\copy t from stdin\n1\tx\n2\ty\n\\.\nSELECT 1;",
       {"SELECT 1"},
       {"Skipped a psql command: \\copy t from stdin; its 2 data lines were not sent"}},
      {"conditionals",
       "\\if :on\nSELECT 1;\n\\else\nSELECT 2;\n\\endif\n",
       {"SELECT 1", "SELECT 2"},
       {"psql conditionals are not evaluated; every branch runs"}},
      {"quit",
       "SELECT 1;\n\\quit\nDROP TABLE t;\n",
       {"SELECT 1"},
       {"Skipped a psql command: \\quit; the rest of the script was not run"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Request r = script_request({c.script, std::nullopt, 0}, Driver::Postgres);
    EXPECT_EQ(r.statements, c.statements);
    Strings notes;
    // The list can hold empty entries for commands that have nothing more to say, such as the
    // later parts of a conditional; they are dropped before comparing.
    for (auto& note : tavix_core::sql::skipped_command_messages(r.skipped, Driver::Postgres))
      if (!note.empty()) notes.push_back(std::move(note));
    EXPECT_EQ(notes, c.notes);
  }
}

// Names come out in the order they are first seen over all the statements together: id and name
// from the first, then ID from the second, whose :id is already known.
TEST(RunRules, ParameterNamesAreDistinctAndCaseSensitive) {
  EXPECT_EQ(
      parameter_names({"SELECT :id, :name WHERE x = :id", "DELETE FROM t WHERE id = :id OR y = :ID"}, Driver::Postgres),
      (Strings{"id", "name", "ID"}));
  // A colon name inside a string literal or a comment is plain text, so nothing is asked for.
  EXPECT_TRUE(parameter_names({"SELECT ':id' -- :x"}, Driver::Mysql).empty());
}

// An entry is name, value and a raw flag. A raw value is put into the statement as typed; any
// other becomes one string literal in the form of the dialect.
TEST(RunRules, BindingQuotesValuesUnlessRaw) {
  struct Case {
    Driver dialect;
    app::Param entry;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Driver::Postgres, {"v", "it's", false}, "SELECT 'it''s'"},
      {Driver::Postgres, {"v", "now()", true}, "SELECT now()"},
      {Driver::Mysql, {"v", "a\\b", false}, "SELECT _utf8mb4 X'615c62'"},
      {Driver::Mssql, {"v", "x'; DROP TABLE t; --", false}, "SELECT N'x''; DROP TABLE t; --'"},
  };
  for (const auto& c : cases) {
    auto out = bind_request({"SELECT :v"}, {c.entry}, c.dialect, {});
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0], c.want) << c.entry.value;
  }
}

// The session's string setting decides where a string ends, and so whether
// a name is a parameter or text inside a string.
TEST(RunRules, BindingFollowsTheSessionsStringSetting) {
  struct Case {
    Driver dialect;
    tavix_core::sql::ValueQuoting quoting;
    std::string statement;
    std::string want;
  };
  // The default settings read a Postgres backslash as an ordinary character and a MySQL one as an
  // escape; the two variants below turn each of these round.
  const tavix_core::sql::ValueQuoting standard;
  tavix_core::sql::ValueQuoting escapes_off;
  escapes_off.standard_conforming_strings = false;
  tavix_core::sql::ValueQuoting no_backslash;
  no_backslash.backslash_escapes = false;
  const std::vector<Case> cases = {
      {Driver::Postgres, standard, "SELECT 'a\\' , :v -- '", "SELECT 'a\\' , 'x' -- '"},
      {Driver::Postgres, escapes_off, "SELECT 'a\\' , :v -- '", "SELECT 'a\\' , :v -- '"},
      {Driver::Mysql, standard, "SELECT 'a\\', :v -- '", "SELECT 'a\\', :v -- '"},
      {Driver::Mysql, no_backslash, "SELECT 'a\\', :v -- '", "SELECT 'a\\', 'x' -- '"},
      {Driver::Mysql, standard, "SELECT 1 /*!50000 + :v */", "SELECT 1 /*!50000 + 'x' */"},
  };
  for (const auto& c : cases) {
    auto out = bind_request({c.statement}, {{"v", "x", false}}, c.dialect, c.quoting);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0], c.want) << c.statement;
  }
}

// Safe mode or a production environment is enough to ask, and neither gives no question. A
// read-only profile is not asked at all, even with both set.
TEST(RunRules, ConfirmationsOverSafeModeProductionAndFlaggedCount) {
  const Strings one = {"SELECT 1", "DELETE FROM t"};
  // Two of the five statements change data. The DELETE has spaces around it so that the trimming
  // shows in the body.
  const Strings two = {"SELECT 1", "UPDATE t SET a = 1 WHERE id = 2", "SELECT 2", " DELETE FROM t WHERE id = 3 ",
                       "SELECT 3"};
  struct Case {
    bool safe_mode;
    bool production;
    bool read_only;
    const Strings* statements;
    std::size_t flagged;
  };
  const std::vector<Case> cases = {
      {false, false, false, &one, 0}, {true, false, false, &one, 1}, {false, true, false, &one, 1},
      {true, true, false, &two, 2},   {true, false, false, &two, 2}, {true, true, true, &two, 0},
  };
  for (const auto& c : cases) {
    tavix_core::config::ConnectionConfig profile;
    profile.driver = Driver::Mysql;
    profile.safe_mode = c.safe_mode;
    profile.read_only = c.read_only;
    profile.environment =
        c.production ? tavix_core::config::Environment::Production : tavix_core::config::Environment::Local;
    auto ask = confirmation_ask(*c.statements, profile);
    SCOPED_TRACE(testing::Message() << c.safe_mode << c.production << c.read_only << c.flagged);
    if (c.flagged == 0) {
      EXPECT_FALSE(ask);
      continue;
    }
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->button, c.production ? "Run on Production" : "Run");
    // One flagged statement is named by its own message in the title; several are summed up by
    // their count, which needs a different title and body.
    if (c.flagged == 1) {
      // The expected wording comes from the same function that classifies statements, so a change
      // of its text does not break the comparison.
      auto message = tavix_core::sql::confirmation_for("DELETE FROM t", c.safe_mode, c.production, Driver::Mysql);
      EXPECT_EQ(ask->title, *message + "?");
      EXPECT_EQ(ask->body, "-- " + *message + "\nDELETE FROM t");
      // A DELETE without WHERE carries a warning: the button is red.
      EXPECT_TRUE(ask->flag);
    } else {
      EXPECT_EQ(ask->title,
                std::string("Run 2 statements that change data") + (c.production ? " on Production" : "") + "?");
      // Only the flagged statements, trimmed, joined by a blank line.
      EXPECT_EQ(ask->body.find("SELECT"), std::string::npos);
      // Statements in the body are separated by a semicolon and a blank line, and each starts with
      // its own "-- " message line. The last one has no semicolon or trailing space, so the body
      // ends with the 3 of "id = 3".
      EXPECT_NE(ask->body.find("WHERE id = 2;\n\n-- "), std::string::npos);
      EXPECT_EQ(ask->body.back(), '3');
      // Both statements have a WHERE, so neither carries a warning by itself and production alone
      // sets the flag.
      EXPECT_EQ(ask->flag, c.production);
    }
  }
}

// The row limit is added to ordinary runs only: a limit of 0 means none, and an Explain gets none
// whatever the setting. The cap on rows passes through unchanged in every case.
TEST(RunRules, RunOptionsOverLimitExplainAndPlanBatch) {
  struct Case {
    std::uint64_t limit;
    bool confirmed, explain, plan;
    std::optional<std::uint64_t> auto_limit;
    bool want_confirmed, stop_on_error;
  };
  // A plan batch is the one case that turns confirmed on by itself and stop_on_error off. Going on
  // after an error lets the closing SET SHOWPLAN_TEXT OFF run even if the explained statement
  // fails; otherwise the session would keep returning plans instead of running statements.
  const std::vector<Case> cases = {
      {1000, false, false, false, 1000, false, true},
      {0, false, false, false, std::nullopt, false, true},
      {1000, false, true, false, std::nullopt, false, true},
      {1000, false, true, true, std::nullopt, true, false},
      {200, true, false, false, 200, true, true},
  };
  for (const auto& c : cases) {
    auto o = run_options(c.limit, 5'000'000, c.confirmed, c.explain, c.plan, {});
    EXPECT_EQ(o.auto_limit, c.auto_limit) << c.limit << c.explain << c.plan;
    EXPECT_EQ(o.max_rows, 5'000'000U);
    EXPECT_EQ(o.confirmed, c.want_confirmed);
    EXPECT_EQ(o.stop_on_error, c.stop_on_error);
  }
}

// Recognition has to be strict, since run_options treats a plan batch as confirmed and does not
// stop it on errors. A batch that only resembles one could execute a change without a question.
TEST(RunRules, OnlyExplainsThreeStatementFormIsAPlanBatch) {
  const auto explain = tavix_core::sql::explain_for("SELECT * FROM t", Driver::Mssql);
  struct Case {
    Strings statements;
    Driver dialect;
    bool plan;
  };
  // In the rejected cases with a DELETE, it comes after the plan mode is switched off, in one of
  // them hidden inside the middle statement, so it would really run. A batch without the closing
  // OFF is refused too, and so is the same form in lower case, as the match is on the exact text.
  const std::vector<Case> cases = {
      {explain, Driver::Mssql, true},
      {explain, Driver::Mysql, false},
      {{"SET SHOWPLAN_TEXT ON", "SET SHOWPLAN_TEXT OFF", "DELETE FROM t"}, Driver::Mssql, false},
      {{"SET SHOWPLAN_TEXT ON", "SELECT 1", "SET SHOWPLAN_TEXT OFF", "DELETE FROM t"}, Driver::Mssql, false},
      {{"SET SHOWPLAN_TEXT ON", "SELECT 1; SET SHOWPLAN_TEXT OFF; DELETE FROM t", "SET SHOWPLAN_TEXT OFF"},
       Driver::Mssql,
       false},
      {{"SET SHOWPLAN_TEXT ON", "SELECT 1"}, Driver::Mssql, false},
      {{"set showplan_text on", "SELECT 1", "set showplan_text off"}, Driver::Mssql, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plan_batch(c.statements, c.dialect), c.plan) << c.statements.size();
}

TEST(RunRules, ExplainFormsPerServer) {
  struct Case {
    Driver dialect;
    std::string version;
    Strings want;
  };
  // A MariaDB server gets the plain EXPLAIN, also when its version starts with the 5.5.5- prefix.
  // The two MySQL 8 entries are complete EXPLAINs on their own, the tree form first, while the
  // three of SQL Server work only together and in order.
  const std::vector<Case> cases = {
      {Driver::Mysql, "10.11.6-MariaDB-log", {"EXPLAIN SELECT 1"}},
      {Driver::Mysql, "5.5.5-10.6.12-MariaDB", {"EXPLAIN SELECT 1"}},
      {Driver::Mysql, "8.0.36", {"EXPLAIN FORMAT=TREE SELECT 1", "EXPLAIN SELECT 1"}},
      {Driver::Postgres, "PostgreSQL 15.4", {"EXPLAIN SELECT 1"}},
      {Driver::Mssql, "SQL Server 2022", {"SET SHOWPLAN_TEXT ON", "SELECT 1", "SET SHOWPLAN_TEXT OFF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(explain_statements("SELECT 1", c.dialect, c.version), c.want) << c.version;
}

TEST(RunRules, RestoreListTrimsDeduplicatesAndKeepsTheNewest500) {
  Strings list;
  // Trimming takes spaces and any number of trailing semicolons, so the first two are equal and
  // are kept once; the blank entry and the one made only of semicolons disappear.
  record_statements(list, {"SELECT 1;", "  SELECT 1;; ", "", " ;; ", "SELECT 2"});
  EXPECT_EQ(list, (Strings{"SELECT 1", "SELECT 2"}));
  Strings many;
  // Counting from 10 gives 501 new texts, none equal to the SELECT 1 and SELECT 2 already there.
  // The list would reach 503, so the three oldest go and SELECT 11 to SELECT 510 remain.
  for (int i = 0; i < 501; ++i) many.push_back("SELECT " + std::to_string(i + 10));
  record_statements(list, many);
  ASSERT_EQ(list.size(), 500U);
  EXPECT_EQ(list.front(), "SELECT 11");  // SELECT 1, 2 and 10 went
  EXPECT_EQ(list.back(), "SELECT 510");
}

// A run that was stopped for a confirmation must go on with the statement in question and not
// repeat those already executed.
TEST(RunRules, RunAnywayStartsAtTheStoppedStatement) {
  const Strings run = {"INSERT INTO log VALUES (1)", "DELETE FROM t", "SELECT 1"};
  struct Case {
    const char* name;
    std::string confirmation;
    std::optional<std::size_t> stopped_at;
    Strings want;
  };
  // A valid index decides before the text does. Without one, or with one past the end such as 9 of
  // 3, the statement equal to the text after the blank line marks the start.
  const std::vector<Case> cases = {
      {"index recorded", "q\n\nDELETE FROM t", 1, {"DELETE FROM t", "SELECT 1"}},
      // The console ran an auto-limited or rewritten text: no text is equal,
      // the index still keeps the INSERT from running twice.
      {"text differs", "q\n\nDELETE FROM t LIMIT 5", 1, {"DELETE FROM t", "SELECT 1"}},
      {"no index, equal text", "q\n\nDELETE FROM t", std::nullopt, {"DELETE FROM t", "SELECT 1"}},
      {"index past the end", "q\n\nSELECT 1", 9, {"SELECT 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(remainder(run, c.confirmation, c.stopped_at), c.want) << c.name;
  // The split is at the first blank line only, so a statement with blank lines of its own stays
  // whole.
  EXPECT_EQ(split_confirmation("a\n\nb\n\nc"), (std::pair<std::string, std::string>{"a", "b\n\nc"}));
  EXPECT_EQ(split_confirmation("only"), (std::pair<std::string, std::string>{"only", ""}));
}

TEST(RunRules, PlanViews) {
  // Builds an empty result with one column, since the statement text and the name of the first
  // column are what vary between the cases.
  auto make = [](std::string sql, std::string first) {
    tavix_core::ColumnMeta m;
    m.name = std::move(first);
    return tavix_core::ResultSet::create(std::move(sql), {m});
  };
  // Postgres needs both signs, an EXPLAIN statement and its column, because a query can name a
  // column QUERY PLAN. For Mssql the column is enough: the explained statement is sent without any
  // prefix. For MySQL the tree form qualifies, while the table form, which starts with id, stays
  // an ordinary grid.
  EXPECT_TRUE(is_plan_view(*make("EXPLAIN SELECT 1", "QUERY PLAN"), Driver::Postgres));
  EXPECT_FALSE(is_plan_view(*make("SELECT 1", "QUERY PLAN"), Driver::Postgres));
  EXPECT_TRUE(is_plan_view(*make("SELECT 1", "StmtText"), Driver::Mssql));
  EXPECT_TRUE(is_plan_view(*make("EXPLAIN FORMAT=TREE SELECT 1", "EXPLAIN"), Driver::Mysql));
  EXPECT_FALSE(is_plan_view(*make("EXPLAIN SELECT 1", "id"), Driver::Mysql));
}

}  // namespace
}  // namespace tavix::query::model
