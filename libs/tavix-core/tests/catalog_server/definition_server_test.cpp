// PostgreSQL table definitions recreate their tables: each definition run in
// a fresh database gives the catalog rows of the original. MariaDB routine
// definitions recreate routines (and triggers and events) that answer as the
// originals did.

#include <filesystem>
#include <fstream>
#include <span>
#include <tuple>

#include "session_test_support.hpp"
#include "tavix/catalog/load.hpp"
#include "test_support.hpp"

namespace catalog_server {
namespace {

using namespace session_test;
using namespace tavix_core::catalog;

// The types the tables use; the definitions of tables do not carry them.
const std::string kTypes = R"SQL(
CREATE TYPE "MixedMood" AS ENUM ('low', 'High');
CREATE DOMAIN "bıgınt" AS bigint CHECK (VALUE >= 0);
)SQL";

// Statement order matters, as parents come before partitions and `owners` before the keys that
// refer to it. "MixedMood" and "bıgınt" need their quotes in a definition: unquoted, the first
// would fold to lower case and not be found. payments_rest is at once the default partition of
// payments and a partitioned table of its own.
const std::string kTables = R"SQL(
CREATE TABLE owners (id int PRIMARY KEY);
CREATE TABLE moods (id int PRIMARY KEY, m "MixedMood" NOT NULL DEFAULT 'High', big "bıgınt", flag "char",
  code text CHECK (code <> ''), tags "MixedMood"[], owner int REFERENCES owners (id),
  CONSTRAINT moods_id_positive CHECK (id > 0));
ALTER TABLE moods ADD CONSTRAINT moods_later CHECK (big < 100) NOT VALID;
CREATE INDEX moods_lower ON moods (lower(code)) INCLUDE (flag, big) WHERE id > 10;
CREATE TABLE payments (id int NOT NULL, payment_date date NOT NULL, amount numeric(8,2) CHECK (amount >= 0),
  mood "MixedMood", owner int REFERENCES owners (id), PRIMARY KEY (id, payment_date))
  PARTITION BY RANGE (payment_date);
CREATE INDEX payments_mood ON payments (mood);
CREATE TABLE payments_2024a PARTITION OF payments FOR VALUES FROM ('2024-01-01') TO ('2024-07-01');
CREATE TABLE payments_2024b PARTITION OF payments (CONSTRAINT b_small CHECK (amount < 1000))
  FOR VALUES FROM ('2024-07-01') TO ('2025-01-01');
CREATE INDEX payments_2024b_amount ON payments_2024b (amount) WHERE amount > 10;
CREATE TABLE payments_rest PARTITION OF payments DEFAULT PARTITION BY LIST (id);
CREATE TABLE payments_rest_low PARTITION OF payments_rest FOR VALUES IN (1, 2);
)SQL";

