/*
 * Runs one ALTER round trip against a live server and holds the helpers that edit and compare
 * designs. run() fills a table from the row's setup, loads it, lets the row edit a copy and
 * executes the SQL the dialect derives from the difference. It then reloads the table on the same
 * console and checks it against the draft as adjusted by the row's expect step. normalized()
 * removes what can't match between an edited and a loaded design, and data() takes the rows before
 * and after, so that values can be followed through renames.
 */
#include "round_trip_support.hpp"

#include <gtest/gtest.h>

#include "tavix/ddl/dialects.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::ddl::round_trip {

using namespace session_test;

TableDesign normalized(TableDesign d) {
  d.original_name = d.name;
  // The server's own texts and sequence options that a load carries for
  // CREATE TABLE; the designer's edits neither set nor follow them.
  for (auto& c : d.columns) {
    c.id = 0;
    c.original_name = c.name;
    c.sequence_options.clear();
    c.owned_sequence.clear();
    if (!c.auto_increment) c.identity_always = false;
  }
  for (auto& i : d.indexes) {
    i.id = 0;
    i.original_name = i.name;
    i.definition.clear();
  }
  for (auto& f : d.foreign_keys) {
    f.id = 0;
    f.original_name = f.name;
  }
  // Converting is a request to the ALTER and not a state of the table, so a reload can't show it.
  d.options.convert = false;
  return d;
}

ColumnDef nullable(std::string name, ColumnType type) {
  ColumnDef c = ColumnDef::create(std::move(name), std::move(type));
  c.default_value = DefaultValue::null();
  return c;
}

namespace {

template <class Def>
Def& named(std::vector<Def>& list, std::string_view name, const char* what) {
  for (auto& def : list)
    if (def.name == name) return def;
  ADD_FAILURE() << "no " << what << " " << name;
  // ADD_FAILURE doesn't stop the test and a reference has to be returned, so the caller's edits
  // land in this spare object.
  static Def none;
  return none;
}

}  // namespace

ColumnDef& column(TableDesign& d, std::string_view name) { return named(d.columns, name, "column"); }
IndexDef& index(TableDesign& d, std::string_view name) { return named(d.indexes, name, "index"); }
ForeignKeyDef& fk(TableDesign& d, std::string_view name) { return named(d.foreign_keys, name, "foreign key"); }

Data RoundTripTest::data(const std::string& table) {
  const driver::TextRows r =
      rows("SELECT * FROM " + (is_mysql() ? sql::quote_ident_for(engine(), table) : sql::quote_key(engine(), table)));
  Data out;
  // Stays 0, the first column, when no column is named id.
  std::size_t id = 0;
  for (std::size_t c = 0; c < r.columns.size(); ++c)
    if (r.columns[c] == "id") id = c;
  for (const auto& row : r.rows)
    for (std::size_t c = 0; c < r.columns.size(); ++c) out[row[id].value_or("")][r.columns[c]] = row[c];
  return out;
}

std::string with_db(std::string statement, const std::string& db) {
  // The search goes on behind the inserted name, so inserted text is not replaced again. With db
  // x1, `{db}_o`.q becomes `x1_o`.q.
  for (std::size_t at = statement.find("{db}"); at != std::string::npos; at = statement.find("{db}", at + db.size()))
    statement.replace(at, 4, db);
  return statement;
}

void RoundTripTest::run(const Row& row, bool no_backslash_escapes) {
  SCOPED_TRACE(row.what);
  struct Teardown {
    RoundTripTest& test;
    const Row& row;
    // Created before the setup runs, so the destructor also covers an early return from a failed
    // ASSERT.
    ~Teardown() {
      for (const auto& s : row.teardown) test.setup(with_db(s, test.db_));
    }
  } teardown{*this, row};
  for (const auto& s : row.setup) setup(with_db(s, db_));
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  if (no_backslash_escapes) {
    // A session as over a server whose sql_mode has NO_BACKSLASH_ESCAPES;
    // its console gets the mode below.
    sql::ValueQuoting quoting;
    quoting.backslash_escapes = false;
    // Only the quoting differs; the pool and the rest are taken from the first session.
    session = Session::create(session->config(), session->version(), session->pool(), session->history(), quoting);
  }
  auto loaded = sync(load(session, db_, row.start));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  ASSERT_TRUE(loaded->design);
  if (no_backslash_escapes) {
    // The mode belongs to one connection, so it is set on the console that later runs the ALTER.
    const Executed mode =
        sync(execute(loaded->console, {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"}));
    ASSERT_TRUE(mode.ok()) << *mode.error;
  }
  const ServerInfo server = loaded->meta.server;
  const Dialect& dialect = dialect_for(engine());
  const auto alter = [&](const TableDesign& from, const TableDesign& to) {
    // A missing generator gives one bogus statement, because an empty list would pass as nothing
    // to alter.
    return dialect.alter_sql(from, to, server).value_or(std::vector<std::string>{"no ALTER generator"});
  };
  const TableDesign original = *loaded->design;
  const Data before = data(row.start);

  TableDesign draft = original;
  row.edit(draft);
  const std::vector<std::string> statements = alter(original, draft);
  if (row.expect_failure) {
    const Executed ran = sync(execute(loaded->console, statements));
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.count, *row.expect_failure) << ran.error.value_or("");
    return;
  }
  std::string all;
  for (const auto& s : statements) all += s + ";\n";
  SCOPED_TRACE(all);
  const Executed ran = sync(execute(loaded->console, statements));
  ASSERT_TRUE(ran.ok()) << "statement " << ran.count << ": " << ran.error.value_or("");
  EXPECT_EQ(ran.count, statements.size());

  auto again = sync(load_on(session, loaded->console, db_, row.table, server));
  ASSERT_TRUE(again.ok()) << again.error().text();
  ASSERT_TRUE(again->second);
  const TableDesign& reloaded = *again->second;
  TableDesign expected = draft;
  row.expect(expected);
  // Sets the original names to the new ones. Otherwise a column renamed from a to a2 would still
  // look like a pending rename in the last comparison.
  expected = normalized(expected);
  EXPECT_EQ(dialect.create_sql(normalized(reloaded), server), dialect.create_sql(expected, server));
  EXPECT_TRUE(normalized(reloaded) == expected);
  EXPECT_EQ(alter(reloaded, expected), std::vector<std::string>{});

  // Every kept column holds its values.
  const Data after = data(row.table);
  ASSERT_EQ(after.size(), before.size());
  for (const ColumnDef& c : draft.columns) {
    // Added columns have no earlier values to compare.
    if (!c.original_name) continue;
    for (const auto& [id, values] : before) {
      const auto it = after.find(id);
      ASSERT_NE(it, after.end()) << "row " << id;
      // SELECT * leaves invisible columns out.
      const auto now = it->second.find(c.name);
      // After a rename from a to a2, the new a2 of row 1 is compared with the old a, both 10.
      const auto was = values.find(*c.original_name);
      if (now == it->second.end() || was == values.end()) continue;
      EXPECT_EQ(now->second, was->second) << c.name << " of row " << id;
    }
  }
}

}  // namespace tavix_core::ddl::round_trip
