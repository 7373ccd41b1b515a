// Tab-restore files, the run lists, and the autosave and restore of query
// tabs with fake tabs in a temporary HOME.

#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "app/foreground.hpp"
#include "fake_tab.hpp"
#include "saved/links.hpp"
#include "saved/saved.hpp"
#include "saved/tabs_file.hpp"
#include "saved/tabs_registry.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"

namespace {

namespace tabs = tavix::saved::tabs;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using saved_test::FakeHost;
using saved_test::FakeTab;
using tabs::TabsFile;
using tabs::TabSnapshot;

// Reads in binary mode so that comparisons see the exact bytes. A file that can't be opened gives
// an empty string, so callers check for existence where that matters.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SavedTabsFile, ReaderAccepts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"another key order",
       R"({"tabs": [{"saved_id": "s", "database": "d", "cursor": 3, "sql": "x", "title": "t"}], "version": 1})"},
      {"version 7",
       R"({"version": 7, "tabs": [{"title": "t", "sql": "x", "cursor": 3, "database": "d", "saved_id": "s"}]})"},
      {"no version", R"({"tabs": [{"title": "t", "sql": "x", "cursor": 3, "database": "d", "saved_id": "s"}]})"},
      {"unknown keys",
       R"({"x": [1], "tabs": [{"title": "t", "sql": "x", "zoom": 2, "cursor": 3, "database": "d", "saved_id": "s"}]})"},
      {"compact", R"({"tabs":[{"title":"t","sql":"x","cursor":3,"database":"d","saved_id":"s"}]})"},
  };
  // Every accepted case describes the same single tab, so one expected snapshot serves all of
  // them. The size is asserted first because the next line indexes the list.
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    auto file = tabs::read_tabs_file(text);
    ASSERT_TRUE(file.ok()) << file.error().text();
    ASSERT_EQ(file->tabs.size(), 1U);
    EXPECT_EQ(file->tabs[0], (TabSnapshot{"t", "x", 3, "d", "s"}));
  }
  // Missing keys fall back to a default snapshot. null is accepted for saved_id, where it means no
  // link, while a null database is among the rejected cases of the next test.
  auto defaults = tabs::read_tabs_file(R"({"tabs": [{}, {"saved_id": null}]})");
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->tabs, (std::vector<TabSnapshot>{{}, {}}));
  EXPECT_EQ(tabs::read_tabs_file("{}")->tabs.size(), 0U);
}

TEST(SavedTabsFile, ReaderRejects) {
  // One bad field rejects the whole file, not just its tab. 4294967296 is 2^32, one more than a
  // 32-bit unsigned version can hold.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a duplicate key", R"({"tabs": [{"title": "a", "title": "b"}]})"},
      {"null database", R"({"tabs": [{"database": null}]})"},
      {"a cursor of -1", R"({"tabs": [{"cursor": -1}]})"},
      {"a cursor of 1.5", R"({"tabs": [{"cursor": 1.5}]})"},
      {"a version beyond u32", R"({"version": 4294967296})"},
      {"trailing text", R"({"tabs": []} x)"},
      {"not JSON", "tabs"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(tabs::read_tabs_file(text).ok());
  }
}