// What each catalog row compares; {} is the table's regclass literal.
const char* const kCatalogRows[] = {
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
    "a.attidentity, a.attgenerated, co.collname FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid "
    "AND d.adnum = a.attnum LEFT JOIN pg_collation co ON co.oid = a.attcollation WHERE a.attrelid = {} AND a.attnum > "
    "0 AND NOT a.attisdropped ORDER BY a.attnum",
    "SELECT conname, contype, pg_get_constraintdef(oid), convalidated, conislocal, coninhcount FROM pg_constraint "
    "WHERE conrelid = {} ORDER BY conname",
    "SELECT pg_get_indexdef(indexrelid), indisvalid FROM pg_index WHERE indrelid = {} ORDER BY 1",
    "SELECT c.relkind, c.relispartition, pg_get_partkeydef(c.oid), pg_get_expr(c.relpartbound, c.oid), "
    "(SELECT h.inhparent::regclass::text FROM pg_inherits h WHERE h.inhrelid = c.oid) FROM pg_class c WHERE c.oid "
    "= {}",
    "SELECT c.relpersistence, c.reloptions, c.relispopulated, (SELECT string_agg(h.inhparent::regclass::text, ',' "
    "ORDER BY h.inhseqno) FROM pg_inherits h WHERE h.inhrelid = c.oid AND NOT c.relispartition) FROM pg_class c "
    "WHERE c.oid = {}",
    "SELECT a.attname, a.attislocal, a.attinhcount FROM pg_attribute a WHERE a.attrelid = {} AND a.attnum > 0 AND "
    "NOT a.attisdropped ORDER BY a.attnum",
    // The sequences of identity and serial columns, with their options.
    "SELECT a.attname, d.deptype, s.seqtypid::regtype, s.seqstart, s.seqincrement, s.seqmin, s.seqmax, s.seqcache, "
    "s.seqcycle FROM pg_depend d JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid JOIN "
    "pg_sequence s ON s.seqrelid = d.objid WHERE d.refobjid = {} AND d.classid = 'pg_class'::regclass AND "
    "d.deptype IN ('a', 'i') ORDER BY 1",
    "SELECT pg_get_viewdef(c.oid) FROM pg_class c WHERE c.oid = {} AND c.relkind IN ('v', 'm')",
    "SELECT a.attname, co.collnamespace::regnamespace FROM pg_attribute a JOIN pg_collation co ON co.oid = "
    "a.attcollation WHERE a.attrelid = {} AND a.attnum > 0 ORDER BY a.attnum",
    "SELECT pg_describe_object(d.classoid, d.objoid, d.objsubid), d.description FROM (SELECT {}::oid AS rel) r JOIN "
    "pg_description d ON d.objoid = r.rel OR d.objoid IN (SELECT oid FROM pg_constraint WHERE conrelid = r.rel) OR "
    "d.objoid IN (SELECT indexrelid FROM pg_index WHERE indrelid = r.rel) ORDER BY 1",
    "SELECT c.relrowsecurity, c.relforcerowsecurity, p.polname, p.polcmd, p.polpermissive, p.polroles::regrole[], "
    "pg_get_expr(p.polqual, p.polrelid), pg_get_expr(p.polwithcheck, p.polrelid) FROM pg_class c LEFT JOIN pg_policy "
    "p ON p.polrelid = c.oid WHERE c.oid = {} ORDER BY p.polname",
};

// Works with two databases on one server: db_ holds the originals and copy_ receives the
// definitions. The comparison reads the system catalogs of both and not the definition text, so a
// definition may be worded differently as long as the server stores the same thing.
class DefinitionTest : public EngineTest {
 protected:
  void TearDown() override {
    // copy_ is empty when a test stopped before make_copy, and then there is nothing to drop.
    if (admin_ && !copy_.empty()) {
      // FORCE ends connections still open on the copy, which would otherwise block the drop. IF
      // EXISTS covers a copy whose CREATE DATABASE failed after the name was set.
      auto dropped = sync(admin_->query_text("", "DROP DATABASE IF EXISTS " + copy_ + " WITH (FORCE)"));
      EXPECT_TRUE(dropped.ok()) << dropped.error().text();
    }
    // Runs last because the drop above still needs admin_.
    EngineTest::TearDown();
  }

  // Every catalog row of the table in `db`, each row's cells joined by "|".
  std::vector<std::string> catalog_rows(const std::string& db, const std::string& table) {
    std::vector<std::string> out;
    for (const char* query : kCatalogRows) {
      std::string sql = query;
      // Replaces one placeholder, which is all that each query has. The cast looks the table up by
      // name in the database the query runs in, as its OID differs between original and copy.
      sql.replace(sql.find("{}"), 2, "'" + table + "'::regclass");
      auto rows = sync(admin_->query_text(db, sql));
      EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().text());
      // A failed query adds no rows and the remaining ones still run, so one failure does not hide
      // the others.
      if (!rows.ok()) continue;
      for (const auto& row : rows->rows) {
        std::string line;
        // The marker keeps NULL apart from empty text: the cells "id" and NULL give "id|<null>|",
        // while "id" and "" give "id||".
        for (const auto& c : row) line += c.value_or("<null>") + "|";
        out.push_back(line);
      }
    }
    return out;
  }

  // The empty database the definitions run in, with `prelude` run first.
  void make_copy(const std::string& prelude) {
    // The name is stored before the database is created, so that TearDown also cleans up after a
    // failure further down. An ASSERT here leaves this method alone, which is why the tests check
    // HasFatalFailure() after calling it.
    copy_ = tavix_test::make_name("tx_copy");
    ASSERT_TRUE(sync(admin_->query_text("", "CREATE DATABASE " + copy_)).ok());
    auto done = sync(admin_->query_text(copy_, prelude));
    ASSERT_TRUE(done.ok()) << done.error().text();
  }

  struct Case {
    // Shown in the failure trace, to tell which feature of the object a mismatch concerns.
    const char* what;
    ObjectKind kind;
    // Used for the definition and, put into a regclass literal, for the catalog rows; that literal
    // folds unquoted capitals, so the names here are plain lower case.
    const char* name;
  };

  // Each definition, run in the copy in case order, gives the original's rows.
  void expect_recreated(const std::shared_ptr<Session>& session, std::span<const Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The definition is read from the original through the session under test, while the admin
      // connection runs it in the copy. The copy thus sees nothing but the text.
      auto text = sync(ddl(session, db_, c.kind, c.name));
      ASSERT_TRUE(text.ok()) << text.error().text();
      auto made = sync(admin_->query_text(copy_, *text));
      EXPECT_TRUE(made.ok()) << *text << "\n" << made.error().text();
      // Without the object the regclass lookups in the copy would fail as well and bury the real
      // error; the loop goes on with the next case.
      if (!made.ok()) continue;
      const auto original = catalog_rows(db_, c.name);
      // Two empty lists would compare equal, so this makes sure that there was something to
      // compare.
      EXPECT_FALSE(original.empty());
      EXPECT_EQ(catalog_rows(copy_, c.name), original) << *text;
    }
  }

  // Name of the second database; empty until make_copy sets it.
  std::string copy_;
};

