// ALTER TABLE text of MySQL and MariaDB designs: (original, edit, server,
// statements).

#include <functional>

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "tavix/ddl/mysql.hpp"

namespace tavix_core::ddl {
namespace {

using test::col;
using test::column;
using test::loaded;
using test::type;

// The versions lie on both sides of syntax changes. MariaDB has RENAME COLUMN and RENAME INDEX
// from 10.5.2; MySQL has RENAME INDEX from 5.7 and RENAME COLUMN from 8.0.
const ServerInfo kMaria1011{10, 11, 6, Flavor::MariaDb};
const ServerInfo kMaria104{10, 4, 0, Flavor::MariaDb};
const ServerInfo kMaria105{10, 5, 2, Flavor::MariaDb};
const ServerInfo kMySql56{5, 6, 40, Flavor::MySql};
const ServerInfo kMySql57{5, 7, 40, Flavor::MySql};
const ServerInfo kMySql8{8, 0, 36, Flavor::MySql};

// `s`.`t`: id INT NOT NULL primary key, a INT, b VARCHAR(20), c INT; an index
// on b, a foreign key on c to p(id) with its own index.
TableDesign base() {
  TableDesign d;
  d.schema = "s";
  d.name = "t";
  d.columns = {col("id", type("INT"), false), col("a", type("INT")), col("b", type("VARCHAR", 20)),
               col("c", type("INT"))};
  d.indexes = {IndexDef::create("PRIMARY", IndexKind::Primary, {"id"}), IndexDef::create("ib", IndexKind::Index, {"b"}),
               IndexDef::create("fk_c", IndexKind::Index, {"c"})};
  // The foreign key and its index share the name fk_c, so in the expected text the words DROP
  // FOREIGN KEY and DROP INDEX tell them apart.
  d.foreign_keys = {ForeignKeyDef::create("fk_c", {"c"}, "p", {"id"})};
  d.options.engine = "InnoDB";
  d.options.charset = "utf8mb4";
  d.options.collation = "utf8mb4_general_ci";
  return loaded(d);
}

// The column is copied before the erase destroys it, and to counts in the shortened list, which
// makes it the final position. Both must be below the column count. Moving 3 to 0 turns id a b c
// into c id a b.
void move_column(TableDesign& d, std::size_t from, std::size_t to) {
  ColumnDef c = d.columns[from];
  d.columns.erase(d.columns.begin() + static_cast<std::ptrdiff_t>(from));
  d.columns.insert(d.columns.begin() + static_cast<std::ptrdiff_t>(to), c);
}

// The statements field holds the whole result in order; an empty list means that the edit needs no
// SQL.
struct Case {
  const char* what;
  std::function<void(TableDesign&)> edit;
  ServerInfo server;
  std::vector<std::string> statements;
};

const std::string kMain = "ALTER TABLE `s`.`t`\n  ";

// Statements come in a fixed order: foreign keys are dropped first, then one ALTER carries the
// other changes, and foreign keys are added last. MySQL refuses to retype a column or drop an
// index that a foreign key still relies on, so the key has to be out of the way even when it is
// itself unchanged.
TEST(MySqlAlter, Statements) {
  // Where a server has no RENAME COLUMN, the rename is written as CHANGE COLUMN with the full
  // definition; without RENAME INDEX, the index is dropped and added. An emptied charset means no
  // wish, not a reset, so it gives no statement.
  const Case cases[] = {
      {"identical designs", [](TableDesign&) {}, kMaria1011, {}},
      {"rename on MariaDB 10.11",
       [](TableDesign& d) { d.rename_column(d.columns[1].id, "a2"); },
       kMaria1011,
       {kMain + "RENAME COLUMN `a` TO `a2`"}},
      {"rename on MySQL 8",
       [](TableDesign& d) { d.rename_column(d.columns[1].id, "a2"); },
       kMySql8,
       {kMain + "RENAME COLUMN `a` TO `a2`"}},
      {"rename on MariaDB 10.4",
       [](TableDesign& d) { d.rename_column(d.columns[1].id, "a2"); },
       kMaria104,
       {kMain + "CHANGE COLUMN `a` `a2` INT NULL"}},
      {"rename on MySQL 5.7",
       [](TableDesign& d) { d.rename_column(d.columns[1].id, "a2"); },
       kMySql57,
       {kMain + "CHANGE COLUMN `a` `a2` INT NULL"}},
      {"rename and widen",
       [](TableDesign& d) {
         // A rename together with another change becomes a single CHANGE COLUMN with the full
         // definition, even on a server that has RENAME COLUMN.
         d.rename_column(d.columns[2].id, "b2");
         d.columns[2].ty.length = 64;
       },
       kMaria1011,
       {kMain + "CHANGE COLUMN `b` `b2` VARCHAR(64) NULL"}},
      {"last column first",
       [](TableDesign& d) { move_column(d, 3, 0); },
       kMaria1011,
       {kMain + "MODIFY COLUMN `c` INT NULL FIRST"}},
      // id b a c: the run id a c stays, b moves.
      {"swap two positions",
       [](TableDesign& d) { std::swap(d.columns[1], d.columns[2]); },
       kMaria1011,
       {kMain + "MODIFY COLUMN `b` VARCHAR(20) NULL AFTER `id`"}},
      {"swap two names",
       [](TableDesign& d) {
         // The columns keep their places and trade names, and both renames fit in one ALTER
         // without a temporary name. The server would carry the index along with its column under
         // the new name a, so ib is dropped and built again on b.
         d.columns[1].name = "b";
         d.columns[2].name = "a";
       },
       // The index still names b, now the other column.
       kMaria1011,
       {kMain + "DROP INDEX `ib`,\n  RENAME COLUMN `a` TO `b`,\n  RENAME COLUMN `b` TO `a`,\n  ADD KEY `ib` (`b`)"}},
      {"add at the end, after the 2nd, and first; drop one",
       [](TableDesign& d) {
         // Starting from id a b c, the erase leaves id b c. Then n2 goes in at index 2, n0 at the
         // front and n9 at the end, which gives n0 id b n2 c n9.
         d.columns.erase(d.columns.begin() + 1);
         d.columns.insert(d.columns.begin() + 2, col("n2", type("INT")));
         d.columns.insert(d.columns.begin(), col("n0", type("INT")));
         // A new column behind all others needs no AFTER, since the server appends by default.
         d.columns.push_back(col("n9", type("INT")));
       },
       kMaria1011,
       {kMain + "DROP COLUMN `a`,\n  ADD COLUMN `n0` INT NULL FIRST,\n  ADD COLUMN `n2` INT NULL AFTER `b`,\n  "
                "ADD COLUMN `n9` INT NULL"}},
      {"retyped FK column",
       [](TableDesign& d) { column(d, "c").ty.name = "BIGINT"; },
       kMaria1011,
       {"ALTER TABLE `s`.`t`\n  DROP FOREIGN KEY `fk_c`", kMain + "MODIFY COLUMN `c` BIGINT NULL",
        "ALTER TABLE `s`.`t`\n  ADD CONSTRAINT `fk_c` FOREIGN KEY (`c`) REFERENCES `p` (`id`) ON DELETE RESTRICT ON "
        "UPDATE RESTRICT"}},
      {"dropping a FK's covering index",
       [](TableDesign& d) { d.indexes.pop_back(); },
       kMaria1011,
       {"ALTER TABLE `s`.`t`\n  DROP FOREIGN KEY `fk_c`", kMain + "DROP INDEX `fk_c`",
        "ALTER TABLE `s`.`t`\n  ADD CONSTRAINT `fk_c` FOREIGN KEY (`c`) REFERENCES `p` (`id`) ON DELETE RESTRICT ON "
        "UPDATE RESTRICT"}},
      {"FK rule change",
       [](TableDesign& d) { d.foreign_keys[0].on_delete = "SET NULL"; },
       kMaria1011,
       {"ALTER TABLE `s`.`t`\n  DROP FOREIGN KEY `fk_c`",
        "ALTER TABLE `s`.`t`\n  ADD CONSTRAINT `fk_c` FOREIGN KEY (`c`) REFERENCES `p` (`id`) ON DELETE SET NULL ON "
        "UPDATE RESTRICT"}},
      {"index rename on MariaDB 10.5.2",
       [](TableDesign& d) { d.indexes[1].name = "ib2"; },
       kMaria105,
       {kMain + "RENAME INDEX `ib` TO `ib2`"}},
      {"index rename on MariaDB 10.4",
       [](TableDesign& d) { d.indexes[1].name = "ib2"; },
       kMaria104,
       {kMain + "DROP INDEX `ib`,\n  ADD KEY `ib2` (`b`)"}},
      {"index rename on MySQL 5.6",
       [](TableDesign& d) { d.indexes[1].name = "ib2"; },
       kMySql56,
       {kMain + "DROP INDEX `ib`,\n  ADD KEY `ib2` (`b`)"}},
      {"index rename on MySQL 5.7",
       [](TableDesign& d) { d.indexes[1].name = "ib2"; },
       kMySql57,
       {kMain + "RENAME INDEX `ib` TO `ib2`"}},
      {"ignored on MariaDB 10.11",
       [](TableDesign& d) { d.indexes[1].visible = false; },
       kMaria1011,
       {kMain + "ALTER INDEX `ib` IGNORED"}},
      {"invisible on MySQL 8",
       [](TableDesign& d) { d.indexes[1].visible = false; },
       kMySql8,
       {kMain + "ALTER INDEX `ib` INVISIBLE"}},
      {"invisible on MySQL 5.7",
       [](TableDesign& d) { d.indexes[1].visible = false; },
       kMySql57,
       {kMain + "DROP INDEX `ib`,\n  ADD KEY `ib` (`b`) INVISIBLE"}},
      {"new primary key",
       [](TableDesign& d) {
         // A primary key cannot be extended in place. Dropping and adding it within one ALTER
         // means the table is never left without a key between two statements.
         d.indexes[0].parts.push_back(IndexPart{"b", "", {}, false});
       },
       kMaria1011,
       {kMain + "DROP PRIMARY KEY,\n  ADD PRIMARY KEY (`id`, `b`)"}},
      {"table rename plus a new FK",
       [](TableDesign& d) {
         // The rename is in the main ALTER, so the foreign key statement that follows must already
         // name t2.
         d.name = "t2";
         d.foreign_keys.push_back(ForeignKeyDef::create("fk_a", {"a"}, "p", {"id"}));
       },
       kMaria1011,
       {kMain + "RENAME TO `s`.`t2`",
        "ALTER TABLE `s`.`t2`\n  ADD CONSTRAINT `fk_a` FOREIGN KEY (`a`) REFERENCES `p` (`id`) ON DELETE RESTRICT ON "
        "UPDATE RESTRICT"}},
      {"collation without convert pins text columns",
       [](TableDesign& d) {
         // Column b states no collation and has been using the table's. Once the default changes,
         // a MODIFY COLUMN without a collation would move b to utf8mb4_bin, so the old
         // utf8mb4_general_ci is written out.
         d.options.collation = "utf8mb4_bin";
         // The comment edit is what calls for a MODIFY COLUMN on b here.
         column(d, "b").comment = "x";
       },
       kMaria1011,
       {kMain + "MODIFY COLUMN `b` VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL COMMENT 'x',\n  "
                "DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"}},
      {"collation with convert",
       [](TableDesign& d) {
         // With convert set the server changes the text columns itself, so one CONVERT TO clause
         // stands in for both the new default and the clauses for single columns.
         d.options.collation = "utf8mb4_bin";
         d.options.convert = true;
       },
       kMaria1011,
       {kMain + "CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"}},
      {"charset cleared", [](TableDesign& d) { d.options.charset.clear(); }, kMaria1011, {}},
      {"AUTO_INCREMENT 1 is written",
       [](TableDesign& d) { d.options.auto_increment = 1; },
       kMaria1011,
       {kMain + "AUTO_INCREMENT=1"}},
      {"row format cleared", [](TableDesign& d) { d.options.row_format.clear(); }, kMaria1011, {}},
      {"engine and comment",
       [](TableDesign& d) {
         d.options.engine = "Aria";
         d.options.comment = "it's";
       },
       kMaria1011,
       {kMain + "ENGINE=Aria,\n  COMMENT='it''s'"}},
  };
  for (const auto& c : cases) {
    const TableDesign o = base();
    // The edit works on a copy, so both designs share their column ids, and a renamed column can
    // be told from a dropped one plus a new one.
    TableDesign d = o;
    c.edit(d);
    EXPECT_EQ(MySqlDialect::alter_sql(o, d, c.server), c.statements) << c.what;
  }
}

TEST(MySqlAlter, OptionsOfTheOriginal) {
  TableDesign o = base();
  // The original must have these options for clearing them to matter. Undoing them takes explicit
  // clauses, an empty COMMENT and ROW_FORMAT=DEFAULT. In the Statements test the row format was
  // never set, and clearing it gives nothing.
  o.options.row_format = "COMPRESSED";
  o.options.comment = "old";
  TableDesign d = o;
  d.options.row_format.clear();
  d.options.comment.clear();
  EXPECT_EQ(MySqlDialect::alter_sql(o, d, kMaria1011),
            (std::vector<std::string>{kMain + "COMMENT='',\n  ROW_FORMAT=DEFAULT"}));
  // A row format that is no plain word is left out.
  d = o;
  // The value would go into the SQL without quotes. It is the sole difference between the designs,
  // so leaving it out means no statement at all.
  d.options.row_format = "DYNAMIC; DROP TABLE t";
  EXPECT_EQ(MySqlDialect::alter_sql(o, d, kMaria1011), std::vector<std::string>{});
  // Comments follow the session's quoting.
  d = o;
  // The C++ literal holds a single backslash.
  d.options.comment = "a\\b";
  ServerInfo plain = kMaria1011;
  // In such a session a backslash is an ordinary character and is written once; doubling it would
  // store two. The default session below needs it doubled.
  plain.quoting.backslash_escapes = false;
  EXPECT_EQ(MySqlDialect::alter_sql(o, d, plain), (std::vector<std::string>{kMain + "COMMENT='a\\b'"}));
  EXPECT_EQ(MySqlDialect::alter_sql(o, d, kMaria1011), (std::vector<std::string>{kMain + "COMMENT='a\\\\b'"}));
}

TEST(MySqlAlter, LongestRunKeepsMostColumnsInPlace) {
  TableDesign o;
  // No schema is set, so the statements name `t` alone.
  o.name = "t";
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) o.columns.push_back(col(n, type("INT")));
  o = loaded(o);
  TableDesign d = o;
  // f a b c d e: only f moves.
  move_column(d, 5, 0);
  EXPECT_EQ(MySqlDialect::alter_sql(o, d, kMaria1011),
            (std::vector<std::string>{"ALTER TABLE `t`\n  MODIFY COLUMN `f` INT NULL FIRST"}));
  // b a d c f e: three moves, each after its new predecessor.
  d = o;
  // Of each swapped pair one column can stay in place, so three of the six stay and three move.
  std::swap(d.columns[0], d.columns[1]);
  std::swap(d.columns[2], d.columns[3]);
  std::swap(d.columns[4], d.columns[5]);
  const auto sql = MySqlDialect::alter_sql(o, d, kMaria1011);
  ASSERT_EQ(sql.size(), 1u);
  // Each clause starts on its own line after the ALTER TABLE line, so three line breaks mean three
  // clauses. Which column of a pair moves is left open.
  EXPECT_EQ(std::count(sql[0].begin(), sql[0].end(), '\n'), 3) << sql[0];
}

}  // namespace
}  // namespace tavix_core::ddl