TEST(SavedTabsFile, GoldenLayouts) {
  EXPECT_EQ(tabs::tabs_file_text(TabsFile{1, {}}), "{\n  \"version\": 1,\n  \"tabs\": []\n}");
  // The sample covers what the writer must escape (quote, newline, tab) and what it must leave as
  // raw UTF-8 (ä, 日本). A missing saved_id is written as null, an empty database as an empty
  // string.
  TabsFile f{1, {{"Q \"1\"", "SELECT 'ä'\n\t;", 4, "", std::nullopt}, {"日本", "x", 0, "db", "id-1"}}};
  EXPECT_EQ(tabs::tabs_file_text(f),
            "{\n"
            "  \"version\": 1,\n"
            "  \"tabs\": [\n"
            "    {\n"
            "      \"title\": \"Q \\\"1\\\"\",\n"
            "      \"sql\": \"SELECT 'ä'\\n\\t;\",\n"
            "      \"cursor\": 4,\n"
            "      \"database\": \"\",\n"
            "      \"saved_id\": null\n"
            "    },\n"
            "    {\n"
            "      \"title\": \"日本\",\n"
            "      \"sql\": \"x\",\n"
            "      \"cursor\": 0,\n"
            "      \"database\": \"db\",\n"
            "      \"saved_id\": \"id-1\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(*tabs::read_tabs_file(tabs::tabs_file_text(f)), f);
  // The autosave joins per-tab objects: the same bytes.
  const std::string one = tabs::tab_fragment(f.tabs[0]);
  // file_of_fragments takes pointers, so both strings need to be locals that outlive the calls
  // below.
  const std::string two = tabs::tab_fragment(f.tabs[1]);
  EXPECT_EQ(tabs::file_of_fragments({&one, &two}), tabs::tabs_file_text(f));
  EXPECT_EQ(tabs::file_of_fragments({}), tabs::tabs_file_text(TabsFile{1, {}}));
}

TEST(SavedTabsFile, NamesAndCarets) {
  EXPECT_EQ(tabs::file_name("1f3a-BC"), "1f3a-BC.json");
  EXPECT_EQ(tabs::file_name("a b/c"), "a_b_c.json");
  // The replacement goes by character, not by byte: "é." is three bytes in UTF-8 but gives two
  // underscores.
  EXPECT_EQ(tabs::file_name("é."), "__.json");
  EXPECT_EQ(tabs::path("k").parent_path().filename(), "tabs");

  // The whole text is 11 bytes. Offset 8 is in front of é and is kept, 9 would split the character
  // and gives no caret, and 999 is clamped to the end, 11.
  const std::string sql = "SELECT 'é'";  // é is bytes 8 and 9
  EXPECT_EQ(tabs::restored_caret(sql, 0), 0U);
  EXPECT_EQ(tabs::restored_caret(sql, 8), 8U);
  EXPECT_EQ(tabs::restored_caret(sql, 9), std::nullopt);
  EXPECT_EQ(tabs::restored_caret(sql, 999), sql.size());
}

// Checks the merge made at each flush from this instance's tabs, the text it last wrote (base) and
// the text on disk now. A disk tab that base accounts for is ours, so it goes if we closed it; one
// that base doesn't know belongs to another instance and is put after ours. With mine {b}, base
// {a, b} and disk {a, b, c}, a goes and c stays, giving {b, c}.
TEST(SavedTabsFile, AFlushKeepsAnotherInstancesTabs) {
  const TabSnapshot a{"A", "SELECT 'a'", 0, "", std::nullopt};
  const TabSnapshot b{"B", "SELECT 'b'", 0, "", std::nullopt};
  const TabSnapshot c{"C", "SELECT 'c'", 0, "", std::nullopt};
  auto text = [](std::vector<TabSnapshot> list) { return tabs::tabs_file_text(TabsFile{1, std::move(list)}); };
  struct Case {
    const char* what;
    std::vector<TabSnapshot> mine;
    std::optional<std::string> base;
    std::optional<std::string> on_disk;
    std::vector<TabSnapshot> want;
  };
  // In the twin case base accounts for one copy of a, so the second copy on disk counts as another
  // instance's and stays. With no base, the a on disk still matches the a in mine and isn't
  // doubled. Unreadable disk text adds nothing to the result.
  const std::vector<Case> cases = {
      {"no file", {a}, text({b}), std::nullopt, {a}},
      {"the file as last written", {a}, text({b}), text({b}), {a}},
      {"another instance's tab stays, after mine", {a}, text({a}), text({c, a}), {a, c}},
      {"a tab closed here goes", {b}, text({a, b}), text({a, b, c}), {b, c}},
      {"nothing known: every tab there stays", {a}, std::nullopt, text({a, c}), {a, c}},
      {"a twin counts once per copy", {a}, text({a}), text({a, a}), {a, a}},
      {"an unreadable file", {a}, text({a}), "{oops", {a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> fragments;
    fragments.reserve(c.mine.size());
    for (const auto& t : c.mine) fragments.push_back(tabs::tab_fragment(t));
    // The pointers are taken after fragments is complete, because they refer to the strings inside
    // that vector.
    std::vector<const std::string*> mine;
    mine.reserve(fragments.size());
    for (const auto& f : fragments) mine.push_back(&f);
    EXPECT_EQ(tabs::merged_tabs_text(mine, c.base, c.on_disk), text(c.want));
  }
}

TEST(SavedTabsRegistry, RunLists) {
  tavix::saved::Links links;
  tabs::Registry registry(links);
  registry.register_tab(1, "k", nullptr);
  // Statements are compared after trimming blanks and trailing semicolons, so the first, second
  // and last are the same run. " ; " trims to nothing and is dropped. The repeated SELECT 1 keeps
  // its earlier place in front of SELECT 2.
  registry.record_runs(1, {"SELECT 1;", "  SELECT 1  ", " ; ", "SELECT 2;;", "SELECT 1"});
  EXPECT_EQ(*registry.runs_of(1), (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
  std::vector<std::string> many;
  many.reserve(501);
  // Adds SELECT 10 to SELECT 510 to the two runs already there, 503 in all. The cap of 500 drops
  // the three oldest, SELECT 1, SELECT 2 and SELECT 10, which leaves SELECT 11 in front.
  for (int i = 0; i < 501; ++i) many.push_back("SELECT " + std::to_string(i + 10));
  registry.record_runs(1, many);
  auto* runs = registry.runs_of(1);
  ASSERT_EQ(runs->size(), 500U);
  EXPECT_EQ(runs->back(), "SELECT 510");
  EXPECT_EQ(runs->front(), "SELECT 11");
  // Tab 2 was not registered: recording for it is ignored and creates no list.
  registry.record_runs(2, {"x"});
  EXPECT_EQ(registry.runs_of(2), nullptr);
}

// Member order matters. home comes first because store opens a file under it, and store and fg
// come before saved, which is handed both. Destruction runs the other way, so saved goes while
// they still exist. It is an optional so that a test can replace it with a fresh one, as after an
// app restart.
struct SavedAutosave : testing::Test {
  tavix_test::TempHome home;
  std::shared_ptr<tavix_core::saved::SavedStore> store =
      tavix_core::saved::SavedStore::open_at(home.path() / "saved_queries.json");
  tavix::ui::ManualForeground fg;
  std::optional<tavix::saved::Saved> saved{std::in_place, tavix::saved::SavedEnv{store, nullptr, &fg, {}}};
  FakeHost host;
  const std::string key = "conn-1";

  void SetUp() override {
    host.registry = &saved->tabs;
    host.key = key;
    fs::remove_all(tabs::path(key).parent_path());
  }
  // The reference is to the tab behind the pointer in host.tabs, so opening more tabs doesn't
  // invalidate it. It lasts as long as the host or a copy of its list holds the tab.
  FakeTab& open(std::string sql) {
    host.new_query(std::move(sql));
    return *host.tabs.back();
  }
  // Gives no value when there is no file. A file that doesn't parse also gives none, but fails the
  // test as well, so the two can be told apart.
  std::optional<TabsFile> on_disk() {
    if (!fs::exists(tabs::path(key))) return std::nullopt;
    auto f = tabs::read_tabs_file(slurp(tabs::path(key)));
    EXPECT_TRUE(f.ok());
    return f.ok() ? std::optional<TabsFile>(*f) : std::nullopt;
  }
};

TEST_F(SavedAutosave, WritesOnlyWhatChangedAndLeavesBlankTabsOut) {
  FakeTab& a = open("SELECT 1");
  a.caret = 3;
  a.db = "shop";
  FakeTab& blank = open(" \n ");
  (void)blank;
  saved->tabs.start_autosave();
  // Time is driven by hand: the tick makes the autosave due without a real wait.
  fg.tick(1s);
  auto f = on_disk();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->tabs, (std::vector<TabSnapshot>{{"Query 1", "SELECT 1", 3, "shop", std::nullopt}}));

  // Nothing changed: the file is not touched.
  fs::remove(tabs::path(key));
  fg.tick(1s);
  EXPECT_FALSE(fs::exists(tabs::path(key)));

  // A title change alone is seen; so is a new link.
  a.title_text = "Report";
  auto id = store->upsert(tavix_core::saved::SavedQuery::create("R", "SELECT 1", ""))->id;
  // The text and the caret are as before, so the write after this tick comes from the title and
  // the link alone. The link appears in the file as saved_id.
  saved->links.link(a.entity, id);
  fg.tick(1s);
  f = on_disk();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->tabs, (std::vector<TabSnapshot>{{"Report", "SELECT 1", 3, "shop", id}}));
  // An edit of the text.
  a.set_text("SELECT 2");
  fg.tick(1s);
  EXPECT_EQ(on_disk()->tabs[0].sql, "SELECT 2");
}

TEST_F(SavedAutosave, TwoInstancesSavingTabsAtOnceLoseNone) {
  constexpr int kEach = 40;
  // Child 0 opens SELECT 0 to SELECT 39 and child 1 SELECT 1000 to SELECT 1039. Each flushes after
  // every new tab, so the merges interleave with the other's writes. unregister_tab returns the
  // key whose file has to be written again.
  const int good = tavix_test::race_children(2, [&](int child) {
    for (int i = 0; i < kEach; ++i) {
      open("SELECT " + std::to_string(child * 1000 + i));
      saved->tabs.flush_all();
    }
    // Closing a tab here takes it out of the file, and only it.
    auto closed = saved->tabs.unregister_tab(host.tabs[0]->entity);
    if (closed) saved->tabs.flush_key(*closed);
    return closed.has_value();
  });
  ASSERT_EQ(good, 2);
  auto f = on_disk();
  ASSERT_TRUE(f);
  std::set<std::string> sqls;
  for (const auto& t : f->tabs) sqls.insert(t.sql);
  // 2 * 40 tabs less one closed per child makes 78. The set of texts shows that none was lost, the
  // length of the list that none was written twice.
  EXPECT_EQ(sqls.size(), 2U * kEach - 2);
  EXPECT_EQ(f->tabs.size(), 2U * kEach - 2);
  EXPECT_FALSE(sqls.count("SELECT 0"));
  EXPECT_FALSE(sqls.count("SELECT 1000"));
  EXPECT_TRUE(sqls.count("SELECT 1039"));
}

TEST_F(SavedAutosave, AFailedWriteIsTriedAgain) {
  open("SELECT 1");
  const fs::path folder = tabs::path(key).parent_path();
  // An ofstream creates no folders, so the parent must exist before a plain file can be put where
  // the tabs folder belongs. That file makes the write fail.
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "in the way";
  saved->tabs.flush_all();
  // A failed write must not be remembered as written. Otherwise the second flush would see nothing
  // new and skip the file, although the tab hasn't changed.
  EXPECT_FALSE(saved->tabs.written_text(key));
  fs::remove(folder);
  saved->tabs.flush_all();
  ASSERT_TRUE(on_disk());
  EXPECT_EQ(on_disk()->tabs.size(), 1U);
}

TEST_F(SavedAutosave, CloseAndReconnectRestoreInOrder) {
  FakeTab& a = open("SELECT 'a'");
  a.caret = 4;
  a.title_text = "First";
  FakeTab& b = open("SELECT 'b'");
  b.db = "other";
  saved->tabs.flush_all();

  // The connection goes: its tabs are gone, their entries stay.
  auto saved_tabs = host.tabs;
  host.tabs.clear();
  for (auto& t : saved_tabs) t->open = false;
  // No tab was unregistered, so this flush must still write both. Losing a connection differs here
  // from closing tabs by hand, which empties the file further down.
  saved->tabs.flush_all();
  EXPECT_EQ(on_disk()->tabs.size(), 2U);

  saved->tabs.restore(host, key);
  ASSERT_EQ(host.tabs.size(), 2U);
  EXPECT_EQ(host.tabs[0]->title_text, "First");
  EXPECT_EQ(host.tabs[0]->caret, 4U);
  // Putting the saved text back must not count as an edit by the user.
  EXPECT_FALSE(host.tabs[0]->modified);
  EXPECT_EQ(host.tabs[1]->sql, "SELECT 'b'");
  EXPECT_EQ(host.tabs[1]->title_text, "Query 2");
  // The saved database comes back through exactly one switch on the new tab.
  EXPECT_EQ(host.tabs[1]->switches, std::vector<std::string>{"other"});
  // Only the new tabs are registered: the file does not list them twice.
  EXPECT_EQ(saved->tabs.entries().size(), 2U);
  saved->tabs.flush_all();
  EXPECT_EQ(on_disk()->tabs.size(), 2U);

  // Closing the last tabs writes an empty list; the next restore opens one empty tab.
  for (auto& t : host.tabs)
    if (auto k = saved->tabs.unregister_tab(t->entity)) saved->tabs.flush_key(*k);
  EXPECT_TRUE(on_disk()->tabs.empty());
  host.tabs.clear();
  saved->tabs.restore(host, key);
  ASSERT_EQ(host.tabs.size(), 1U);
  EXPECT_EQ(host.tabs[0]->sql, "");
}

TEST_F(SavedAutosave, ARejectedFileIsKeptAsideBeforeItIsReplaced) {
  // The null database makes the reader refuse the whole file, though the SQL in it is still worth
  // keeping.
  const std::string bad = R"({"tabs": [{"title": "Mine", "sql": "SELECT 'keep me'", "database": null}]})";
  fs::create_directories(tabs::path(key).parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // restore reads them.
  std::ofstream(tabs::path(key)) << bad;
  saved->tabs.restore(host, key);
  ASSERT_EQ(host.tabs.size(), 1U);
  EXPECT_EQ(host.tabs[0]->sql, "");
  std::vector<fs::path> kept;
  // The end of the kept file's name isn't fixed, so it is found by its prefix; rfind with position
  // 0 is a starts-with test.
  for (const auto& e : fs::directory_iterator(tabs::path(key).parent_path()))
    if (e.path().filename().string().rfind("conn-1.json.bad-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(slurp(kept[0]), bad);
  host.tabs[0]->set_text("SELECT 3");
  // The flush writes a new file under the original name, and the copy set aside must keep its
  // bytes.
  saved->tabs.flush_all();
  EXPECT_EQ(on_disk()->tabs.size(), 1U);
  EXPECT_EQ(slurp(kept[0]), bad);
}

TEST_F(SavedAutosave, ASpecialFileRestoresOneEmptyTabAndIsReplaced) {
  for (auto kind : tavix_test::kSpecials) {
    SCOPED_TRACE(tavix_test::special_name(kind));
    fs::remove_all(tabs::path(key).parent_path());
    fs::create_directories(tabs::path(key).parent_path());
    tavix_test::make_special(tabs::path(key), kind);
    host.tabs.clear();
    // A new Saved for each kind, so that nothing known from the previous round affects this one.
    // The old registry is destroyed here, so the host must be pointed at the new one before it is
    // used.
    saved.emplace(tavix::saved::SavedEnv{store, nullptr, &fg, {}});
    host.registry = &saved->tabs;
    {
      // Opening or reading a special file can block for good, so the restore runs under a time
      // limit.
      tavix_test::Deadline bound(30);
      saved->tabs.restore(host, key);
    }
    ASSERT_EQ(host.tabs.size(), 1U);
    EXPECT_EQ(host.tabs[0]->sql, "");
    host.tabs[0]->set_text("SELECT 3");
    saved->tabs.flush_all();
    // on_disk reads the path back as a tabs file, which shows that the flush put a normal file in
    // place of the special one.
    ASSERT_TRUE(on_disk());
    EXPECT_EQ(on_disk()->tabs.size(), 1U);
  }
}

TEST_F(SavedAutosave, ARestoreWithoutConnectionStops) {
  fs::create_directories(tabs::path(key).parent_path());
  // The file is valid and holds a tab, so the lost connection is the one reason to open nothing.
  // Not even the single empty tab of the other restores appears.
  std::ofstream(tabs::path(key)) << tabs::tabs_file_text(TabsFile{1, {{"", "SELECT 1", 0, "", std::nullopt}}});
  host.connected = false;
  saved->tabs.restore(host, key);
  EXPECT_TRUE(host.tabs.empty());
}

}  // namespace