TEST_P(DefinitionTest, EachDefinitionRecreatesItsTable) {
  ASSERT_TRUE(admin_);
  setup(kTypes);
  setup(kTables);
  // The ASSERTs of a helper end the helper and not the test, so the test has to stop by itself.
  if (HasFatalFailure()) return;
  // The copy gets the types but none of the tables, so a table can exist there through its
  // definition alone.
  make_copy(kTypes);
  if (HasFatalFailure()) return;
  auto session = connect(profile_);
  ASSERT_TRUE(session);

  constexpr ObjectKind T = ObjectKind::Table;
  // In creation order: a parent before its partitions.
  const Case cases[] = {
      {"a plain referenced table", T, "owners"},
      {"enum, domain, \"char\" and enum array columns, table, column and NOT VALID checks, a partial "
       "expression index with INCLUDE",
       T, "moods"},
      {"a range-partitioned table with a check, a foreign key and an index its partitions inherit", T, "payments"},
      {"a partition with nothing of its own", T, "payments_2024a"},
      {"a partition with its own check and partial index", T, "payments_2024b"},
      {"a default partition that is list-partitioned again", T, "payments_rest"},
      {"a partition of a partition", T, "payments_rest_low"},
  };
  expect_recreated(session, cases);
  sync(session->disconnect());
}

// One object per option the table designer's model has no field for, or
// that the server keeps outside the table's own rows.
const std::string kOptions = R"SQL(
CREATE EXTENSION IF NOT EXISTS btree_gist;
CREATE TABLE ident (id bigint GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5) PRIMARY KEY, n int);
CREATE TABLE rooms (room int, during tsrange, CONSTRAINT no_overlap EXCLUDE USING gist (room WITH =, during WITH &&));
CREATE TABLE ranges (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, r int4range, k int,
  EXCLUDE USING gist (r WITH &&) WHERE (k > 0));
CREATE TABLE uniq (a int, b int, CONSTRAINT uniq_ab UNIQUE (a, b) DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT uniq_b UNIQUE NULLS NOT DISTINCT (b));
CREATE TABLE deferred_ref (id int PRIMARY KEY, a int, b int,
  CONSTRAINT deferred_ref_b FOREIGN KEY (b) REFERENCES uniq (b) DEFERRABLE INITIALLY DEFERRED);
