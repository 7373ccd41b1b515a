// Designer literals on MariaDB whatever sql_mode the running connection has:
// comments, ENUM and SET members and defaults with backslashes and quotes
// come back exactly and never end their literal.

#include <gtest/gtest.h>

#include "session_test_support.hpp"
#include "tavix/ddl/dialects.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/session/lease.hpp"

namespace tavix_core::ddl {
namespace {

using namespace session_test;

// Writes text full of backslashes and quotes into every kind of literal a table design has,
// applies it, and reads the table back to compare it exactly. The server reads a backslash in a
// literal according to the sql_mode of the connection that runs the statement, so the SQL must be
// built for that connection and not for what the session remembers. One test gives the session a
// remembered quoting that differs from its connections; the other switches the mode on a leased
// connection between applies. The text tries to drop the column secret, so a literal that ended
// early would show as an error or a changed table.
constexpr std::string_view kBreakout = "\\', DROP COLUMN secret -- ";

// The flag is appended to the current modes, so the connection keeps its other settings and only
// the meaning of the backslash changes.
constexpr std::string_view kNoBackslash = "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')";
// Only the flag's name is cut out, so its comma stays behind: 'A,NO_BACKSLASH_ESCAPES' becomes
// 'A,'. The test requires the server to accept that value.
constexpr std::string_view kBackslash = "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')";

// Every literal of the design carries the hostile text.
void hostile(TableDesign& d, std::string_view tag) {
  // The tag makes the text differ from one apply to the next. With the same text again the draft
  // would equal the loaded table and there would be nothing to alter.
  const std::string text = std::string(kBreakout) + std::string(tag);
  d.options.comment = text;
  for (auto& c : d.columns) {
    if (c.name == "note") {
      c.comment = text;
      // The default ends in a backslash, directly before the closing quote. Left single under
      // backslash escapes it would escape that quote and run the literal on into the next clause.
      c.default_value = DefaultValue::literal(text + "\\");
    }
    // The four members are a plain one, one with a backslash and quote in the middle, the long
    // text, and a single backslash.
    if (c.name == "kind") c.ty.values = {"a", "b\\'c", text, "\\"};
    // A SET member holds no comma.
    if (c.name == "flags") c.ty.values = {"x", "\\' DROP COLUMN secret -- " + std::string(tag)};
  }
  for (auto& ix : d.indexes)
    if (ix.name == "by_note") ix.comment = text + "\n\\";
}

class DdlModeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // An ASSERT in the base SetUp only returns from that function, and so does a skip. Without
    // this test the CREATE below would run with no server prepared.
    if (HasFatalFailure() || IsSkipped()) return;
    // The names note, kind, flags and by_note are the ones hostile() looks for; renaming one here
    // would silently leave its literal untested.
    setup(
        "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, secret INT, note VARCHAR(200), "
        "kind ENUM('a') CHARACTER SET utf8mb4, flags SET('x') CHARACTER SET utf8mb4, KEY by_note (note))");
  }

  // The table as the server has it now, with the column `secret` still there.
  TableDesign reloaded(const std::shared_ptr<Session>& session) {
    auto again = sync(load(session, db_, std::string("t")));
    EXPECT_TRUE(again.ok()) << again.error().text();
    // After a failed load an empty design is returned in place of dereferencing nothing, and the
    // caller's column count check then fails as well.
    if (!again.ok() || !again->design) return {};
    return *again->design;
  }

  void expect_applied(const TableDesign& draft, const TableDesign& now) {
    EXPECT_EQ(now.options.comment, draft.options.comment);
    // A lost column shows here before the element-wise loop, which needs both vectors to be
    // equally long.
    ASSERT_EQ(now.columns.size(), draft.columns.size());
    for (std::size_t i = 0; i < now.columns.size(); ++i) {
      SCOPED_TRACE(now.columns[i].name);
      EXPECT_EQ(now.columns[i].name, draft.columns[i].name);
      EXPECT_EQ(now.columns[i].comment, draft.columns[i].comment);
      EXPECT_EQ(now.columns[i].ty.values, draft.columns[i].ty.values);
      EXPECT_EQ(now.columns[i].default_value, draft.columns[i].default_value);
    }
    ASSERT_EQ(now.indexes.size(), draft.indexes.size());
    for (std::size_t i = 0; i < now.indexes.size(); ++i) EXPECT_EQ(now.indexes[i].comment, draft.indexes[i].comment);
  }
};

