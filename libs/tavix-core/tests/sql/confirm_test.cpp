/*
 * Checks the wording of the questions asked before a SQL statement or a set of row edits goes
 * ahead, including the cases that need no question. Both tables hold the exact text, so a changed
 * phrase fails here even when the decision behind it is right. Statements depend on the driver,
 * while edits are judged by their row counts alone.
 */
#include <gtest/gtest.h>

#include "tavix/sql/confirm.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

// When production is set its wording wins, even with safe_mode on: CREATE with both flags gives
// "CREATE on a Production connection", not "changes data or schema".
struct Case {
  Driver d;
  std::string_view sql;
  bool safe_mode, production;
  const char* text;  // nullptr: no question
};

constexpr Case kCases[] = {
    {My, "DELETE FROM t", true, false, "DELETE without WHERE affects every row"},
    {My, "DELETE FROM t", true, true, "DELETE without WHERE affects every row, on a Production connection"},
    {My, "DELETE FROM t", false, true, "DELETE without WHERE affects every row, on a Production connection"},
    {My, "DELETE FROM t", false, false, nullptr},
    {My, "INSERT INTO t VALUES (1)", true, false, "INSERT changes data or schema"},
    {My, "INSERT INTO t VALUES (1)", false, false, nullptr},
    {My, "INSERT INTO t VALUES (1)", false, true, "INSERT on a Production connection"},
    {My, "SELECT 1", true, true, nullptr},
    {Pg, "SELECT 1", true, false, nullptr},
    {My, "SET @x = 1", true, true, nullptr},
    {My, "SET GLOBAL x = 1", true, false, "SET changes data or schema"},
    {Pg, "SET default_transaction_read_only = off", true, true, nullptr},
    {My, "KILL 42", true, false, "KILL changes data or schema"},
    {Ms, "KILL 42", true, false, "KILL changes data or schema"},
    {Pg, "KILL 42", false, true, "KILL on a Production connection"},
    {Ms, "BEGIN UPDATE t SET a = 1 END", true, false, "BEGIN\u2026END changes data or schema"},
    {Ms, "DROP TABLE t", true, false, "DROP TABLE"},
    {Pg, "CREATE TABLE t (a int)", true, true, "CREATE on a Production connection"},
    {Pg, "BEGIN", true, true, nullptr},
    // Regression: real dump output, versioned comments next to other comments.
    {My, "-- After MySQL 5.6.10, InnoDB supports fulltext indexes\n/*!50610 ALTER TABLE film_text engine=InnoDB */",
     false, true, "ALTER on a Production connection"},
    {My, "/*!40101 DROP TABLE t1 */ /* why */", false, true, "DROP TABLE, on a Production connection"},
    {My,
     "/*!50001 CREATE ALGORITHM=UNDEFINED */ /*!50013 DEFINER=`root`@`localhost` SQL SECURITY DEFINER */ "
     "/*!50001 VIEW `v` AS select 1 AS `a` */",
     false, true, "CREATE on a Production connection"},
    {My,
     "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR EACH ROW "
     "SET NEW.a = 1 */",
     false, true, "CREATE on a Production connection"},
    {My, "/*M!100100 DROP TABLE mz */", true, false, "DROP TABLE"},
};

TEST(Confirmation, CaseTable) {
  for (const auto& c : kCases) {
    const auto got = confirmation_for(c.sql, c.safe_mode, c.production, c.d);
    SCOPED_TRACE(std::string(c.sql));
    // Turning the C string into an optional string compares contents rather than pointers, and
    // makes nullptr mean nullopt.
    EXPECT_EQ(got, c.text ? std::optional<std::string>(c.text) : std::nullopt);
    // The form without a driver argument has to agree with the MySQL result.
    if (c.d == My) {
      EXPECT_EQ(got, confirmation(c.sql, c.safe_mode, c.production));
    }
  }
}

struct EditCase {
  std::uint64_t updated, inserted, deleted;
  bool safe_mode, production;
  const char* text;
};

// Zero counts drop out of the sentence and 1 takes the singular: {2, 0, 1} skips the insert part
// and reads "update 2 rows, delete 1 row". If all three are zero there is no question, even with
// both flags set.
constexpr EditCase kEdits[] = {
    {2, 0, 1, true, false, "This will update 2 rows, delete 1 row."},
    {0, 1, 0, false, true, "This will insert 1 row on a Production connection."},
    {1, 2, 3, true, true, "This will update 1 row, insert 2 rows, delete 3 rows on a Production connection."},
    {0, 0, 0, true, true, nullptr},
    {5, 0, 0, false, false, nullptr},
};

TEST(EditsConfirmation, CaseTable) {
  for (const auto& c : kEdits) {
    EXPECT_EQ(edits_confirmation(c.updated, c.inserted, c.deleted, c.safe_mode, c.production),
              c.text ? std::optional<std::string>(c.text) : std::nullopt);
  }
}

}  // namespace
}  // namespace tavix_core::sql