CREATE TABLE sorted (a int, b int, c text, code text);
CREATE INDEX sorted_ba ON sorted (b DESC NULLS LAST, a) INCLUDE (c);
CREATE INDEX sorted_code ON sorted (code text_pattern_ops);
CREATE INDEX sorted_c ON sorted (c COLLATE "C" DESC);
CREATE TABLE base (id int CHECK (id > 0), note text);
CREATE TABLE derived (extra int, note text) INHERITS (base);
CREATE UNLOGGED TABLE scratch (id int);
CREATE TABLE parts (id int PRIMARY KEY) PARTITION BY RANGE (id);
CREATE TABLE parts_1 PARTITION OF parts FOR VALUES FROM (0) TO (10);
CREATE TABLE parts_2 PARTITION OF parts FOR VALUES FROM (10) TO (20);
CREATE TABLE to_parts (id int PRIMARY KEY, p int REFERENCES parts (id));
CREATE TABLE serials (id serial PRIMARY KEY, n int);
CREATE VIEW checked_local AS SELECT id, note FROM base WHERE id > 0 WITH LOCAL CHECK OPTION;
CREATE VIEW checked_cascaded AS SELECT id, note FROM base WHERE id > 1 WITH CASCADED CHECK OPTION;
CREATE MATERIALIZED VIEW unfilled AS SELECT id FROM base WITH NO DATA;
CREATE UNIQUE INDEX unfilled_id ON unfilled (id);
CREATE TABLE pairs (a int, b int, UNIQUE (a, b));
CREATE TABLE loose (id int, a int, b int,
  CONSTRAINT loose_ab FOREIGN KEY (a, b) REFERENCES pairs (a, b) MATCH FULL);
ALTER TABLE loose ADD CONSTRAINT loose_id FOREIGN KEY (id) REFERENCES deferred_ref (id) NOT VALID;
CREATE SCHEMA coll;
CREATE COLLATION coll.ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
CREATE TABLE collated (x text COLLATE coll.ci, y text COLLATE "C");
CREATE TABLE secret (id int, owner text);
ALTER TABLE secret ENABLE ROW LEVEL SECURITY;
ALTER TABLE secret FORCE ROW LEVEL SECURITY;
CREATE POLICY mine ON secret USING (owner = current_user) WITH CHECK (id > 0);
CREATE POLICY readers ON secret AS RESTRICTIVE FOR SELECT TO PUBLIC USING (id < 100);
COMMENT ON CONSTRAINT loose_ab ON loose IS 'pair key';
COMMENT ON CONSTRAINT uniq_ab ON uniq IS 'both';
COMMENT ON INDEX sorted_ba IS 'by b';
COMMENT ON VIEW checked_local IS 'local';
COMMENT ON COLUMN checked_local.note IS 'the note';
COMMENT ON MATERIALIZED VIEW unfilled IS 'later';
COMMENT ON COLUMN unfilled.id IS 'its id';
)SQL";

TEST_P(DefinitionTest, OptionsOutsideTheDesignComeBack) {
  ASSERT_TRUE(admin_);
  // Everything is created in the original in one go, including the extension that gives the
  // integer column `room` an equality operator class for gist.
  setup(kOptions);
  if (HasFatalFailure()) return;
  // These are what the definitions refer to without creating: the operator classes for the
  // exclusion constraints and the collation of another schema. The collation is declared with the
  // same options as in kOptions.
  make_copy(
      "CREATE EXTENSION btree_gist; CREATE SCHEMA coll; CREATE COLLATION coll.ci (provider = icu, locale = "
      "'und-u-ks-level2', deterministic = false)");
  if (HasFatalFailure()) return;
  auto session = connect(profile_);
  ASSERT_TRUE(session);

  // In creation order: what an object refers to comes before it.
  const Case cases[] = {
      {"identity ALWAYS with START and INCREMENT", ObjectKind::Table, "ident"},
      {"an exclusion constraint", ObjectKind::Table, "rooms"},
      {"a partial exclusion constraint", ObjectKind::Table, "ranges"},
      {"deferrable and NULLS NOT DISTINCT unique constraints", ObjectKind::Table, "uniq"},
      {"a deferrable foreign key", ObjectKind::Table, "deferred_ref"},
      {"index NULLS LAST, INCLUDE, operator class and collation", ObjectKind::Table, "sorted"},
      {"an inherited parent", ObjectKind::Table, "base"},
      {"INHERITS with a merged column", ObjectKind::Table, "derived"},
      {"UNLOGGED", ObjectKind::Table, "scratch"},
      {"a partitioned table", ObjectKind::Table, "parts"},
      {"its first partition", ObjectKind::Table, "parts_1"},
      {"its second partition", ObjectKind::Table, "parts_2"},
      {"a foreign key to a partitioned table", ObjectKind::Table, "to_parts"},
      {"a serial column and its sequence", ObjectKind::Table, "serials"},
      {"a view WITH LOCAL CHECK OPTION", ObjectKind::View, "checked_local"},
      {"a view WITH CASCADED CHECK OPTION", ObjectKind::View, "checked_cascaded"},
      {"a materialized view WITH NO DATA and its unique index", ObjectKind::View, "unfilled"},
      {"a two-column unique key", ObjectKind::Table, "pairs"},
      {"foreign keys MATCH FULL and NOT VALID", ObjectKind::Table, "loose"},
      {"a collation of another schema and one of pg_catalog", ObjectKind::Table, "collated"},
      {"row-level security enabled and forced, with policies", ObjectKind::Table, "secret"},
  };
  expect_recreated(session, cases);
  // The catalog lists the foreign key the user made, not the server's
  // clones of it for each partition.
  auto catalog = sync(load(session, db_, false));
  ASSERT_TRUE(catalog.ok()) << catalog.error().text();
  std::vector<std::string> keys;
  // The table refers to `parts`, which has two partitions, so PostgreSQL keeps further constraint
  // rows beside the declared one. The name expected below is the one the server makes from table
  // and column for an unnamed key.
  for (const auto& fk : (*catalog)->foreign_keys)
    if (fk.table == "to_parts") keys.push_back(fk.name);
  EXPECT_EQ(keys, std::vector<std::string>{"to_parts_p_fkey"});
  sync(session->disconnect());
}

