// A seeded random walk of edits on one MariaDB or PostgreSQL table, checked
// after each step like a round-trip row; the CREATE path of a new table.
// TAVIX_DDL_WALK_SEED replays a walk, TAVIX_DDL_WALK_STEPS sets its length.

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "../column_type_support.hpp"
#include "round_trip_support.hpp"
#include "tavix/ddl/dialects.hpp"

namespace tavix_core::ddl::round_trip {
namespace {

using namespace session_test;
using test::type;

// Takes one table through a chain of random edits, and after each one requires that the reloaded
// table equals the draft and that nothing is left to alter. RandomEdits changes a copy of the
// current design, drops it if validation finds an error, and gives it to step(), which runs the
// ALTER, reloads and makes the reloaded design the base for the next edit. At the end the
// surviving columns must still hold their values. Seed and length come from the environment
// through env_number, so a failing walk can be repeated. A second suite creates a new table and
// reads it back.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  // Unset and empty both give the fallback. strtoull stops at the first character that is not a
  // digit, so "12x" is read as 12 and "x" as 0, which for the step count means no edits.
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The design as the engine reads it back: PostgreSQL lists the primary key,
// then the other indexes by name.
TableDesign as_read(TableDesign d, Driver engine) {
  d = normalized(d);
  if (engine == Driver::Postgres)
    std::stable_sort(d.indexes.begin(), d.indexes.end(), [](const IndexDef& a, const IndexDef& b) {
      // The key sorts before everything else, and names are compared only between ordinary
      // indexes. Two keys would compare as equal, which keeps the ordering valid for the sort.
      if ((a.kind == IndexKind::Primary) != (b.kind == IndexKind::Primary)) return a.kind == IndexKind::Primary;
      return a.kind != IndexKind::Primary && a.name < b.name;
    });
  return d;
}

class DdlWalk : public RoundTripTest {
 protected:
  // One step: alter, run, reload; the reload must equal the draft.
  void step(std::shared_ptr<Session>& session, Loaded& loaded, TableDesign& current, const TableDesign& draft) {
    const ServerInfo server = loaded.meta.server;
    const Dialect& dialect = dialect_for(engine());
    // The result is dereferenced without a test, so the draft must be one that alter_sql accepts;
    // the walk validates it before coming here.
    const auto statements = *dialect.alter_sql(current, draft, server);
    std::string all;
    for (const auto& s : statements) all += s + ";\n";
    // Puts the complete SQL of the step into the message of any check that fails below.
    SCOPED_TRACE(all);
    const Executed ran = sync(execute(loaded.console, statements));
    // The count of statements that succeeded is also the zero-based position of the one that
    // failed.
    ASSERT_TRUE(ran.ok()) << "statement " << ran.count << ": " << ran.error.value_or("");
    auto again = sync(load_on(session, loaded.console, db_, draft.name, server));
    ASSERT_TRUE(again.ok()) << again.error().text();
    const TableDesign& reloaded = *again->second;
    const TableDesign expected = as_read(draft, engine());
    // Compares the two designs through the CREATE text they generate, so a difference shows as
    // readable SQL. The check after it asks the ALTER generator the same question from the other
    // side.
    EXPECT_EQ(dialect.create_sql(normalized(reloaded), server), dialect.create_sql(expected, server));
    EXPECT_EQ(dialect.alter_sql(reloaded, expected, server), std::vector<std::string>{});
    // The next step starts from what the server reported and not from the draft, so its edits
    // refer to the columns as loaded.
    current = reloaded;
  }
};

// A suite of its own, so that the CREATE test can be instantiated for MySQL alone while
// RandomEdits runs on both engines.
class MariaWalk : public DdlWalk {};

TEST_P(DdlWalk, RandomEdits) {
  ASSERT_TRUE(admin_);
  // Without the variable each run takes a fresh seed, which is printed and traced so that the same
  // walk can be asked for again.
  const std::uint64_t seed = env_number("TAVIX_DDL_WALK_SEED", std::random_device{}());
  const std::uint64_t steps = env_number("TAVIX_DDL_WALK_STEPS", 12);
  std::cout << "random walk seed " << seed << " (TAVIX_DDL_WALK_SEED=" << seed << " replays it)\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  // Gives a number from 0 to n - 1. n must not be 0, since the remainder would then be undefined.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

  const bool pg = engine() == Driver::Postgres;
  // MariaDB reports a plain INT with display width 11, so a new column needs it to match after the
  // reload.
  const ColumnType int_type = pg ? type("INTEGER") : type("INT", 11);
  setup("CREATE TABLE t (id INT NOT NULL PRIMARY KEY, a INT, b VARCHAR(20), c INT)");
  // The rows include a quote and NULLs, and the fixed ids let values be matched row by row at the
  // end.
  setup("INSERT INTO t VALUES (1, 10, 'x', 100), (2, 20, 'y''s', 200), (3, NULL, NULL, 300)");
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto loaded = sync(load(session, db_, std::string("t")));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  TableDesign current = *loaded->design;
  // Taken before the first edit, as the reference for the comparison after the walk.
  const Data before = data("t");
  int added = 0;

  // An edit that does not apply, or that validation rejects, moves on to the next round without
  // running anything. The number of steps is therefore an upper limit on the edits made.
  for (std::uint64_t i = 0; i < steps; ++i) {
    TableDesign draft = current;
    const std::size_t n = draft.columns.size();
    // Column 0 is the key and stays.
    const std::size_t k = n > 1 ? 1 + pick(n - 1) : 0;
    std::string what;
    switch (pick(8)) {
      case 0: {
        // PostgreSQL adds at the end.
        const std::size_t at = pg ? n : 1 + pick(n);
        // On MariaDB the position runs from 1 to n: with four columns from 1, right after the key,
        // to 4, the end. The counter only grows, so a new column never takes the name of a dropped
        // one.
        draft.columns.insert(draft.columns.begin() + static_cast<std::ptrdiff_t>(at),
                             nullable("n" + std::to_string(++added), pick(2) ? int_type : type("VARCHAR", 8)));
        what = "add at " + std::to_string(at);
        break;
      }
      case 1:
        if (k == 0) continue;
        what = "drop " + draft.columns[k].name;
        draft.remove_column(draft.columns[k].id);
        break;
      case 2:
        if (k == 0) continue;
        what = "rename " + draft.columns[k].name;
        // Each rename adds a letter: b, br, brr. The column then no longer matches its name in the
        // first snapshot and drops out of the final comparison.
        draft.rename_column(draft.columns[k].id, draft.columns[k].name + "r");
        break;
      case 3: {
        // PostgreSQL keeps its column order.
        if (k == 0 || pg) continue;
        // The target is chosen for the list after the erase. With four columns it is 1 to 3, and 3
        // is then the end of the remaining three. If it equals k the order does not change.
        const std::size_t to = 1 + pick(n - 1);
        ColumnDef c = draft.columns[k];
        draft.columns.erase(draft.columns.begin() + static_cast<std::ptrdiff_t>(k));
        draft.columns.insert(draft.columns.begin() + static_cast<std::ptrdiff_t>(to), c);
        what = "move " + c.name + " to " + std::to_string(to);
        break;
      }
      case 4:
        if (k == 0 || draft.columns[k].ty.name != "VARCHAR") continue;
        // The length only grows, for example 20, 28, 36, so existing values always fit.
        draft.columns[k].ty.length = *draft.columns[k].ty.length + 8;
        what = "widen " + draft.columns[k].name;
        break;
      case 5: {
        if (k == 0) continue;
        // The name follows the column's present name. After b is renamed to br, an existing ix_b
        // does not block a new ix_br on the same column.
        const std::string name = "ix_" + draft.columns[k].name;
        bool exists = false;
        for (const auto& ix : draft.indexes) exists = exists || ix.name == name;
        if (exists) continue;
        draft.indexes.push_back(IndexDef::create(name, IndexKind::Index, {draft.columns[k].name}));
        what = "index " + draft.columns[k].name;
        break;
      }
      case 6:
        // With fewer than two indexes the last one could be the primary key, which has to stay.
        if (draft.indexes.size() < 2) continue;
        what = "drop index " + draft.indexes.back().name;
        draft.indexes.pop_back();
        break;
      default:
        if (k == 0) continue;
        // Sets a comment if there is none and clears it otherwise, so both directions occur. The
        // text holds a quote and a backslash to test the quoting.
        draft.columns[k].comment = draft.columns[k].comment.empty() ? "it's \\ " + std::to_string(i) : "";
        what = "comment " + draft.columns[k].name;
        break;
    }
    bool rejected = false;
    const auto issues = dialect_for(engine()).validate(draft, ValidationContext{loaded->meta, nullptr});
    // Only errors reject the draft; issues of lower severity let it run. A missing issue list
    // counts as no issues.
    for (const Issue& issue : issues.value_or(std::vector<Issue>{}))
      rejected = rejected || issue.severity == Severity::Error;
    if (rejected) continue;
    SCOPED_TRACE("step " + std::to_string(i) + ": " + what);
    step(session, *loaded, current, draft);
    // An ASSERT inside step() returns only from step(). Going on would apply further edits to a
    // design that may no longer match the server.
    if (HasFatalFailure()) return;
  }
  // Columns that lived through every step kept their values.
  const Data after = data("t");
  for (const auto& c : current.columns)
    for (const auto& [id, values] : before) {
      // Columns are matched by name, so dropped and renamed ones are left out, and added ones are
      // not in the first snapshot. For id 2, a column a that is still there must hold 20.
      const auto was = values.find(c.name);
      if (was != values.end() && after.at(id).count(c.name)) {
        EXPECT_EQ(after.at(id).at(c.name), was->second) << c.name;
      }
    }
}

TEST_P(MariaWalk, CreateThenNothingToAlter) {
  ASSERT_TRUE(admin_);
  // The foreign key below refers to p, so p must exist before the new table is created.
  setup("CREATE TABLE p (id INT NOT NULL PRIMARY KEY)");
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto loaded = sync(load(session, db_, std::nullopt));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  const ServerInfo server = loaded->meta.server;

  TableDesign d;
  d.schema = db_;
  // The backtick must be doubled inside the quoted name, giving `n``ew`; a single one would end
  // the identifier.
  d.name = "n`ew";
  ColumnDef id = ColumnDef::create("id", type("INT", 11));
  id.nullable = false;
  id.auto_increment = true;
  d.columns = {id, nullable("ref", type("INT", 11)), nullable("name", type("VARCHAR", 20))};
  d.columns[2].comment = "it's";
  d.indexes = {IndexDef::create("PRIMARY", IndexKind::Primary, {"id"}),
               IndexDef::create("ix", IndexKind::Index, {"name"})};
  d.foreign_keys = {ForeignKeyDef::create("fk_ref", {"ref"}, "p", {"id"})};
  d.options.engine = "InnoDB";
  const std::string create = MySqlDialect::create_sql(d, server);
  const Executed ran = sync(execute(loaded->console, {create}));
  ASSERT_TRUE(ran.ok()) << create << "\n" << *ran.error;

  auto again = sync(load_on(session, loaded->console, db_, d.name, server));
  ASSERT_TRUE(again.ok()) << again.error().text();
  TableDesign expected = d;
  // MariaDB adds the key's index and the schema's character set; an empty
  // table's next AUTO_INCREMENT is 1.
  expected.indexes.push_back(IndexDef::create("fk_ref", IndexKind::Index, {"ref"}));
  expected.options.charset = loaded->meta.default_charset;
  expected.options.collation = loaded->meta.default_collation;
  expected.options.auto_increment = 1;
  // The additions above come first, so that both sides are normalized in the same way before their
  // CREATE texts are compared.
  expected = normalized(expected);
  EXPECT_EQ(MySqlDialect::create_sql(normalized(*again->second), server), MySqlDialect::create_sql(expected, server));
  // Here the design goes in just as it was read, without normalizing, and still nothing may be
  // left to alter.
  EXPECT_EQ(MySqlDialect::alter_sql(*again->second, expected, server), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, DdlWalk, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);
INSTANTIATE_TEST_SUITE_P(Engines, MariaWalk, testing::Values(Driver::Mysql), engine_param_name);

}  // namespace
}  // namespace tavix_core::ddl::round_trip