// The designer's apply: a session that read NO_BACKSLASH_ESCAPES at connect
// (or none) while its pooled connections run under the server's mode.
TEST_P(DdlModeTest, ApplyReadsTheModeOfItsConnection) {
  struct Case {
    const char* what;
    bool connected_without_escapes;
  };
  // Both rows work on the same table, so the second starts from the values the first left behind.
  for (const Case row : {Case{"connected under NO_BACKSLASH_ESCAPES and run without", true},
                         Case{"connected and run with backslash escapes", false}}) {
    SCOPED_TRACE(row.what);
    auto session = connect(profile_);
    ASSERT_TRUE(session);
    if (row.connected_without_escapes) {
      sql::ValueQuoting quoting;
      quoting.backslash_escapes = false;
      // The new session shares the configuration, version, pool and history and differs only in
      // its quoting. The pooled connections keep their real mode, so what the session believes and
      // what the server does now disagree.
      session = Session::create(session->config(), session->version(), session->pool(), session->history(), quoting);
    }
    auto loaded = sync(load(session, db_, std::string("t")));
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    ASSERT_TRUE(loaded->design);
    // The loaded meta repeats the session's belief, so in the first case statements built from it
    // would use the wrong quoting.
    EXPECT_EQ(loaded->meta.server.quoting.backslash_escapes, !row.connected_without_escapes);
    const TableDesign original = *loaded->design;
    TableDesign draft = original;
    hostile(draft, row.connected_without_escapes ? "one" : "two");
    const Dialect& dialect = dialect_for(Driver::Mysql);
    // The SQL is handed over as a function of ServerInfo, so that it can be generated for the mode
    // found on the connection that will run it. A failed alter_sql becomes an empty list; nothing
    // would run then, and the comparison after the reload would fail.
    const auto build = [&](const ServerInfo& s) {
      return dialect.alter_sql(original, draft, s).value_or(std::vector<std::string>{});
    };
    const Executed ran = sync(execute_built(loaded->console, loaded->meta.server, build));
    ASSERT_TRUE(ran.ok()) << *ran.error;
    expect_applied(draft, reloaded(session));
  }
}

// The mode switched on the very connection between two applies, both ways.
TEST_P(DdlModeTest, ModeSwitchedOnTheConnection) {
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  // The session mode belongs to one connection, so a single lease is held throughout: the mode is
  // set and the statements run on the same connection.
  auto lease = sync(session->lease(db_));
  ASSERT_TRUE(lease.ok()) << lease.error().text();
  // Selects the database on the leased connection; the DROP TABLE further down names no schema and
  // needs it.
  ASSERT_TRUE(sync((*lease)->exec("USE " + sql::quote_ident_for(Driver::Mysql, db_))).ok());
  const Dialect& dialect = dialect_for(Driver::Mysql);
  int round = 0;
  // Three rounds cover both changes, from no escapes to escapes and back again.
  for (const std::string_view mode : {kNoBackslash, kBackslash, kNoBackslash}) {
    SCOPED_TRACE(mode);
    const std::string tag = "round " + std::to_string(++round);
    ASSERT_TRUE(sync((*lease)->exec(std::string(mode))).ok());
    auto loaded = sync(load(session, db_, std::string("t")));
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    // The design as read at connect: the default mode's quoting.
    const ServerInfo stale = loaded->meta.server;
    const TableDesign original = *loaded->design;
    TableDesign draft = original;
    hostile(draft, tag);
    for (const bool create : {false, true}) {
      SCOPED_TRACE(create ? "CREATE" : "ALTER");
      TableDesign made = draft;
      // The copy gets its own name and no original_name, so it stands for a new table beside t.
      made.name = "t_made";
      made.original_name.reset();
      const auto build = [&](const ServerInfo& s) {
        return create ? std::vector<std::string>{dialect.create_sql(made, s)}
                      : dialect.alter_sql(original, draft, s).value_or(std::vector<std::string>{});
      };
      // Receives the outdated server info together with the leased connection. The round passes
      // only if build is called with the quoting this connection uses at that moment.
      const Executed ran = sync(execute_built_on(**lease, stale, build));
      ASSERT_TRUE(ran.ok()) << *ran.error;
      auto back = sync(load(session, db_, std::string(create ? "t_made" : "t")));
      ASSERT_TRUE(back.ok()) << back.error().text();
      // The table's name is not among the values compared, so the same draft serves for t and for
      // t_made.
      expect_applied(draft, *back->design);
      if (create) {
        // The next round creates t_made again and would fail on a leftover.
        ASSERT_TRUE(sync((*lease)->exec("DROP TABLE t_made")).ok());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DdlModeTest, testing::Values(Driver::Mysql), engine_param_name);

}  // namespace
}  // namespace tavix_core::ddl