// An aggregate and a disabled trigger with a comment: their definitions
// recreate them. The catalog lists the aggregate, not a range type's
// constructors, and reads a column of a NOT NULL domain as NOT NULL.
TEST_P(DefinitionTest, AggregatesTriggersAndDomainsReadAsTheyAre) {
  ASSERT_TRUE(admin_);
  // The part both databases get: the trigger's definition names the table and the function but
  // creates neither.
  const std::string base = R"SQL(
CREATE TABLE t (x text);
CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.x := NEW.x || '!'; RETURN NEW; END $$;
)SQL";
  // The rest goes into the original alone. Creating the range type `span` also creates constructor
  // functions of that name, which the routine list further down must leave out.
  setup(base + R"SQL(
CREATE AGGREGATE cat(text) (SFUNC = textcat, STYPE = text, INITCOND = '');
CREATE TRIGGER t_touch BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION touch();
ALTER TABLE t DISABLE TRIGGER t_touch;
COMMENT ON TRIGGER t_touch ON t IS 'off for now';
COMMENT ON AGGREGATE cat(text) IS 'glue';
CREATE TYPE span AS RANGE (subtype = float8);
CREATE DOMAIN required AS int NOT NULL;
CREATE TABLE needs (r required, s span);
)SQL");
  if (HasFatalFailure()) return;
  make_copy(base);
  if (HasFatalFailure()) return;
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  // An aggregate is asked for as a function; there is no object kind of its own in this call.
  auto aggregate = sync(ddl(session, db_, ObjectKind::Function, "cat"));
  ASSERT_TRUE(aggregate.ok()) << aggregate.error().text();
  EXPECT_TRUE(aggregate->starts_with("CREATE OR REPLACE AGGREGATE public.cat(text) (SFUNC = textcat, STYPE = text"))
      << *aggregate;
  auto trigger = sync(ddl(session, db_, ObjectKind::Trigger, "t_touch"));
  ASSERT_TRUE(trigger.ok()) << trigger.error().text();
  // Each text is run as it stands, with nothing added. The disabled state and the comments checked
  // below can therefore reach the copy only as part of the definitions.
  for (const std::string* text : {&*aggregate, &*trigger}) {
    auto made = sync(admin_->query_text(copy_, *text));
    EXPECT_TRUE(made.ok()) << *text << "\n" << made.error().text();
  }
  // Gives one line per user trigger and one per user aggregate. Internal triggers are left out,
  // and OIDs from 16384 up are those PostgreSQL gives to objects made after the cluster was set
  // up, which leaves out the built-in aggregates.
  const char* shape =
      "SELECT format('%s %s %s', tgname, tgenabled, obj_description(oid, 'pg_trigger')) FROM pg_trigger WHERE NOT "
      "tgisinternal UNION ALL SELECT format('%s %s %s %s', aggfnoid::regprocedure, aggtransfn, agginitval, "
      "obj_description(aggfnoid, 'pg_proc')) FROM "
      "pg_aggregate WHERE aggfnoid >= 16384";
  for (const std::string& db : {db_, copy_}) {
    // The ORDER BY is appended after the last SELECT of the union and so sorts the whole of it,
    // which puts "cat" before "t_touch".
    auto r = sync(admin_->query_text(db, std::string(shape) + " ORDER BY 1"));
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(r->rows.size(), 2u) << db;
    // The two spaces enclose the initial value, which is the empty string given as INITCOND.
    EXPECT_EQ(r->s(0, 0), "cat(text) textcat  glue") << db;
    // D is the server's state for a disabled trigger; a definition without the DISABLE step would
    // show O here.
    EXPECT_EQ(r->s(1, 0), "t_touch D off for now") << db;
  }
  auto listed = sync(objects(session, db_));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  std::vector<std::string> routines;
  for (const auto& r : listed->routines) routines.push_back(r.name);
  EXPECT_EQ(routines, (std::vector<std::string>{"cat", "touch"}));
  auto catalog = sync(load(session, db_, false));
  ASSERT_TRUE(catalog.ok()) << catalog.error().text();
  const auto& columns = (*catalog)->columns("needs");
  ASSERT_EQ(columns.size(), 2u);
  // The column itself was declared without NOT NULL. The constraint sits on the domain `required`,
  // so reading the column's own flag alone would report it as nullable.
  EXPECT_FALSE(columns[0].nullable);
  EXPECT_TRUE(columns[1].nullable);
  sync(session->disconnect());
}

