// The Save Query dialog's decisions, the folder menu, the prompt and the
// delete-folder texts, without a window.

#include <gtest/gtest.h>

#include "tavix/platform/texts.hpp"

#include "fake_tab.hpp"
#include "saved/links.hpp"
#include "saved/save_form.hpp"
#include "saved/small_dialogs.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"

namespace {

namespace core = tavix_core::saved;
using saved_test::FakeTab;
using tavix::saved::SaveForm;
using tavix::saved::SaveInputs;
using tavix::saved::SaveRequest;

// Keep the member order: the store opens its file inside tmp and links takes the store, so each
// member needs the ones above it. Destruction runs the other way, so the folder goes last.
struct Library {
  tavix_test::TempDir tmp;
  std::shared_ptr<core::SavedStore> store = core::SavedStore::open_at(tmp.path() / "saved_queries.json");
  tavix::saved::Links links{store};
  // Returns the record that upsert hands back, so a test compares against what the store holds and
  // not against the one it passed in.
  core::SavedQuery add(std::string name, std::string folder = "", std::string sql = "SELECT 1") {
    auto q = core::SavedQuery::create(name, std::move(sql), folder);
    return *store->upsert(q);
  }
};

// The profile is fixed at p1 and "Local", which the later checks on the connection id, its name
// and the "Only Local" label count on. A request without a tab has nothing to link or retitle.
SaveRequest request(std::string sql, std::string title, std::shared_ptr<FakeTab> tab = nullptr,
                    std::string database = "shop") {
  SaveRequest r;
  r.sql = std::move(sql);
  r.connection_id = "p1";
  r.connection_name = "Local";
  r.database = std::move(database);
  r.title = std::move(title);
  r.tab = std::move(tab);
  return r;
}

// The entity id is the key under which Links ties a tab to its saved query, so a test uses one
// number for the tab and for its lookups.
std::shared_ptr<FakeTab> tab_with_id(std::uint64_t id) {
  auto t = std::make_shared<FakeTab>();
  t->entity = id;
  return t;
}

TEST(SavedForm, Prefill) {
  Library lib;
  struct Case {
    const char* title;
    const char* name;
  };
  // A title made of "Query" and a number is a placeholder and leaves the name empty. "Query"
  // without a number and the lower-case "query 3" are taken as real names.
  for (const Case& c : {Case{"Query 3", ""}, Case{"Query", "Query"}, Case{"query 3", "query 3"}}) {
    SCOPED_TRACE(c.title);
    SaveForm form(request("SELECT 1", c.title, tab_with_id(1)), lib.links);
    EXPECT_EQ(form.initial().name, c.name);
    EXPECT_EQ(form.title(), "Save Query");
    EXPECT_EQ(form.save_label(), "Save");
    EXPECT_EQ(form.footer(), tavix_core::platform::saved_here_only());
  }

  auto q = lib.add("Revenue", "Reports");
  q.tags = {"a", "b"};
  q.description = "d";
  // Differs from the request's p1 and shop on purpose: both boxes below start ticked because the
  // record has a connection and a database, not because they match the tab's.
  q.connection_id = "p0";
  q.database = "old";
  q = *lib.store->upsert(q);
  auto linked = tab_with_id(2);
  // The form finds the record through this link from tab 2. The title "Revenue" plays no part in
  // it, so without the link this would be a new save.
  lib.links.link(2, q.id);
  SaveForm form(request("SELECT 2", "Revenue", linked), lib.links);
  EXPECT_EQ(form.title(), "Update Saved Query");
  // The stored tags a and b come back as the one text "a, b", the same comma form that commit
  // splits again.
  EXPECT_EQ(form.initial(), (SaveInputs{"Revenue", "Reports", "d", "a, b"}));
  EXPECT_TRUE(form.scope_connection);
  EXPECT_TRUE(form.remember_database);
  EXPECT_EQ(form.save_label(), "Update");
  EXPECT_EQ(form.footer(), "Updates “Revenue”");
  // The button label and the footer follow this flag as it changes, while the dialog title stays
  // with what the form was opened on.
  form.save_as_new = true;
  EXPECT_EQ(form.save_label(), "Save");
  EXPECT_EQ(form.footer(), tavix_core::platform::saved_here_only());
  EXPECT_EQ(form.title(), "Update Saved Query");

  // The linked query deleted meanwhile: a new save, named from the title.
  ASSERT_TRUE(lib.store->remove(q.id).ok());
  // Tab 2 had been linked to the removed id, so the form must check that the record still exists.
  // "Query 7" is a placeholder title, hence the empty name.
  SaveForm gone(request("SELECT 2", "Query 7", linked), lib.links);
  EXPECT_EQ(gone.title(), "Save Query");
  EXPECT_EQ(gone.initial().name, "");
}

TEST(SavedForm, CommitBuildsTheRecord) {
  struct Case {
    const char* what;
    std::string sql;
    // What the user typed, in the order name, folder, description, tags.
    SaveInputs in;
    bool scope;
    // Ticking this box is not enough to store a database: the request must also have one, as the
    // case with an empty database shows.
    bool remember;
    std::string database;
    std::string name;
    std::string folder;
    std::vector<std::string> tags;
    // Stays empty unless scope is set; then it is the request's p1.
    std::optional<std::string> conn;
    std::optional<std::string> db;
    std::string toast;
  };
  const std::string fifty(50, 'x');
  // An empty name is built from the SQL. Runs of blanks and line breaks become one space, and 50
  // letters are cut to 40 plus an ellipsis. Blank SQL falls back to "Untitled query". In the
  // folder case " Reports / 2024 /" loses the blanks around each part and the empty last part,
  // which gives "Reports/2024".
  const std::vector<Case> cases = {
      {"a name from the SQL's words",
       "select   *\n  from orders",
       {},
       false,
       false,
       "shop",
       "select * from orders",
       "",
       {},
       std::nullopt,
       std::nullopt,
       "Saved “select * from orders”"},
      {"a long SQL cut at 40 characters",
       fifty,
       {},
       false,
       false,
       "shop",
       std::string(40, 'x') + "…",
       "",
       {},
       std::nullopt,
       std::nullopt,
       "Saved “" + std::string(40, 'x') + "…”"},
      {"whitespace-only SQL",
       " \n\t",
       {},
       false,
       false,
       "shop",
       "Untitled query",
       "",
       {},
       std::nullopt,
       std::nullopt,
       "Saved “Untitled query”"},
      {"tags trimmed, blanks dropped, repeats kept",
       "SELECT 1",
       {"T", "", "", " a, ,b, ,a "},
       false,
       false,
       "shop",
       "T",
       "",
       {"a", "b", "a"},
       std::nullopt,
       std::nullopt,
       "Saved “T”"},
      {"only this connection stores the profile",
       "SELECT 1",
       {"T", "", "", ""},
       true,
       true,
       "shop",
       "T",
       "",
       {},
       "p1",
       "shop",
       "Saved “T”"},
      {"the database box with no database",
       "SELECT 1",
       {"T", "", "", ""},
       false,
       true,
       "",
       "T",
       "",
       {},
       std::nullopt,
       std::nullopt,
       "Saved “T”"},
      {"a folder with blanks and a trailing slash",
       "SELECT 1",
       {" T ", " Reports / 2024 /", "", ""},
       false,
       false,
       "shop",
       "T",
       "Reports/2024",
       {},
       std::nullopt,
       std::nullopt,
       "Saved “T” in Reports/2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh library for each case, so the list below holds exactly the one record that this
    // commit made.
    Library lib;
    auto tab = tab_with_id(10);
    SaveForm form(request(c.sql, "Query 1", tab, c.database), lib.links);
    form.scope_connection = c.scope;
    form.remember_database = c.remember;
    auto toast = form.commit(c.in);
    // Stops here when the commit is refused, since the next line reads the toast's value; the
    // form's own error is printed as the cause.
    ASSERT_TRUE(toast) << form.error.value_or("");
    EXPECT_EQ(*toast, c.toast);
    auto all = lib.store->list();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0].name, c.name);
    EXPECT_EQ(all[0].folder, c.folder);
    // The SQL is stored exactly as given, even where its blanks were collapsed to make the name.
    EXPECT_EQ(all[0].sql, c.sql);
    EXPECT_EQ(all[0].tags, c.tags);
    EXPECT_EQ(all[0].connection_id, c.conn);
    // The connection's name is stored together with its id or not at all.
    EXPECT_EQ(all[0].connection_name, c.conn ? std::optional<std::string>("Local") : std::nullopt);
    EXPECT_EQ(all[0].database, c.db);
    // After the store has the record, commit also links the tab to the new id, gives the tab the
    // final name and leaves it unmodified.
    EXPECT_EQ(lib.links.saved_id_for(10), all[0].id);
    EXPECT_EQ(tab->title_text, c.name);
    EXPECT_FALSE(tab->modified);
  }
}

