// Export files of the saved-query store and their import.

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tavix/saved/saved_store.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "test_support.hpp"

namespace saved = tavix_core::saved;
namespace fs = std::filesystem;
using saved::SavedFile;
using saved::SavedQuery;
using saved::SavedStore;

namespace {

// Binary mode keeps the bytes as they are on disk, so a result can be compared exactly with what
// saved_file_text returns. A file that can't be opened reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

SavedQuery query(std::string id, std::string name, std::string folder, std::string sql = "SELECT 1") {
  SavedQuery q;
  q.id = std::move(id);
  q.name = std::move(name);
  q.sql = std::move(sql);
  q.folder = std::move(folder);
  // One fixed time for both fields keeps the text built by file_of the same on every run.
  q.created = q.updated = "2020-01-01T00:00:00+00:00";
  return q;
}

// Goes through the store's own writer, so the same text serves as the file a Store opens, as a
// bundle for import_bundle and as the expected export.
std::string file_of(std::vector<SavedQuery> queries, std::vector<std::string> folders = {}) {
  SavedFile f;
  f.version = 1;
  f.queries = std::move(queries);
  f.folders = std::move(folders);
  return saved::saved_file_text(f);
}

// A SavedStore over a file in its own temporary folder. tmp is declared before store, so it exists
// when the constructor calls path() and is destroyed only after the store handle.
struct Store {
  tavix_test::TempDir tmp;
  std::shared_ptr<SavedStore> store;
  explicit Store(std::vector<SavedQuery> queries = {}, std::vector<std::string> folders = {}) {
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before open_at runs.
    std::ofstream(path(), std::ios::binary) << file_of(std::move(queries), std::move(folders));
    store = SavedStore::open_at(path());
  }
  fs::path path() const { return tmp.path() / "saved_queries.json"; }
  std::vector<std::tuple<std::string, std::string, std::string>> placed() const {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    for (const auto& q : store->content().queries) out.emplace_back(q.id, q.name, q.folder);
    return out;
  }
};

TEST(SavedBundle, ExportWholeOrChosen) {
  Store s({query("a", "A", "Reports"), query("b", "B", ""), query("c", "C", "X")}, {"Empty", "Reports"});
  // With nullopt the export is the whole file, byte for byte, including the listed folders.
  EXPECT_EQ(s.store->export_bundle(std::nullopt), slurp(s.path()));

  // Stored order, each once, unknown ids ignored, no folders.
  auto chosen = saved::read_saved_file(s.store->export_bundle(std::vector<std::string>{"c", "a", "c", "zz"}));
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen->version, 1U);
  ASSERT_EQ(chosen->queries.size(), 2U);
  EXPECT_EQ(chosen->queries[0].id, "a");
  EXPECT_EQ(chosen->queries[1].id, "c");
  EXPECT_TRUE(chosen->folders.empty());

  // An empty list is a choice of nothing and not a request for everything: neither the three
  // queries nor the two listed folders show up.
  EXPECT_EQ(s.store->export_bundle(std::vector<std::string>{}), file_of({}));
}

