// The Columns and Options sections' decisions, without a window.

#include <gtest/gtest.h>

#include "designer/model/column_rules.hpp"
#include "fixtures.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using tavix_core::Driver;
using tavix_core::ddl::DefaultValue;
using tavix_core::ddl::GeneratedKind;
using tavix_core::ddl::ServerInfo;

// A designer loaded for any driver and version; without a design it is a new table named "t". The
// name is read from the design before the design is moved into loaded().
Designer on(Driver driver, const char* version, std::optional<TableDesign> design) {
  tavix_core::config::ConnectionConfig p;
  p.driver = driver;
  Designer d(p, version, "shop", design ? design->name : "t");
  auto out = loaded(std::move(design));
  // Replaces the fixture's server with the parsed version, so that version gates and menus follow
  // the argument.
  out->meta.server = ServerInfo::parse(version);
  d.on_loaded(std::move(out));
  return d;
}

// Puts the column straight into the draft, without a refresh. The id is read before the column is
// moved away.
std::uint32_t add_typed(Designer& d, ColumnType ty) {
  auto c = ColumnDef::create("c", std::move(ty));
  const auto id = c.id;
  d.draft.columns.push_back(std::move(c));
  return id;
}

// The versions come in pairs around each limit. Generated columns start at 5.7.6 and are there in
// MariaDB 10.2.0, expression defaults start at 8.0.13 and 10.2.1, invisible columns at 8.0.23 and
// 10.3.3.
TEST(DesignerGates, ByFlavourAndVersion) {
  struct Case {
    const char* version;
    // In row order. In these rows a plain value default on blobs is found only with MariaDB, and
    // an expression as an index part only with MySQL from 8.0.13.
    bool mysql_family, expression_default, value_on_blobs, invisible, generated, expression_part;
  } cases[] = {
      {"5.7.5", true, false, false, false, false, false},
      {"5.7.6", true, false, false, false, true, false},
      {"8.0.12", true, false, false, false, true, false},
      {"8.0.13", true, true, false, false, true, true},
      {"8.0.22", true, true, false, false, true, true},
      {"8.0.23", true, true, false, true, true, true},
      {"10.1.48-MariaDB", true, false, false, false, false, false},
      {"10.2.0-MariaDB", true, false, false, false, true, false},
      {"10.2.1-MariaDB", true, true, true, false, true, false},
      {"10.3.2-MariaDB", true, true, true, false, true, false},
      {"10.3.3-MariaDB", true, true, true, true, true, false},
      {"PostgreSQL 16.2", false, false, false, false, false, false},
      {"SQL Server 2022 (16.0.4135.4)", false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto g = gates_for(ServerInfo::parse(c.version));
    EXPECT_EQ(g.mysql_family, c.mysql_family);
    EXPECT_EQ(g.expression_default, c.expression_default);
    EXPECT_EQ(g.value_default_on_blobs, c.value_on_blobs);
    EXPECT_EQ(g.invisible, c.invisible);
    EXPECT_EQ(g.generated, c.generated);
    EXPECT_EQ(g.expression_index_part, c.expression_part);
  }
}

TEST(DesignerColumns, RowStates) {
  auto d = designer_with(users());
  auto& cols = d.draft.columns;
  EXPECT_EQ(row_state(d, cols[1]), RowState::Unchanged);
  d.draft.rename_column(cols[1].id, "mail");
  EXPECT_EQ(row_state(d, cols[1]), RowState::Changed);
  // The state is worked out by comparing with the original, not kept as a flag, so undoing an edit
  // by hand brings Unchanged back.
  d.draft.rename_column(cols[1].id, "email");
  EXPECT_EQ(row_state(d, cols[1]), RowState::Unchanged) << "renamed back";
  d.add_column();
  EXPECT_EQ(row_state(d, d.draft.columns.back()), RowState::New);
  // A new column between two loaded ones moves nothing.
  d.move_col(d.draft.columns.back().id, 1);
  // Positions count among loaded columns only: email now sits at index 2, but it is still the
  // second loaded column.
  EXPECT_EQ(row_state(d, d.draft.columns[0]), RowState::Unchanged);
  EXPECT_EQ(row_state(d, d.draft.columns[2]), RowState::Unchanged);
  // Index 3 is name. The order becomes name, id, the new column, email, which does change the
  // order of the loaded ones.
  d.move_col(d.draft.columns[3].id, 0);
  EXPECT_EQ(row_state(d, d.draft.columns[0]), RowState::Changed) << "name moved before id";
  auto fresh = designer_with(std::nullopt);
  for (const auto& c : fresh.draft.columns) EXPECT_EQ(row_state(fresh, c), RowState::New);
}

TEST(DesignerColumns, DefaultKindMenu) {
  // NULL needs a nullable column, and CURRENT_TIMESTAMP shows up for the TIMESTAMP row only.
  // Expression depends on the version, so 8.0.12 lacks it. TEXT offers Value on MariaDB 10.2.1 and
  // PostgreSQL but not on MySQL 8.0.13.
  struct Case {
    Driver driver;
    const char* version;
    const char* type;
    bool nullable;
    std::vector<std::string> options;
  } cases[] = {
      {Driver::Mysql, "8.0.12", "VARCHAR", true, {"None", "NULL", "Value"}},
      {Driver::Mysql, "8.0.13", "VARCHAR", false, {"None", "Value", "Expression"}},
      {Driver::Mysql, "8.0.13", "TEXT", true, {"None", "NULL", "Expression"}},
      {Driver::Mysql, "8.0.13", "TIMESTAMP", false, {"None", "Value", "CURRENT_TIMESTAMP", "Expression"}},
      {Driver::Mysql, "10.2.1-MariaDB", "TEXT", false, {"None", "Value", "Expression"}},
      {Driver::Postgres, "PostgreSQL 16.2", "TEXT", true, {"None", "NULL", "Value"}},
      {Driver::Mssql, "SQL Server 2022 (16.0.4135.4)", "NVARCHAR", false, {"None", "Value"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.type);
    auto d = on(c.driver, c.version, std::nullopt);
    // Judged by itself: the column never joins the draft, so the options follow from the server,
    // the type and nullable.
    auto col = ColumnDef::create("c", ColumnType::named(c.type));
    col.nullable = c.nullable;
    EXPECT_EQ(default_options(d, col), c.options);
  }
  // The button has its own short labels, so these are not the menu texts: "Expr" stands where the
  // menu says "Expression".
  EXPECT_EQ(default_button_label(DefaultValue::Kind::None), "\xE2\x80\x94");
  EXPECT_EQ(default_button_label(DefaultValue::Kind::Expression), "Expr");
  EXPECT_EQ(default_button_label(DefaultValue::Kind::Literal), "Value");
}

TEST(DesignerColumns, CellsAndEnableRules) {
  auto my = on(Driver::Mysql, kMariaDb, std::nullopt);
  // What the length cell edits for each type. A name the dialect doesn't know gets the dash, like
  // a type without a length.
  struct Cell {
    const char* type;
    LengthCell cell;
  } cells[] = {{"INT", LengthCell::Width},
               {"VARCHAR", LengthCell::Length},
               {"DECIMAL", LengthCell::PrecisionScale},
               {"DATETIME", LengthCell::FractionalSeconds},
               {"ENUM", LengthCell::Values},
               {"TEXT", LengthCell::Dash},
               {"NO_SUCH_TYPE", LengthCell::Dash}};
  for (const auto& c : cells) EXPECT_EQ(length_cell(*my.dialect, ColumnType::named(c.type)), c.cell) << c.type;

  auto col = ColumnDef::create("c", ColumnType::named("DECIMAL"));
  // The two rules differ: DECIMAL may be unsigned but cannot count up, so a numeric type alone is
  // not enough for auto-increment.
  EXPECT_TRUE(unsigned_enabled(my, col));
  EXPECT_FALSE(ai_enabled(my, col));
  col.ty.name = "INT";
  EXPECT_TRUE(ai_enabled(my, col));
  col.ty.name = "NO_SUCH_TYPE";
  EXPECT_FALSE(ai_enabled(my, col));
  col.auto_increment = true;
  EXPECT_TRUE(ai_enabled(my, col)) << "on already: it can be switched off";
  auto pg = on(Driver::Postgres, "PostgreSQL 16.2", std::nullopt);
  // INTEGER is a whole number type, so the refusal here comes from PostgreSQL, which has no
  // unsigned integers.
  EXPECT_FALSE(unsigned_enabled(pg, ColumnDef::create("c", ColumnType::named("INTEGER"))));
}

TEST(DesignerColumns, NullAiDefaultAndGeneratedToggles) {
  auto d = designer_with(users());
  const auto id = d.draft.columns[1].id;
  // Stays valid through the test because the helpers called change the column in place and none
  // adds or removes one.
  auto& c = *d.column(id);
  c.nullable = false;
  // A NULL default makes no sense on a NOT NULL column, so choosing it also turns nullable on.
  set_default_mode(d, id, "NULL", "");
  EXPECT_TRUE(c.nullable);
  EXPECT_EQ(c.default_value, DefaultValue::null());
  // The reverse: switching to NOT NULL has to drop the NULL default, or the two would contradict
  // each other.
  toggle_null(d, id);
  EXPECT_FALSE(c.nullable);
  EXPECT_EQ(c.default_value, DefaultValue::none());
  set_default_mode(d, id, "Value", "x");
  EXPECT_EQ(c.default_value, DefaultValue::literal("x"));
  // The last argument is the text typed so far; it moves between Value and Expression unchanged.
  set_default_mode(d, id, "Expression", "x");
  EXPECT_EQ(c.default_value, DefaultValue::expression("x")) << "the typed text is kept";
  // Value with nothing typed is an empty string literal, which is not the same as having no
  // default.
  set_default_mode(d, id, "Value", "");
  EXPECT_EQ(c.default_value, DefaultValue::literal(""));
  // MySQL wants an auto-increment column to be NOT NULL and without a default, so one toggle
  // settles all three.
  toggle_ai(d, id);
  EXPECT_TRUE(c.auto_increment);
  EXPECT_FALSE(c.nullable);
  EXPECT_EQ(c.default_value, DefaultValue::none());
  c.default_value = DefaultValue::literal("1");
  // A generated column can have neither a default nor auto-increment, so both are cleared. The
  // kind starts as Virtual.
  toggle_generated(d, id);
  ASSERT_TRUE(c.generated);
  EXPECT_EQ(c.generated->kind, GeneratedKind::Virtual);
  EXPECT_FALSE(c.auto_increment);
  EXPECT_EQ(c.default_value, DefaultValue::none());
  set_generated_kind(d, id, GeneratedKind::Stored);
  EXPECT_EQ(c.generated->kind, GeneratedKind::Stored);
  c.generated->expression = "1 + 1";
  // Switching off discards the expression and the Stored kind; nothing is remembered for the next
  // time.
  toggle_generated(d, id);
  toggle_generated(d, id);
  EXPECT_EQ(c.generated->expression, "") << "off and on starts anew";
  EXPECT_EQ(c.generated->kind, GeneratedKind::Virtual);
  auto plain = d.draft.columns[2].id;
  // Setting a kind does not make a plain column generated; that is left to toggle_generated().
  set_generated_kind(d, plain, GeneratedKind::Stored);
  EXPECT_FALSE(d.column(plain)->generated);
}

TEST(DesignerColumns, PrimaryKeyShortcutAndIndexShortcuts) {
  auto d = designer_with(users());
  const auto email = d.draft.columns[1].id;
  // Adds to the key that exists, after id, and makes the column NOT NULL, as a primary key
  // requires.
  make_primary(d, email);
  EXPECT_EQ(d.draft.indexes[0].column_names(), (std::vector<std::string>{"id", "email"}));
  EXPECT_FALSE(d.column(email)->nullable);
  make_primary(d, email);
  EXPECT_EQ(d.draft.indexes[0].parts.size(), 2u) << "already a part";
  auto nopk = users();
  // Removes the primary key, which is the first index of the loaded table.
  nopk.indexes.erase(nopk.indexes.begin());
  auto e = designer_with(nopk);
  // Set beforehand to show that creating the key from a column row keeps the user in the Columns
  // section.
  e.section = Section::Columns;
  make_primary(e, e.draft.columns[2].id);
  EXPECT_EQ(e.draft.indexes[0].name, "PRIMARY");
  EXPECT_EQ(e.draft.indexes[0].column_names(), (std::vector<std::string>{"name"}));
  EXPECT_EQ(e.section, Section::Columns) << "no section switch";
}

TEST(DesignerColumns, DroppedRowsAndRestore) {
  auto d = designer_with(users());
  // A copy and not a reference, because remove_column() takes the element out of the vector.
  const auto name = d.draft.columns[2];
  remove_column(d, name.id);
  d.add_column();
  d.draft.columns.back().name = "name";  // a new column of the same name claims nothing
  d.refresh();
  auto dropped = dropped_columns(d);
  // One entry in spite of the new column called "name": a loaded column counts as dropped by where
  // it came from, not by whether its name is in use.
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0]->name, "name");
  d.draft.columns.pop_back();
  // Takes id out as well, past the helpers. Only email is left, so name, loaded at place 2,
  // returns at min(2, 1) = 1.
  d.draft.columns.erase(d.draft.columns.begin());
  EXPECT_TRUE(restore_column(d, "name"));
  EXPECT_EQ(d.draft.columns[1].id, name.id) << "at min(loaded place, size) with its id";
  ASSERT_EQ(dropped_columns(d).size(), 1u);
  EXPECT_EQ(dropped_columns(d)[0]->name, "id");
  // id goes back to min(0, 2) = 0, which restores the loaded order; otherwise the draft would
  // still differ and leave a statement.
  EXPECT_TRUE(restore_column(d, "id"));
  EXPECT_EQ(d.draft.columns[0].name, "id");
  EXPECT_TRUE(d.statements.empty()) << "no statement after Restore";

  // Cleared so that a refresh by the failed call would show up.
  d.sql_dirty = false;
  EXPECT_FALSE(restore_column(d, "nope"));
  EXPECT_FALSE(d.sql_dirty) << "no refresh either";

  auto all = designer_with(users());
  // The ids are collected before the loop starts, since each removal shifts the indexes of the
  // columns behind it.
  for (auto id : {all.draft.columns[0].id, all.draft.columns[1].id, all.draft.columns[2].id}) remove_column(all, id);
  EXPECT_EQ(dropped_columns(all).size(), 3u);
  // The draft is empty, so the place is min(2, 0) = 0 and not the loaded one.
  EXPECT_TRUE(restore_column(all, "name"));
  EXPECT_EQ(all.draft.columns.size(), 1u) << "at the end of a shorter draft";
  // A new table has no loaded columns, so none can be dropped.
  EXPECT_TRUE(dropped_columns(designer_with(std::nullopt)).empty());
}