// Three saves from one tab, in order. Each form is built after the previous commit, because it
// picks up the link which that commit left on tab 20.
TEST(SavedForm, UpdateKeepsSaveAsNewRelinksAndNamesStayUnique) {
  Library lib;
  lib.add("Report", "R");
  auto tab = tab_with_id(20);
  // A new query whose name is taken in its folder, in another case.
  SaveForm first(request("SELECT 2", "report", tab), lib.links);
  ASSERT_TRUE(first.commit({"report", "R", "", ""}));
  auto linked = lib.links.saved_id_for(20);
  ASSERT_TRUE(linked);
  // "report" equals the stored "Report" when case is ignored, so the new record gets the suffix "
  // 2" and keeps its own spelling.
  EXPECT_EQ(lib.store->get(*linked)->name, "report 2");

  // An update keeps its own name and id, takes the current profile.
  SaveForm update(request("SELECT 3", "report 2", tab), lib.links);
  ASSERT_TRUE(update.existing());
  update.scope_connection = true;
  // Committing initial() unchanged stands for pressing the button without editing. The name
  // "report 2" must not count as taken by the very record being updated, or it would be renamed.
  ASSERT_TRUE(update.commit(update.initial()));
  EXPECT_EQ(lib.links.saved_id_for(20), linked);
  auto updated = lib.store->get(*linked);
  EXPECT_EQ(updated->name, "report 2");
  EXPECT_EQ(updated->sql, "SELECT 3");
  // The first save left the connection empty; the ticked box now fills it from the request.
  EXPECT_EQ(updated->connection_id, "p1");

  // Save as new: the original stays, the tab follows the copy.
  SaveForm copy(request("SELECT 4", "report 2", tab), lib.links);
  copy.save_as_new = true;
  ASSERT_TRUE(copy.commit(copy.initial()));
  auto relinked = lib.links.saved_id_for(20);
  ASSERT_TRUE(relinked);
  // Save as new creates another id and moves the tab's link to it, so a later save from this tab
  // updates the copy.
  EXPECT_NE(*relinked, *linked);
  EXPECT_EQ(lib.store->get(*linked)->sql, "SELECT 3");
  EXPECT_EQ(lib.store->get(*relinked)->sql, "SELECT 4");
  // The original already holds "report 2" in folder R, so the suffix goes after the whole name;
  // the number in it is not counted up to 3.
  EXPECT_EQ(lib.store->get(*relinked)->name, "report 2 2");
  EXPECT_EQ(lib.store->list().size(), 3U);
}

