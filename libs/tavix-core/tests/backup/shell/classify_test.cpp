// Picking the error sentence of a failed MySQL Shell run, the retry
// classifiers, and terminal escapes removed from output lines.
#include <gtest/gtest.h>

#include "tavix/backup/shell/classify.hpp"

namespace shell = tavix_core::backup::shell;

// The order of preference is a specific marker, then the newest line that looks like a real error,
// then a generic marker, and last the newest line as it is.
TEST(ShellBestError, PicksTheMostSpecificSentence) {
  struct Case {
    const char* name;
    std::optional<std::string> marker;
    std::vector<std::string> lines;
    std::optional<std::string> expected;
  };
  // A chosen error line loses its prefixes: "ERROR: [Worker002]: MySQL Error 1045 ..." becomes
  // "MySQL Error 1045 ...". A fallback line keeps them, so "Error: other" stays whole.
  const Case cases[] = {
      {"worker line beats a generic marker",
       "Fatal error during dump",
       {"ERROR: [Worker002]: MySQL Error 1045 (28000): Access denied"},
       "MySQL Error 1045 (28000): Access denied"},
      {"specific marker beats every line",
       "Table shop.t is locked",
       {"ERROR: MySQL Error 2013: Lost"},
       "Table shop.t is locked"},
      {"generic marker without a better line", "Dump failed", {"ERROR: something"}, "Dump failed"},
      {"newest matching line wins",
       std::nullopt,
       {"ERROR: MySQL Error 1 old", "Error while loading: new", "ERROR: unrelated"},
       "Error while loading: new"},
      {"no matching line gives the newest line unchanged",
       std::nullopt,
       {"ERROR: something", "Error: other"},
       "Error: other"},
      {"worker prefix without a colon stays", std::nullopt, {"ERROR: [Worker MySQL Error 5"}, "[Worker MySQL Error 5"},
      {"repeated ERROR: prefixes go", std::nullopt, {"ERROR:ERROR:  MySQL Error 7"}, "MySQL Error 7"},
      {"nothing at all", std::nullopt, {}, std::nullopt},
      {"marker alone", "Load failed", {}, "Load failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::best_error(c.marker, c.lines), c.expected) << c.name;
}

// Each text goes through all three classifiers, so a phrase that starts to match a second one
// fails here too.
TEST(ShellClassifiers, MatchTheirPhrases) {
  struct Case {
    const char* text;
    bool connection, consistency, binlog;
  };
  // These are searches for parts of a text, not for whole numbers: "error 20130" counts as a
  // connection loss because it contains "error 2013". The binlog check does look at case, as
  // SQL_LOG_BIN in capitals doesn't match, and the bare code 1227 is not enough.
  const Case cases[] = {
      {"Lost connection to MySQL server during query", true, false, false},
      {"ERROR 2013 (HY000)", true, false, false},
      {"error 20130", true, false, false},
      {"MySQL server has gone away", true, false, false},
      {"Error 2055: Lost connection at 'reading initial communication packet'", true, false, false},
      {"Consistency check has failed.", false, true, false},
      {"Unable to lock tables: backup_admin", false, true, false},
      {"User has no privileges to run FLUSH TABLES WITH READ LOCK", false, true, false},
      {"you need the RELOAD privilege", false, true, false},
      {"Access denied; you need (at least one of) the SUPER, SYSTEM_VARIABLES_ADMIN or SESSION_VARIABLES_ADMIN "
       "privilege(s) for this operation (1227)",
       false, false, true},
      {"Variable 'sql_log_bin' can't be set", false, false, true},
      {"SQL_LOG_BIN is case-sensitive here", false, false, false},
      {"1227", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::is_connection_loss(c.text), c.connection) << c.text;
    EXPECT_EQ(shell::is_consistency_failure(c.text), c.consistency) << c.text;
    EXPECT_EQ(shell::is_binlog_privilege_error(c.text), c.binlog) << c.text;
  }
}

// A sequence that starts with ESC and "[" is removed whole, and one cut off at the end of the line
// takes the rest with it. For other escapes only the ESC byte goes, so "(B" remains. A carriage
// return is no escape and stays.
TEST(ShellStripAnsi, DropsEscapeSequences) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[1;32mdone\x1b[0m", "done"}, {"\x1b(Bplain", "(Bplain"},   {"cut \x1b[12", "cut "}, {"end\x1b", "end"},
      {"\x1b[2K\r45%", "\r45%"},         {"no escapes", "no escapes"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shell::strip_ansi(in), out);
}
