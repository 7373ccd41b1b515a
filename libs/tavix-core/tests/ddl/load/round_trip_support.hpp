#pragma once
// ALTER round trips on MariaDB: load a table, edit the design in code, run
// alter_sql, load again and compare with the expected design and the data.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "session_test_support.hpp"
#include "tavix/ddl/design.hpp"
#include "tavix/ddl/load.hpp"

namespace tavix_core::ddl::round_trip {

/// One edit: the table it starts from (statements in the test database,
/// the table named `t` with the primary key `id`), the edit of the loaded
/// design, and the changes MariaDB makes to the edited design when it reads
/// it back (its own spellings, written out per row).
struct Row {
  const char* what;
  std::vector<std::string> setup;
  std::function<void(TableDesign&)> edit;
  std::function<void(TableDesign&)> expect = [](TableDesign&) {};
  /// The table's name after the edit.
  std::string table = "t";
  /// Statements run afterwards, also when the row failed.
  std::vector<std::string> teardown = {};
};

/// The statement with every "{db}" replaced by the database name.
std::string with_db(std::string statement, const std::string& db);

/// The design with ids cleared and every original name set to the name.
TableDesign normalized(TableDesign d);

/// A nullable column that reads back as DEFAULT NULL.
ColumnDef nullable(std::string name, ColumnType type);

/// The column, index or foreign key of that name; fails the test when missing.
ColumnDef& column(TableDesign& d, std::string_view name);
IndexDef& index(TableDesign& d, std::string_view name);
ForeignKeyDef& fk(TableDesign& d, std::string_view name);

/// Every column of a result by its name, per primary key value.
using Data = std::map<std::string, std::map<std::string, std::optional<std::string>>>;

class RoundTripTest : public session_test::EngineTest {
 protected:
  /// Runs the row; `no_backslash_escapes` runs it on a session whose
  /// quoting and console's sql_mode have NO_BACKSLASH_ESCAPES.
  void run(const Row& row, bool no_backslash_escapes = false);
  /// The table's rows by `id`.
  Data data(const std::string& table);
};

}  // namespace tavix_core::ddl::round_trip