TEST(SavedForm, ATabClosedMeanwhileIsNotRetitled) {
  Library lib;
  auto tab = tab_with_id(30);
  SaveForm form(request("SELECT 1", "Query 1", tab), lib.links);
  // Closed after the form was built, so commit has to look at the tab's state when it runs. The
  // query is still saved; the tab alone is left as it was.
  tab->open = false;
  auto toast = form.commit({"Kept", "", "", ""});
  ASSERT_TRUE(toast);
  EXPECT_EQ(tab->title_text, "");
  EXPECT_EQ(lib.store->list().size(), 1U);
}

TEST(SavedForm, Texts) {
  using tavix::saved::FolderItem;
  // The empty path stands for the top level. The hint has no path at all, which sets it apart from
  // a folder that can be picked.
  EXPECT_EQ(tavix::saved::folder_menu({}),
            (std::vector<FolderItem>{{"Top level", ""}, {"No folders yet: type a new path", std::nullopt}}));
  // Each level indents by three spaces and shows just the last part of the path; the value keeps
  // the full path, so "      Q1" still means Reports/2024/Q1.
  EXPECT_EQ(
      tavix::saved::folder_menu({"Reports", "Reports/2024", "Reports/2024/Q1"}),
      (std::vector<FolderItem>{
          {"Top level", ""}, {"Reports", "Reports"}, {"   2024", "Reports/2024"}, {"      Q1", "Reports/2024/Q1"}}));

  EXPECT_EQ(tavix::saved::param_note("SELECT * FROM t WHERE a BETWEEN :from AND :to"),
            "Asks for :from, :to each time it runs.");
  // Text in quotes and in both kinds of comment is skipped. The line comment ends at the line
  // break, so :y after it counts, while :x, :z and :w do not.
  EXPECT_EQ(tavix::saved::param_note("SELECT ':x' -- :z\n, :y /* :w */"), "Asks for :y each time it runs.");
  EXPECT_EQ(tavix::saved::param_note("SELECT 1"), std::nullopt);

  std::string sixty;
  // Windows line ends check that the carriage return is dropped as well as the line feed. Of the
  // 60 lines the preview keeps the first 40.
  for (int i = 1; i <= 60; ++i) sixty += "line " + std::to_string(i) + "\r\n";
  auto lines = tavix::saved::preview_lines(sixty);
  ASSERT_EQ(lines.size(), 40U);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 40");

  Library lib;
  // With an empty database the label says that none is selected and the box is dimmed.
  SaveForm form(request("SELECT 1", "Query 1", nullptr, ""), lib.links);
  EXPECT_EQ(form.database_label(), "Remember the database (none selected)");
  EXPECT_TRUE(form.database_dimmed());
  SaveForm on_db(request("SELECT 1", "Query 1"), lib.links);
  EXPECT_EQ(on_db.database_label(), "Open on database `shop`");
  EXPECT_EQ(on_db.scope_label(), "Only Local");
}