// Limited to PostgreSQL because the comparison queries read pg_catalog tables and the definitions
// use its syntax.
INSTANTIATE_TEST_SUITE_P(Engines, DefinitionTest, testing::Values(Driver::Postgres), engine_param_name);

// Routines whose bodies read differently under the server's default mode.
const char* const kModedRoutines = R"SQL(
CREATE TABLE notes (note varchar(20));
INSERT INTO notes VALUES ('kept');
SET SESSION sql_mode = 'PIPES_AS_CONCAT';
CREATE FUNCTION glued(a text, b text) RETURNS text DETERMINISTIC RETURN a || b;
SET SESSION sql_mode = 'ANSI_QUOTES';
CREATE FUNCTION first_note() RETURNS text READS SQL DATA RETURN (SELECT "note" FROM notes ORDER BY 1 LIMIT 1);
SET SESSION sql_mode = 'PIPES_AS_CONCAT,ANSI_QUOTES';
DELIMITER ;;
CREATE PROCEDURE keep_glued(IN x text)
BEGIN
  INSERT INTO "notes" VALUES (x || '!');
END;;
DELIMITER ;
)SQL";

// Works within one database, unlike the fixture above: a test reads the definitions, drops the
// objects and runs the definitions as a script in the same place. The script goes through the
// command-line client because DELIMITER is a command of the client, which the server does not
// understand.
class RoutineDefinitionTest : public EngineTest {
 protected:
  // Runs `script` with the server's own client, under its default mode.
  void run_text(const std::string& script) {
    const auto path = std::filesystem::temp_directory_path() / (tavix_test::make_name("tx_routines") + ".sql");
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before the client opens it.
    std::ofstream(path) << script;
    run_script(db_, path.string());
    std::filesystem::remove(path);
  }

  // What the routines answer: the two functions, then the rows after a call.
  std::string answers() {
    // Both functions depend on their stored mode. With PIPES_AS_CONCAT the first joins 'a' and 'b'
    // to "ab", where a logical OR would give a number; with ANSI_QUOTES the second reads the
    // column "note", where a plain string would give the word note.
    std::string out = rows("SELECT CONCAT(glued('a', 'b'), '|', first_note())").s(0, 0);
    setup("CALL keep_glued('z')");
    out += "|" + rows("SELECT GROUP_CONCAT(note ORDER BY note) FROM notes").s(0, 0);
    // Removes the row the call added, so that a second call of this method starts from the same
    // table and can be compared with the first.
    setup("DELETE FROM notes WHERE note <> 'kept'");
    return out;
  }

  // Reads the mode the server stored with the routine. The type is part of the lookup because a
  // function and a procedure may have the same name.
  std::string mode_of(const char* kind, const char* name) {
    return rows(std::string("SELECT SQL_MODE FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
                            "ROUTINE_TYPE = '") +
                kind + "' AND ROUTINE_NAME = '" + name + "'")
        .s(0, 0);
  }
};