TEST(DesignerColumns, RemoveClearsTheSelection) {
  auto d = designer_with(users());
  d.selected_column = d.draft.columns[1].id;
  // Only the removal of the selected column clears the selection; removing another one leaves it.
  remove_column(d, d.draft.columns[2].id);
  EXPECT_TRUE(d.selected_column);
  remove_column(d, *d.selected_column);
  EXPECT_FALSE(d.selected_column);
  // The result says whether the selection changed, not whether the column is selected.
  EXPECT_TRUE(select_column(d, d.draft.columns[0].id));
  EXPECT_FALSE(select_column(d, d.draft.columns[0].id)) << "a second click keeps it";
}

// The target is the index the column has after the move, also when it moves down: id taken from 0
// leaves email and name, and placing it at 2 puts it last. No correction by one is needed for the
// gap it leaves.
TEST(DesignerColumns, DropTargetsMoveToTheRowsPlace) {
  struct Case {
    const char* name;
    std::size_t from, onto;
    std::vector<std::string> order;
  } cases[] = {
      {"first on last", 0, 2, {"email", "name", "id"}},
      {"last on first", 2, 0, {"name", "id", "email"}},
      {"own row", 1, 1, {"id", "email", "name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = designer_with(users());
    d.move_col(d.draft.columns[c.from].id, c.onto);
    std::vector<std::string> order;
    for (const auto& col : d.draft.columns) order.push_back(col.name);
    EXPECT_EQ(order, c.order);
  }
}

// One conversion, from a type with a default to a type name. keeps_default is also true for rows
// without a default, where none simply stays none.
struct TypeCase {
  const char* name;
  Driver driver;
  const char* version;
  ColumnType from;
  DefaultValue default_value;
  const char* to;
  ColumnType want;
  bool keeps_default;
};

TEST(DesignerTypes, ChooseTypeCarriesWhatFits) {
  // Carries both flags, while the BIGINT expected from it is only unsigned, so the row shows that
  // one is kept and the other lost.
  auto unsigned_int = ColumnType::named("INT");
  unsigned_int.is_unsigned = true;
  unsigned_int.zerofill = true;
  auto unsigned_big = ColumnType::named("BIGINT");
  unsigned_big.is_unsigned = true;
  auto enum_xy = ColumnType::named("ENUM");
  enum_xy.values = {"x", "y"};
  auto set_xy = ColumnType::named("SET");
  set_xy.values = {"x", "y"};
  // The starter members of an ENUM chosen for a column that had none.
  auto enum_ab = ColumnType::named("ENUM");
  enum_ab.values = {"a", "b"};
  const auto now = DefaultValue::current_timestamp();
  // A length survives VARCHAR to CHAR but not NVARCHAR to VARCHAR, where the default 255 is taken.
  // Choosing the same type again resets it, so DECIMAL(20,6) becomes DECIMAL(10,2). Fractional
  // digits carry over from DATETIME to TIMESTAMP if they fit: 3 does, 7 is over MySQL's limit of
  // 6. CURRENT_TIMESTAMP survives a change to DATE on PostgreSQL but not on MySQL. The lower-case
  // "varchar" shows that the name is matched without regard to case.
  const TypeCase cases[] = {
      {"VARCHAR keeps its length as CHAR",
       Driver::Mysql,
       kMariaDb,
       ColumnType::named("VARCHAR", 100),
       {},
       "CHAR",
       ColumnType::named("CHAR", 100),
       true},
      {"INT to VARCHAR takes the default length",
       Driver::Mysql,
       kMariaDb,
       ColumnType::named("INT"),
       {},
       "varchar",
       ColumnType::named("VARCHAR", 255),
       true},
      {"NVARCHAR to VARCHAR takes the default length",
       Driver::Mssql,
       "SQL Server 2022 (16.0.4135.4)",
       ColumnType::named("NVARCHAR", 100),
       {},
       "VARCHAR",
       ColumnType::named("VARCHAR", 255),
       true},
      {"DECIMAL anew",
       Driver::Mysql,
       kMariaDb,
       ColumnType::named("DECIMAL", 20, 6),
       {},
       "DECIMAL",
       ColumnType::named("DECIMAL", 10, 2),
       true},
      {"DATETIME(3) to TIMESTAMP keeps 3", Driver::Mysql, kMariaDb, ColumnType::named("DATETIME", 3), now, "TIMESTAMP",
       ColumnType::named("TIMESTAMP", 3), true},
      {"7 digits are lost",
       Driver::Mysql,
       kMariaDb,
       ColumnType::named("DATETIME", 7),
       {},
       "TIMESTAMP",
       ColumnType::named("TIMESTAMP"),
       true},
      {"DATETIME2(3) to TIME loses them",
       Driver::Mssql,
       "SQL Server 2022 (16.0.4135.4)",
       ColumnType::named("DATETIME2", 3),
       {},
       "TIME",
       ColumnType::named("TIME"),
       true},
      {"new ENUM gets a and b", Driver::Mysql, kMariaDb, ColumnType::named("INT"), {}, "ENUM", enum_ab, true},
      {"ENUM to SET keeps its members", Driver::Mysql, kMariaDb, enum_xy, {}, "SET", set_xy, true},
      {"unsigned kept, zerofill lost", Driver::Mysql, kMariaDb, unsigned_int, {}, "BIGINT", unsigned_big, true},
      {"MySQL TIMESTAMP to DATE loses CURRENT_TIMESTAMP", Driver::Mysql, kMariaDb, ColumnType::named("TIMESTAMP"), now,
       "DATE", ColumnType::named("DATE"), false},
      {"PostgreSQL TIMESTAMP to TIMESTAMPTZ keeps CURRENT_TIMESTAMP", Driver::Postgres, "PostgreSQL 16.2",
       ColumnType::named("TIMESTAMP"), now, "TIMESTAMPTZ", ColumnType::named("TIMESTAMPTZ"), true},
      {"PostgreSQL TIMESTAMP to DATE keeps CURRENT_TIMESTAMP", Driver::Postgres, "PostgreSQL 16.2",
       ColumnType::named("TIMESTAMP"), now, "DATE", ColumnType::named("DATE"), true},
      {"PostgreSQL TIMESTAMP to TEXT loses it", Driver::Postgres, "PostgreSQL 16.2", ColumnType::named("TIMESTAMP"),
       now, "TEXT", ColumnType::named("TEXT"), false},
      {"SQL Server DATETIME2 to DATETIMEOFFSET keeps it", Driver::Mssql, "SQL Server 2022 (16.0.4135.4)",
       ColumnType::named("DATETIME2"), now, "DATETIMEOFFSET", ColumnType::named("DATETIMEOFFSET"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = on(c.driver, c.version, std::nullopt);
    const auto id = add_typed(d, c.from);
    // Set before the type changes, as choose_type() decides whether the default still fits.
    d.column(id)->default_value = c.default_value;
    ASSERT_TRUE(choose_type(d, id, c.to));
    const auto& col = *d.column(id);
    EXPECT_EQ(col.ty, c.want);
    // Compared as a yes or no, so that a row can also demand that the default is lost.
    EXPECT_EQ(col.default_value == c.default_value, c.keeps_default);
  }
}

TEST(DesignerTypes, ChooseTypeClearsWhatTheNewTypeCannotHave) {
  auto d = designer_with(users());
  const auto id = d.draft.columns[1].id;
  auto& c = *d.column(id);
  c.charset = "utf8mb4";
  c.collation = "utf8mb4_bin";
  // Text to text keeps the charset; the change to INT below has to clear it along with the
  // collation, since a number has neither.
  ASSERT_TRUE(choose_type(d, id, "TEXT"));
  EXPECT_EQ(c.charset, "utf8mb4");
  ASSERT_TRUE(choose_type(d, id, "INT"));
  EXPECT_EQ(c.charset, "");
  EXPECT_EQ(c.collation, "");
  c.auto_increment = true;
  ASSERT_TRUE(choose_type(d, id, "DECIMAL"));
  EXPECT_FALSE(c.auto_increment);
  // Assigned directly to prepare the column; the two settings after it depend on a time type.
  c.ty = ColumnType::named("TIMESTAMP");
  c.on_update_now = true;
  c.default_value = DefaultValue::current_timestamp();
  ASSERT_TRUE(choose_type(d, id, "DATETIME"));
  EXPECT_TRUE(c.on_update_now);
  EXPECT_EQ(c.default_value, DefaultValue::current_timestamp());
  // DATE has no time of day to update, so ON UPDATE goes, while DATETIME above kept it.
  ASSERT_TRUE(choose_type(d, id, "DATE"));
  EXPECT_FALSE(c.on_update_now);
  const auto before = d.draft;
  d.sql_dirty = false;
  // An unknown type must be refused before anything is touched: the draft equals its copy and no
  // refresh was asked for.
  EXPECT_FALSE(choose_type(d, id, "NO_SUCH_TYPE"));
  EXPECT_EQ(d.draft, before);
  EXPECT_FALSE(d.sql_dirty);
  EXPECT_TRUE(choose_type(d, 999999, "INT")) << "a gone column only refreshes";
  EXPECT_TRUE(d.sql_dirty);
}

TEST(DesignerTypes, MenuHeadingsAndCheckMark) {
  auto my = on(Driver::Mysql, "8.0.36", std::nullopt);
  auto rows = type_menu(*my.dialect, my.meta.server, "VARCHAR");
  bool other = false, uuid = false;
  int checked = 0;
  for (const auto& r : rows) {
    // Headings and types share the label field, so heading has to be checked too.
    other = other || (r.heading && r.label == "Other");
    uuid = uuid || r.label == "UUID";
    // Adds the flag as 0 or 1, which counts the ticks; exactly one row may have one.
    checked += r.checked;
    if (r.checked) {
      EXPECT_EQ(r.label, "VARCHAR");
    }
  }
  EXPECT_FALSE(other) << "no heading for a family without an available type";
  EXPECT_FALSE(uuid);
  EXPECT_EQ(checked, 1);
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows[0].heading);
  EXPECT_EQ(rows[0].label, "Integer");
  // The tick compares the name exactly, unlike choose_type(), which accepts lower case.
  for (const auto& r : type_menu(*my.dialect, my.meta.server, "varchar")) EXPECT_FALSE(r.checked) << r.label;
  auto maria = on(Driver::Mysql, "10.11.6-MariaDB", std::nullopt);
  bool maria_other = false;
  for (const auto& r : type_menu(*maria.dialect, maria.meta.server, "")) maria_other |= r.heading && r.label == "Other";
  // The same family does get its heading on a server that offers one of its types.
  EXPECT_TRUE(maria_other);
}

TEST(DesignerOptions, EngineChoicesAndNote) {
  using tavix_core::ddl::Engine;
  // Engines are offered if their support is DEFAULT or YES in any letter case. An empty list falls
  // back to InnoDB and MyISAM, but a list with nothing usable gives no choices, since the server
  // did answer.
  struct Case {
    const char* name;
    std::vector<Engine> engines;
    std::vector<std::string> choices;
  } cases[] = {
      {"none listed", {}, {"InnoDB", "MyISAM"}},
      {"only unusable", {{"FEDERATED", "NO", ""}}, {}},
      {"a mix",
       {{"InnoDB", "DEFAULT", "Transactions"}, {"FEDERATED", "NO", ""}, {"Aria", "yes", "Crash-safe"}},
       {"InnoDB", "Aria"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = designer_with(users());
    d.meta.engines = c.engines;
    EXPECT_EQ(options_choices(d).engines, c.choices);
  }
  auto d = designer_with(users());
  d.meta.engines = {{"InnoDB", "DEFAULT", "Transactions"}};
  // The note is looked up regardless of case: "innodb" finds the InnoDB entry.
  d.draft.options.engine = "innodb";
  EXPECT_EQ(options_choices(d).engine_note, "Transactions");
  // Without a known default engine the summary shows a question mark in its place.
  d.meta.default_engine.clear();
  EXPECT_EQ(options_choices(d).summary,
            "MariaDB 10.11.6 \xC2\xB7 0 charsets \xC2\xB7 0 collations \xC2\xB7 default engine ?");
}

TEST(DesignerOptions, CharsetBringsItsDefaultCollationAndTheConvertRow) {
  using tavix_core::ddl::Charset;
  using tavix_core::ddl::Collation;
  auto d = designer_with(users());
  d.meta.charsets = {{"latin1", "latin1_swedish_ci", 1, ""}, {"utf8mb4", "utf8mb4_general_ci", 4, ""}};
  d.meta.collations = {{"latin1_swedish_ci", "latin1", true},
                       {"utf8mb4_general_ci", "utf8mb4", true},
                       {"utf8mb4_bin", "utf8mb4", false}};
  // Original and draft start out equal, so there is nothing to convert yet.
  d.original->options.charset = d.draft.options.charset = "utf8mb4";
  d.original->options.collation = d.draft.options.collation = "utf8mb4_bin";
  EXPECT_FALSE(options_choices(d).convert_visible);
  // The charset stays the same, but choosing it sets the collation to its default again, here in
  // place of utf8mb4_bin.
  set_table_charset(d, "utf8mb4");
  EXPECT_EQ(d.draft.options.collation, "utf8mb4_general_ci") << "even when the old one fitted";
  EXPECT_TRUE(options_choices(d).convert_visible);
  // Only collations of the chosen charset are listed, so latin1_swedish_ci is left out.
  EXPECT_EQ(options_choices(d).collations, (std::vector<std::string>{"", "utf8mb4_general_ci", "utf8mb4_bin"}));
  set_table_collation(d, "UTF8MB4_BIN");
  EXPECT_FALSE(options_choices(d).convert_visible) << "a change of letter case only";
  set_table_collation(d, "");
  EXPECT_EQ(d.draft.options.collation, "");

  auto fresh = designer_with(std::nullopt);
  // A new table holds no rows to convert, so even a changed charset does not bring up the row.
  set_table_charset(fresh, "latin1");
  EXPECT_FALSE(options_choices(fresh).convert_visible) << "never for a new table";

  // An existing table, so the MySQL options are absent because of the server and not because the
  // table is new. The summary prints three version parts, which turns 16.2 into 16.2.0.
  auto pg = on(Driver::Postgres, "PostgreSQL 16.2", users());
  pg.meta.default_collation = "en_US.utf8";
  const auto o = options_choices(pg);
  EXPECT_FALSE(o.mysql_family);
  EXPECT_EQ(o.summary, "PostgreSQL 16.2.0 \xC2\xB7 database collation en_US.utf8");
}

TEST(DesignerOptions, ColumnCharsetRowsAndNote) {
  auto d = designer_with(users());
  d.meta.charsets = {{"utf8mb4", "utf8mb4_general_ci", 4, ""}};
  d.meta.collations = {{"utf8mb4_general_ci", "utf8mb4", true}};
  auto& col = d.draft.columns[1];
  EXPECT_EQ(charset_choices(d, col).note, "inherits table default");
  // The column sets no charset of its own, so the note now names the one it gets from the table.
  d.draft.options.charset = "utf8mb4";
  auto c = charset_choices(d, col);
  EXPECT_EQ(c.note, "inherits utf8mb4");
  EXPECT_EQ(c.charsets, (std::vector<std::string>{"", "utf8mb4"}));
  EXPECT_EQ(c.collations, (std::vector<std::string>{"", "utf8mb4_general_ci"}));
  col.collation = "utf8mb4_general_ci";
  // Differs from the table's rule: a table charset brings in its default collation, while a column
  // charset leaves the collation empty, even if the old one would fit.
  set_charset(d, col.id, "utf8mb4");
  EXPECT_EQ(col.collation, "") << "a charset chosen again still clears the collation";
  // With a charset of its own the column inherits nothing, so the note goes.
  EXPECT_EQ(charset_choices(d, col).note, "");
}

}  // namespace
}  // namespace tavix::designer