TEST(SavedTextPrompt, Commit) {
  std::vector<std::string> seen;
  // One answer for each call of the callback: a text refuses and is shown as the error, an empty
  // value accepts.
  std::vector<std::optional<std::string>> answers = {"First refusal.", "Folder name is empty.", std::nullopt};
  // The callback holds seen and answers by reference and takes the front answer without a check,
  // so no more than three commits may reach it.
  tavix::saved::TextPrompt prompt("Name", "Create", [&](const std::string& text, QWidget*) {
    seen.push_back(text);
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  // Blank input is refused by the prompt itself. The callback is not called, so no scripted answer
  // is used up.
  EXPECT_FALSE(prompt.commit("   ", nullptr));
  EXPECT_EQ(prompt.error, "Enter a name.");
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(prompt.commit("  Reports  ", nullptr));
  EXPECT_EQ(prompt.error, "First refusal.");
  EXPECT_FALSE(prompt.commit("x", nullptr));
  EXPECT_EQ(prompt.error, "Folder name is empty.");
  EXPECT_TRUE(prompt.commit("y", nullptr));
  // Four commits but three calls, and the first text arrives trimmed.
  EXPECT_EQ(seen, (std::vector<std::string>{"Reports", "x", "y"}));
}

TEST(SavedDeleteFolder, Texts) {
  tavix::saved::DeleteFolder one{"Reports/2024", nullptr, 1};
  EXPECT_EQ(one.message(), "“Reports/2024” holds 1 saved query. What should happen to them?");
  // The queries would move to the parent folder, here Reports. A folder without a slash has no
  // parent, so its label names the top level.
  EXPECT_EQ(one.keep_label(), "Move to Reports");
  tavix::saved::DeleteFolder two{"Reports", nullptr, 2};
  // The count picks "query" or "queries"; the rest of the sentence is the same for one and for
  // many.
  EXPECT_EQ(two.message(), "“Reports” holds 2 saved queries. What should happen to them?");
  EXPECT_EQ(two.keep_label(), "Move to the top level");
}

}  // namespace