TEST_P(RoutineDefinitionTest, DefinitionsRecreateRoutinesUnderTheirOwnMode) {
  ASSERT_TRUE(admin_);
  run_text(kModedRoutines);
  // Stops on nonfatal failures too, as the steps below would then ask for routines that may not
  // exist.
  if (HasFailure()) return;
  const std::string before = answers();
  // Pins the starting point: "ab" from glued, "kept" from first_note, then both rows after the
  // call, the new one being 'z' || '!'. Without this, routines broken from the start could still
  // pass the before and after comparison.
  ASSERT_EQ(before, "ab|kept|kept,z!");
  auto session = connect(profile_);
  ASSERT_TRUE(session);

  struct Routine {
    ObjectKind kind;
    // Serves as the word after DROP and as the ROUTINE_TYPE value to look up, so it has to match
    // both spellings.
    const char* type;
    const char* name;
  };
  const Routine routines[] = {{ObjectKind::Function, "FUNCTION", "glued"},
                              {ObjectKind::Function, "FUNCTION", "first_note"},
                              {ObjectKind::Procedure, "PROCEDURE", "keep_glued"}};
  // Collects the definitions, to be run together once all the routines are gone.
  std::string script;
  std::vector<std::string> modes;
  for (const Routine& r : routines) {
    SCOPED_TRACE(r.name);
    auto text = sync(ddl(session, db_, r.kind, r.name));
    ASSERT_TRUE(text.ok()) << text.error().text();
    // The definition first saves the session's mode and then sets the routine's own, since the
    // server stores the mode in force at the time of CREATE.
    EXPECT_TRUE(text->starts_with("SET @OLD_SQL_MODE = @@SQL_MODE;\nSET SQL_MODE = '")) << *text;
    // Has to come before the DROP, which removes the information_schema row along with the
    // routine.
    modes.push_back(mode_of(r.type, r.name));
    // Dropped after its text was fetched, so that what answers later can only come from the
    // script.
    setup(std::string("DROP ") + r.type + " " + r.name);
    // Nothing is put between the definitions. Each one must end its last statement and set the
    // delimiter back, or the next would not parse.
    script += *text;
  }
  sync(session->disconnect());
  // The client's own mode holds again after the definitions.
  script += "CREATE TABLE mode_after AS SELECT @@SESSION.sql_mode AS m;\n";
  run_text(script);
  if (HasFailure()) return;

  // The same calls give the same text again, which shows the behaviour survived; the loop below
  // compares the stored modes as well.
  EXPECT_EQ(answers(), before);
  for (std::size_t i = 0; i < std::size(routines); ++i)
    EXPECT_EQ(mode_of(routines[i].type, routines[i].name), modes[i]) << routines[i].name;
  // A new client session starts with the global mode. A definition that did not restore the saved
  // mode would leave its own in mode_after, and the two would differ.
  EXPECT_EQ(rows("SELECT m FROM mode_after").s(0, 0), rows("SELECT @@GLOBAL.sql_mode").s(0, 0));
}

// A trigger whose || concatenates and an event that names its table in
// double quotes: read under the default mode, the first would OR and the
// second would not parse.
const char* const kModedTriggerAndEvent = R"SQL(
CREATE TABLE marks (mark varchar(20));
SET SESSION sql_mode = 'PIPES_AS_CONCAT';
CREATE TRIGGER marked BEFORE INSERT ON marks FOR EACH ROW SET NEW.mark = NEW.mark || '#';
SET SESSION sql_mode = 'ANSI_QUOTES';
CREATE EVENT sweep ON SCHEDULE EVERY 1 DAY STARTS '2037-01-01' DISABLE DO DELETE FROM "marks" WHERE "mark" = 'old';
)SQL";