TEST(SavedBundle, ImportMerges) {
  struct Case {
    const char* what;
    std::vector<SavedQuery> held;
    std::vector<SavedQuery> file;
    std::vector<std::string> file_folders;
    // Counts queries only. The last case brings in two new folders and still expects 0.
    std::uint64_t added;
    // (name, folder) of every query after the import, and whether ids stayed.
    std::vector<std::pair<std::string, std::string>> after;
    // Also a switch: when it is not empty, the store starts with the folder "Old" and its folder
    // list is checked. When it is empty, the list is not looked at.
    std::vector<std::string> folders_after;
  };
  // A query counts as held when name, SQL and folder all match; the id plays no part, so x and y
  // in the second case are one query. In the blanks case " R // S/ " becomes "R/S", so b equals
  // the held a and is dropped, while c has a free name and is added: 1.
  const std::vector<Case> cases = {
      {"a query already held adds nothing", {query("a", "A", "R")}, {query("a", "A", "R")}, {}, 0, {{"A", "R"}}, {}},
      {"a query twice in one file is added once",
       {},
       {query("x", "Top", "F"), query("y", "Top", "F")},
       {},
       1,
       {{"Top", "F"}},
       {}},
      {"a name taken with other SQL gets a number",
       {query("a", "Report", "")},
       {query("b", "Report", "", "SELECT 2")},
       {},
       1,
       {{"Report", ""}, {"Report 2", ""}},
       {}},
      {"another folder is another query",
       {query("a", "A", "R")},
       {query("a", "A", "S")},
       {},
       1,
       {{"A", "R"}, {"A", "S"}},
       {}},
      {"a folder with blanks is normalised before the check",
       {query("a", "A", "R/S")},
       {query("b", "A", " R // S/ "), query("c", "B", " R // S/ ")},
       {},
       1,
       {{"A", "R/S"}, {"B", "R/S"}},
       {}},
      {"listed folders: blank ignored, normalised, each once",
       {},
       {},
       {" / ", " Dash / x ", "Dash/x", "New"},
       0,
       {},
       {"Old", "Dash/x", "New"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Store s(c.held, c.folders_after.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Old"});
    const auto before = s.store->revision();
    auto added = s.store->import_bundle(file_of(c.file, c.file_folders));
    ASSERT_TRUE(added.ok()) << added.error().text();
    EXPECT_EQ(*added, c.added);
    // An import is one write however many queries it brings, so the revision rises by exactly 1
    // even where nothing was added.
    EXPECT_EQ(s.store->revision(), before + 1);
    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& [id, name, folder] : s.placed()) after.emplace_back(name, folder);
    // The ids are left out here, since an imported query may get a new one.
    EXPECT_EQ(after, c.after);
    if (!c.folders_after.empty()) {
      EXPECT_EQ(s.store->content().folders, c.folders_after);
    }
    // What the store holds in memory and what it wrote must be the same after each import.
    EXPECT_EQ(slurp(s.path()), saved::saved_file_text(s.store->content()));
  }
}

// The incoming "a" sits in folder S, so it is not a duplicate of the held one in R and has to be
// added under another id. The held query keeps its id, because only the newcomers are renumbered.
TEST(SavedBundle, ClashingAndEmptyIdsGetNewOnes) {
  Store s({query("a", "A", "R")});
  auto added = s.store->import_bundle(file_of({query("a", "A", "S"), query("", "E", "")}));
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(*added, 2U);
  auto q = s.store->content().queries;
  ASSERT_EQ(q.size(), 3U);
  EXPECT_EQ(q[0].id, "a");
  EXPECT_NE(q[1].id, "a");
  EXPECT_EQ(q[1].id.size(), 36U);
  EXPECT_EQ(q[2].id.size(), 36U);
  EXPECT_NE(q[1].id, q[2].id);
}

TEST(SavedBundle, ExportThenImportAddsNothing) {
  Store s({query("a", "A", "R"), query("b", "B", "")}, {"Empty"});
  const std::string text = s.store->export_bundle(std::nullopt);
  const auto before = s.store->revision();
  // Both queries are found by name, SQL and folder, so none is added, yet the file is written
  // again.
  auto added = s.store->import_bundle(text);
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(*added, 0U);
  EXPECT_EQ(s.store->revision(), before + 1);

  // Into another store: all of it once, then nothing.
  Store other;
  EXPECT_EQ(*other.store->import_bundle(text), 2U);
  EXPECT_EQ(*other.store->import_bundle(text), 0U);
  // The second import found "Empty" already listed and did not list it twice.
  EXPECT_EQ(other.store->content().folders, std::vector<std::string>{"Empty"});
  // An empty object imports nothing but still writes.
  const auto rev = other.store->revision();
  EXPECT_EQ(*other.store->import_bundle("{}"), 0U);
  EXPECT_EQ(other.store->revision(), rev + 1);
}

TEST(SavedBundle, ChosenExportImportsFoldersOnlyThroughItsQueries) {
  Store s({query("a", "A", "Reports/2024")}, {"Empty"});
  const std::string text = s.store->export_bundle(std::vector<std::string>{"a"});
  Store other;
  ASSERT_EQ(*other.store->import_bundle(text), 1U);
  // The chosen export carries no folder list, so nothing is listed here, not even "Empty".
  // folders() still shows "Reports" and "Reports/2024", because it derives them from the folder of
  // the imported query.
  EXPECT_TRUE(other.store->content().folders.empty());
  EXPECT_EQ(other.store->folders(), (std::vector<std::string>{"Reports", "Reports/2024"}));
}

TEST(SavedBundle, RejectedTextsLeaveFileAndRevision) {
  // The third text is well-formed apart from the repeated key: it is refused, and neither value is
  // picked.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", "hello"},
      {"a number at the top", "42"},
      {"a key twice", R"({"version": 1, "version": 1})"},
      {"a wrong type", R"({"queries": [{"name": 3}]})"},
      {"trailing text", "{} x"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    Store s({query("a", "A", "")});
    const std::string bytes = slurp(s.path());
    const auto before = s.store->revision();
    auto r = s.store->import_bundle(text);
    ASSERT_FALSE(r.ok());
    const std::string msg = r.error().text();
    // rfind with position 0 can match only at the start, so this tests the prefix of the message.
    EXPECT_EQ(msg.rfind("Not a saved-queries file: ", 0), 0U) << msg;
    EXPECT_NE(msg.find(" at line "), std::string::npos) << msg;
    EXPECT_NE(msg.find(" column "), std::string::npos) << msg;
    // The text is rejected before anything is written: same bytes, same revision.
    EXPECT_EQ(slurp(s.path()), bytes);
    EXPECT_EQ(s.store->revision(), before);
  }
}

TEST(SavedBundle, AFailedWriteAddsNothing) {
  Store s({query("a", "A", "")});
  const std::string text = file_of({query("b", "B", "")});
  // A folder where the temporary file would go makes the write fail (also as root).
  fs::create_directory(saved::temporary_sibling(s.path()));
  // The entry inside matters: a folder that is not empty can't be replaced by a rename or cleared
  // by a plain remove.
  fs::create_directory(saved::temporary_sibling(s.path()) / "x");
  const auto before = s.store->revision();
  auto r = s.store->import_bundle(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text().rfind("Couldn't save ", 0), 0U) << r.error().text();
  // The new query must not stay in memory when the file could not be written, or the store would
  // hold something the disk does not.
  EXPECT_EQ(s.store->content().queries.size(), 1U);
  EXPECT_EQ(s.store->revision(), before);
  fs::remove_all(saved::temporary_sibling(s.path()));
  // With the obstacle gone the same text imports normally, so the failed attempt left nothing
  // behind that would count "b" as held.
  EXPECT_EQ(*s.store->import_bundle(text), 1U);
}

}  // namespace
