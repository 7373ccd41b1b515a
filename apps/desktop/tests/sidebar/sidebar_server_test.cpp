// The sidebar of a connection to the sample shop on each test server:
// picker order, switching, filter, collapse per database, and opening tables
// by their listed schema and name.

#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <sstream>

#include "home_environment.hpp"
#include "query/query_tab_view.hpp"
#include "sidebar/sidebar.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/split.hpp"
#include "welcome/welcome.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using tavix_core::Driver;
using tavix_core::config::ConnectionConfig;
using workspace_test::settle;

// Drives the sidebar end to end against a live server, once for each value of the test parameter.
// A scratch database is created and filled over sessions separate from the workspace's, then a
// Workspace connects to it through the welcome view's signal and its picker, tree and table tabs
// are checked. The workspace finishes its work asynchronously, so a step that loads something
// waits on a condition and then settles before rows are read. The fixture's url and db carry the
// scratch database over to TearDown, which drops it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// qWaitFor runs the event loop while it polls, so queued results can reach the workspace, which a
// plain sleep would hold up. It gives false on timeout, and the caller has to check that.
bool wait_for(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

// A file that cannot be opened yields an empty string, not an error, so a wrong path shows only in
// later expectations.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Runs a script statement by statement on a session of its own.
void run_script(const std::string& url, const std::string& database, const std::string& script) {
  auto parsed = ConnectionConfig::from_url(url);
  // A failed ASSERT returns from this helper only, and the calling test carries on.
  ASSERT_TRUE(parsed.ok());
  auto [profile, password] = std::move(parsed).value();
  auto session = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  // The results are nested: the outer one must be ok before the inner one, the connection's own,
  // may be read.
  ASSERT_TRUE(session.ok() && session->ok());
  for (const auto& st : tavix_core::sql::split_for(script, profile.driver)) {
    auto done = tavix_core::block_on(session->value()->query_text(database, st.text));
    ASSERT_TRUE(done.ok());
    ASSERT_TRUE(done->ok()) << st.text << ": " << done->error().text();
  }
  (void)tavix_core::block_on(session->value()->disconnect());
}

class SidebarServer : public testing::TestWithParam<const char*> {
 protected:
  // The test sets db only after sending its CREATE DATABASE, so a run that ends before that has
  // nothing to drop.
  void TearDown() override {
    if (db.empty() || url.empty()) return;
    bool pg = std::string(GetParam()) == "pg";
    // Postgres refuses to drop a database that still has sessions, and FORCE ends them first.
    // MySQL has no such rule.
    run_script(url, admin_db(), "DROP DATABASE " + db + (pg ? " WITH (FORCE)" : ""));
  }
  // Postgres cannot drop the database a session is connected to, so creating and dropping go
  // through "postgres".
  std::string admin_db() const { return std::string(GetParam()) == "pg" ? "postgres" : ""; }
  tavix_test::TempHome home;
  std::string url;
  std::string db;
};

std::vector<std::string> labels(sidebar::Sidebar& s) {
  std::vector<std::string> out;
  for (const auto& r : s.model()->tree().rows()) out.push_back(s.model()->tree().label(r));
  return out;
}

// The label alone is not enough, since Postgres has an "orders" in archive too. A row that is
// absent, filtered out or folded away gives -1 in the same way.
int row_of(sidebar::Sidebar& s, const std::string& schema, const std::string& label) {
  const auto& tree = s.model()->tree();
  for (std::size_t i = 0; i < tree.rows().size(); ++i)
    if (tree.rows()[i].kind == sidebar::TreeRow::Kind::Object && tree.label(tree.rows()[i]) == label &&
        tree.schema_of(tree.rows()[i]) == schema)
      return static_cast<int>(i);
  return -1;
}

TEST_P(SidebarServer, SampleShop) {
  TAVIX_REQUIRE_SERVER(GetParam(), server);
  url = server;
  bool pg = std::string(GetParam()) == "pg";
  std::string name = tavix_test::make_name("shop");
  run_script(url, admin_db(), "CREATE DATABASE " + name);
  db = name;
  auto sample = tavix_test::source_dir() / "tests/fixtures/sample" / (pg ? "postgres.sql" : "mysql.sql");
  run_script(url, db, slurp(sample));
  // Were the name ever joined and split at the dot, this table would be taken for table b in
  // schema a.
  run_script(url, db,
             pg ? "CREATE TABLE public.\"a.b\" (id int); INSERT INTO public.\"a.b\" VALUES (7)"
                : "CREATE TABLE `a.b` (id int)");

  QWidget window;
  window.resize(1200, 800);
  auto* ws = new Workspace(&window, workspace_test::options(home));
  window.show();
  auto parsed = ConnectionConfig::from_url(url);
  auto [profile, password] = std::move(parsed).value();
  // Replaces the url's own database, so the tree shows the scratch one and the picker must name it
  // below.
  profile.database = db;
  Q_EMIT ws->welcome->connect_requested(welcome::WelcomeEvent{profile, password});
  // The emptiness check must come before conns[0] is read. The objects are awaited as well because
  // the tree has no rows to check without them.
  ASSERT_TRUE(wait_for([&] { return !ws->connecting && !ws->conns.empty() && ws->conns[0].objects; }))
      << ws->welcome->error.value_or("");
  settle();
  sidebar::Sidebar& side = *ws->object_tree();
  Conn& conn = ws->conns[0];

  // The picker lists the databases in the connection's order, system ones last.
  ASSERT_EQ(side.picker()->count(), static_cast<int>(conn.databases.size()));
  bool seen_system = false;
  for (int i = 0; i < side.picker()->count(); ++i) {
    const auto& d = conn.databases[static_cast<std::size_t>(i)];
    EXPECT_TRUE(side.picker()->itemText(i).startsWith(QString::fromStdString(d.name)));
    EXPECT_EQ(side.picker()->itemText(i).contains("system"), d.system);
    EXPECT_FALSE(seen_system && !d.system) << "system databases come last";
    seen_system = seen_system || d.system;
  }
  // Without a system database in the list, the order check above would pass without testing
  // anything.
  EXPECT_TRUE(seen_system);
  EXPECT_EQ(side.picker()->currentText().toStdString(), db);

  auto names = labels(side);
  for (const char* want : {"Tables", "Views", "Triggers", "customers", "orders", "order_items", "products",
                           "order_totals", "customer_order_count", "orders_touch", "a.b"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  if (pg) {
    EXPECT_GE(row_of(side, "archive", "orders"), 0);
  }

  // The filter keeps the matches only.
  ws->tree_filter->setText("ORDER_I");
  settle();
  // The upper-case filter still finds "order_items", while "orders" and "order_totals" lack the
  // "_i" and drop out. The headers above a match stay.
  EXPECT_EQ(labels(side), pg ? (std::vector<std::string>{"public", "Tables", "order_items"})
                             : (std::vector<std::string>{"Tables", "order_items"}));
  ws->tree_filter->clear();
  settle();

  // Collapsing belongs to the database: another one keeps its groups open.
  std::string tables_key = std::string(pg ? db + "/public/Tables" : db + "//Tables");
  // A key is database, schema and group joined by slashes. MySQL has no schema, hence the two
  // slashes in a row.
  int tables_row = -1;
  for (std::size_t i = 0; i < side.model()->tree().rows().size(); ++i)
    if (side.model()->tree().key_of(side.model()->tree().rows()[i]) == tables_key &&
        side.model()->tree().rows()[i].kind == sidebar::TreeRow::Kind::Group)
      tables_row = static_cast<int>(i);
  ASSERT_GE(tables_row, 0);
  // A left click on the group's row, as the user folds it.
  auto click_tables = [&] {
    const QModelIndex at = side.model()->index(tables_row);
    // The rectangle of a row scrolled out of view lies outside the viewport, and a click there
    // would miss it.
    side.view()->scrollTo(at);
    QTest::mouseClick(side.view()->viewport(), Qt::LeftButton, {}, side.view()->visualRect(at).center());
    settle();
  };
  click_tables();
  EXPECT_TRUE(conn.collapsed.count(tables_key));
  EXPECT_EQ(row_of(side, pg ? "public" : "", "customers"), -1);

  ws->set_database(pg ? "postgres" : "mysql");
  ASSERT_TRUE(wait_for([&] { return conn.objects && !conn.loading; }));
  settle();
  EXPECT_TRUE(side.picker()->currentText().startsWith(pg ? "postgres" : "mysql"));
  if (!pg) {
    EXPECT_GE(row_of(side, "", "user"), 0) << "the mysql schema's tables show, not collapsed";
  }
  ws->set_database(db);
  // The name is compared too, since objects that are present could still be those of the database
  // just left.
  ASSERT_TRUE(wait_for([&] { return conn.objects && !conn.loading && conn.objects->database == db; }));
  settle();
  EXPECT_EQ(row_of(side, pg ? "public" : "", "customers"), -1) << "still collapsed in its own database";
  // Unfolds the group again, since row_of finds no "a.b" while it is folded. The header sits above
  // the rows it hides, so tables_row still points at it.
  click_tables();

  // Opening goes by schema and name: the second schema's table and the
  // dotted name each open a table tab of their own, which pages them.
  auto opened_sql = [&](const std::string& schema, const std::string& label) {
    std::size_t before = conn.tabs.size();
    side.open_row(row_of(side, schema, label));
    settle();
    EXPECT_EQ(conn.tabs.size(), before + 1) << label;
    auto* t = conn.tabs.back().view.as<table::TableTabView>();
    // A fatal ASSERT needs a function returning void, so this returns an empty string, in which
    // the caller's find then fails.
    if (!t) return std::string();
    EXPECT_TRUE(wait_for([&] { return !t->model()->polling(); })) << label;
    EXPECT_FALSE(t->model()->browse()->error()) << label;
    return t->model()->spec().to_sql_for(conn.profile.driver, db, t->model()->table());
  };
  std::string dotted = opened_sql(pg ? "public" : "", "a.b");
  // The dot must stay inside one quoted identifier; "a"."b" would name another table.
  EXPECT_NE(dotted.find(pg ? "\"public\".\"a.b\"" : "`a.b`"), std::string::npos) << dotted;
  if (pg) {
    std::string archived = opened_sql("archive", "orders");
    EXPECT_NE(archived.find("\"archive\".\"orders\""), std::string::npos) << archived;
  }
  // Wait for the tabs' consoles and runs before the connection goes.
  EXPECT_TRUE(wait_for([&] {
    // A query tab counts as ready once it has a console, a table tab once it has stopped polling
    // and its row key is there. Other kinds of tab hold nothing up.
    for (const auto& t : conn.tabs)
      if (auto* q = t.view.as<query::QueryTabView>(); q && !q->console())
        return false;
      else if (auto* tt = t.view.as<table::TableTabView>(); tt && (tt->model()->polling() || !tt->model()->row_key()))
        return false;
    return true;
  }));
  // conn refers to entry 0, so nothing after this may use it.
  ws->disconnect(0);
  settle();
}

// The values are C strings, so the tests wrap GetParam() in std::string; a bare == would compare
// pointers.
INSTANTIATE_TEST_SUITE_P(Servers, SidebarServer, testing::Values("pg", "mysql"));

}  // namespace
}  // namespace tavix::app