TEST_P(RoutineDefinitionTest, DefinitionsRecreateTriggersAndEventsUnderTheirOwnMode) {
  ASSERT_TRUE(admin_);
  run_text(kModedTriggerAndEvent);
  if (HasFailure()) return;
  // Inserts one row, returns what the trigger made of it and empties the table again, so each call
  // sees its own row alone: 'x' goes in and "x#" comes out.
  const auto inserted = [&] {
    setup("INSERT INTO marks VALUES ('x')");
    std::string mark = rows("SELECT GROUP_CONCAT(mark) FROM marks").s(0, 0);
    setup("DELETE FROM marks");
    return mark;
  };
  ASSERT_EQ(inserted(), "x#");
  // The event is disabled and has no effect to observe, so its stored mode and body are compared
  // instead.
  const char* const kEvent =
      "SELECT SQL_MODE, EVENT_DEFINITION FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() AND "
      "EVENT_NAME = 'sweep'";
  // No name is needed in the filter, because the script makes a single trigger in this database.
  const std::string trigger_mode =
      rows("SELECT SQL_MODE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()").s(0, 0);
  // The result is kept as a whole, since both the mode and the body are needed after the event has
  // been dropped.
  const auto event_before = rows(kEvent);
  ASSERT_EQ(event_before.rows.size(), 1u);
  auto session = connect(profile_);
  ASSERT_TRUE(session);

  std::string script;
  // The middle item is the word for the DROP statement, the last the object's name.
  for (const auto& [kind, type, name] :
       {std::tuple{ObjectKind::Trigger, "TRIGGER", "marked"}, std::tuple{ObjectKind::Event, "EVENT", "sweep"}}) {
    SCOPED_TRACE(name);
    auto text = sync(ddl(session, db_, kind, name));
    ASSERT_TRUE(text.ok()) << text.error().text();
    EXPECT_TRUE(text->starts_with("SET @OLD_SQL_MODE = @@SQL_MODE;\nSET SQL_MODE = '")) << *text;
    // As with the routines, the original goes once its text is in hand; the script would otherwise
    // run into an existing object.
    setup(std::string("DROP ") + type + " " + name);
    script += *text;
  }
  sync(session->disconnect());
  script += "CREATE TABLE mode_after AS SELECT @@SESSION.sql_mode AS m;\n";
  run_text(script);
  if (HasFailure()) return;

  EXPECT_EQ(inserted(), "x#");
  // The mark alone would not prove that the mode is intact, as another mode with the same meaning
  // for || would give it too.
  EXPECT_EQ(rows("SELECT SQL_MODE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()").s(0, 0),
            trigger_mode);
  const auto event_after = rows(kEvent);
  ASSERT_EQ(event_after.rows.size(), 1u);
  EXPECT_EQ(event_after.s(0, 0), event_before.s(0, 0));
  // The body names "marks" and "mark" in double quotes, and it has to come back in that spelling.
  EXPECT_EQ(event_after.s(0, 1), event_before.s(0, 1));
  EXPECT_EQ(rows("SELECT m FROM mode_after").s(0, 0), rows("SELECT @@GLOBAL.sql_mode").s(0, 0));
}

// A sequence's definition recreates its options, not a default sequence.
TEST_P(RoutineDefinitionTest, SequenceDefinitionKeepsItsOptions) {
  ASSERT_TRUE(admin_);
  // The options are given explicitly so that a definition reduced to the bare name would produce a
  // different sequence.
  setup("CREATE SEQUENCE seq_s START WITH 10 INCREMENT BY 5 MINVALUE 1 MAXVALUE 1000 CACHE 3 CYCLE");
  // Column 0 is the name and column 1 the CREATE statement, which serves as the reference for the
  // comparison at the end.
  const std::string before = rows("SHOW CREATE SEQUENCE seq_s").s(0, 1);
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  // The sequence is asked for as a table, so ddl has to find out by itself what it is; the check
  // on "CREATE SEQUENCE" confirms that.
  auto text = sync(ddl(session, db_, ObjectKind::Table, "seq_s"));
  // Placed before the assertions, so that a failed one does not return with the session still
  // open.
  sync(session->disconnect());
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_TRUE(text->starts_with("CREATE SEQUENCE")) << *text;
  setup("DROP SEQUENCE seq_s");
  // Runs the text exactly as returned, after the original was dropped; the server's own statement
  // for the new sequence must then equal the old one.
  setup(*text);
  EXPECT_EQ(rows("SHOW CREATE SEQUENCE seq_s").s(0, 1), before);
}

// The suite runs under the MySQL driver, but the server behind it has to be MariaDB: CREATE
// SEQUENCE does not exist in MySQL.
INSTANTIATE_TEST_SUITE_P(Engines, RoutineDefinitionTest, testing::Values(Driver::Mysql), engine_param_name);

}  // namespace
}  // namespace catalog_server
