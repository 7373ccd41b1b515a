// statement_at_for finds the statement under the cursor without splitting
// the whole script, and on large scripts resumes from what an earlier call
// on the thread left. This test checks it against the full split on random
// scripts, cursors and edits.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tavix/sql/split.hpp"

namespace tavix_core::sql {
namespace {

// The lookup rules applied to the whole split.
std::optional<Statement> full_lookup(std::string_view script, std::size_t cursor, Driver d) {
  std::vector<Statement> all = split_for(script, d);
  if (all.empty()) return std::nullopt;
  for (auto& s : all)
    if (s.start == cursor) return s;
  for (auto& s : all)
    if (s.start <= cursor && cursor <= s.end + 1) return s;
  for (std::size_t i = all.size(); i-- > 0;)
    if (all[i].start <= cursor) return all[i];
  return all.front();
}

constexpr std::string_view kFragments[] = {
    "SELECT 1",
    "select a",
    "FROM t",
    "WHERE",
    " AND x",
    "(",
    ")",
    ";",
    ";",
    ";\n",
    "\n",
    "\n",
    "\n\n",
    "  ",
    "\t",
    "-- c\n",
    "# c\n",
    "/* c */",
    "/* a\n b */",
    "/*!40101 x */",
    "'a;b'",
    "'it''s'",
    "'a\\'",
    "\"q\"",
    "`b`",
    "[br]",
    "$$ x;\n $$",
    "$t$",
    "E'\\''",
    "BEGIN",
    "BEGIN\n",
    "END",
    "CASE",
    "CREATE PROCEDURE p",
    "CREATE OR ALTER VIEW v AS",
    "create table t",
    "INSERT INTO t",
    "VALUES (1)",
    "DELIMITER ;;\n",
    "DELIMITER ;\n",
    ";;",
    "GO\n",
    "go 2\n",
    "GO x\n",
    "BEGIN TRAN",
    "\nTRAN",
    "\natomic",
    "BEGIN ATOMIC",
    "update",
    "drop",
    "with",
    ",",
    "\r\n",
    "DECLARE",
    "x",
    "1",
    "--",
    "-",
    "/*",
    "*/",
    "DELIMITER $$\n",
    "$$",
    "exec",
    "\n  ",
    "\nSELECT 2",
    "\n\nupdate t",
    "\n\n\n",
};

// A piece of script: mostly closed statements, now and then a random fragment.
std::string chunk(std::mt19937& rng) {
  if (rng() % 4 != 0)
    return "SELECT c" + std::to_string(rng() % 100) + " FROM t WHERE a = 'x;y' -- n\n" + (rng() % 2 ? ";\n\n" : "\n");
  std::string s;
  for (std::size_t k = 1 + rng() % 6; k-- > 0;) {
    s += kFragments[rng() % std::size(kFragments)];
    if (rng() % 3 == 0) s += ' ';
  }
  return s;
}

std::string script_of(std::mt19937& rng, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += chunk(rng);
  return s;
}

void expect_same(std::string_view script, std::size_t cursor, Driver d) {
  ASSERT_EQ(statement_at_for(script, cursor, d), full_lookup(script, cursor, d))
      << "dialect " << static_cast<int>(d) << ", cursor " << cursor << " of " << script.size();
}

TEST(StatementAt, SameAsTheFullSplitOnRandomScriptsAndEdits) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int round = 0; round < 12; ++round) {
    const Driver d = static_cast<Driver>(round % 3);
    // Small scripts take the plain path, large ones the remembered one.
    std::string s = script_of(rng, round % 4 == 0 ? 2000 : 40'000 + rng() % 40'000);
    std::size_t cursor = rng() % (s.size() + 1);
    for (int step = 0; step < 25; ++step) {
      expect_same(s, cursor, d);
      switch (rng() % 5) {
        case 0:  // type at the cursor
          s.insert(std::min(cursor, s.size()), kFragments[rng() % std::size(kFragments)]);
          break;
        case 1:  // delete before the cursor
          if (cursor > 0) {
            const std::size_t k = std::min<std::size_t>(cursor, 1 + rng() % 40);
            s.erase(cursor - k, k);
            cursor -= k;
          }
          break;
        case 2:  // an edit far before the cursor
          s.insert(rng() % (cursor + 1), chunk(rng));
          break;
        case 3:
          cursor = rng() % (s.size() + 2);
          break;
        default:
          cursor = std::min(s.size(), cursor + rng() % 5000);
          break;
      }
    }
  }
}

// A line of at least 5,000 bytes: a comment, then `text`. Scripts of such
// lines make every line start a point the lookup may resume from.
std::string long_line(std::string_view text) { return "/*" + std::string(5000, '.') + "*/ " + std::string(text); }

TEST(StatementAt, EditsThatChangeEarlierDecisions) {
  std::string filler;
  for (int i = 0; i < 8; ++i) filler += long_line("SELECT 1;") + "\n";
  struct Case {
    Driver d;
    std::string before, after;  // the text after the filler, before and after the edit
  };
  const Case cases[] = {
      // The word after BEGIN, on the next line, opens a block or not.
      {Driver::Postgres, long_line("CREATE FUNCTION f() BEGIN") + "\nx; SELECT 2;\n",
       long_line("CREATE FUNCTION f() BEGIN") + "\natomic; SELECT 2;\n"},
      {Driver::Mssql, long_line("SELECT 1; BEGIN") + "\nTRAN; SELECT 2;\n",
       long_line("SELECT 1; BEGIN") + "\nTRY; SELECT 2;\n"},
      // A DELIMITER line and a GO line appear or go.
      {Driver::Mysql, long_line("SELECT 2; SELECT 3;") + "\nSELECT 4;",
       "DELIMITER $$\n" + long_line("SELECT 2; SELECT 3;") + "\nSELECT 4;"},
      {Driver::Mssql, long_line("SELECT 2") + "\nGOX\n" + long_line("SELECT 3") + "\nSELECT 4",
       long_line("SELECT 2") + "\nGO\n" + long_line("SELECT 3") + "\nSELECT 4"},
      // A quote opened early swallows the rest.
      {Driver::Mysql, long_line("SELECT 2;") + "\n" + long_line("SELECT 3;"),
       long_line("SELECT '2;") + "\n" + long_line("SELECT 3;")},
      // Comment lines after a statement: the cursor there gives the statement
      // before them.
      {Driver::Postgres, "SELECT 2;\n" + long_line("--") + "\n" + long_line("--") + "\nSELECT 3;",
       "SELECT 2;\n" + long_line("-- x") + "\n" + long_line("--") + "\nSELECT 3;"},
  };
  for (const auto& c : cases) {
    const std::string a = filler + c.before;
    const std::string b = filler + c.after;
    // Cursors across the edited part, densely near its end, where the
    // changed decisions show.
    std::vector<std::size_t> cursors;
    for (std::size_t at = filler.size(); at + 60 < b.size(); at += 499) cursors.push_back(at);
    for (std::size_t at = b.size() - 60; at <= b.size() + 1; ++at) cursors.push_back(at);
    for (std::size_t at : cursors) {
      expect_same(a, at, c.d);
      expect_same(b, at, c.d);
      expect_same(a, at, c.d);
    }
  }
}

}  // namespace
}  // namespace tavix_core::sql
