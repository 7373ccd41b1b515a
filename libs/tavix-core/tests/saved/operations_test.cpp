// The folder tree, unique names and the operations on single queries.

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"

namespace saved = tavix_core::saved;
namespace fs = std::filesystem;
using saved::SavedFile;
using saved::SavedQuery;
using saved::SavedStore;
using Names = std::vector<std::string>;

namespace {

// Lies in the past, so a record whose updated still equals it was not touched, and one that
// differs was stamped by the store.
constexpr const char* kOld = "2020-01-01T00:00:00+00:00";

// Reads the exact bytes, with no line-end conversion, for comparison with the writer's output.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

SavedQuery query(std::string id, std::string name, std::string folder = "",
                 std::optional<std::string> connection = std::nullopt) {
  SavedQuery q;
  q.id = std::move(id);
  q.name = std::move(name);
  q.sql = "SELECT 1";
  q.folder = std::move(folder);
  q.connection_id = std::move(connection);
  q.created = kOld;
  q.updated = kOld;
  return q;
}

// A store over a temporary file holding exactly these queries and folders.
struct Fixture {
  tavix_test::TempDir tmp;
  std::shared_ptr<SavedStore> store;

  explicit Fixture(std::vector<SavedQuery> queries = {}, std::vector<std::string> folders = {}) {
    SavedFile f;
    f.version = 1;
    f.queries = std::move(queries);
    f.folders = std::move(folders);
    // The file must be complete before open_at runs; the temporary stream closes at the end of
    // this statement. Opening leaves the revision at 1, the starting point for the counts in the
    // tests below.
    std::ofstream(path(), std::ios::binary) << saved::saved_file_text(f);
    store = SavedStore::open_at(path());
  }
  fs::path path() const { return tmp.path() / "saved_queries.json"; }
  // The file holds exactly what the store holds.
  void expect_written() const { EXPECT_EQ(slurp(path()), saved::saved_file_text(store->content())); }
  // Name and folder in stored order, so a test also sees whether an operation moved a record
  // within the file.
  std::vector<std::pair<std::string, std::string>> placed() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& q : store->content().queries) out.emplace_back(q.name, q.folder);
    return out;
  }
};

Names names_of(const Fixture& f) {
  Names out;
  for (const auto& q : f.store->content().queries) out.push_back(q.name);
  return out;
}

TEST(UniqueName, Table) {
  // Ids matter only for the except column: "3" is the query "Orders".
  const std::vector<SavedQuery> qs = {query("1", "daily", "Reports"),  query("2", "Daily 2", "Reports"),
                                      query("3", "Orders", "Reports"), query("4", "Report 2", ""),
                                      query("5", "ÉTÉ", ""),           query("6", " Padded ", "")};
  struct Case {
    const char* name;
    const char* wanted;
    const char* folder;
    std::optional<std::string> except;
    const char* expected;
  };
  // The first free number from 2 upwards is added. "Daily" meets "daily", then "Daily 2", and ends
  // as "Daily 3". A number already in the name is not counted on: "Report 2" becomes "Report 2 2".
  // Names compare without case but folders exactly, and the stored " Padded " keeps its blanks, so
  // it does not block "Padded".
  const Case kCases[] = {
      {"taken ignoring case, and its next number too", "Daily", "Reports", std::nullopt, "Daily 3"},
      {"another folder is free", "Daily", "Archive", std::nullopt, "Daily"},
      {"folders compare exactly", "Daily", "reports", std::nullopt, "Daily"},
      {"the excluded id does not block its own name", "ORDERS", "Reports", "3", "ORDERS"},
      {"keeps the wanted case", "orders", "Reports", std::nullopt, "orders 2"},
      {"trimmed when free", "  Fresh  ", "Reports", std::nullopt, "Fresh"},
      {"a number gets another number", "Report 2", "", std::nullopt, "Report 2 2"},
      {"non-ASCII case folding", "été", "", std::nullopt, "été 2"},
      {"stored names are not trimmed", "Padded", "", std::nullopt, "Padded"},
  };
  for (const auto& c : kCases) EXPECT_EQ(saved::unique_name(qs, c.wanted, c.folder, c.except), c.expected) << c.name;
}

TEST(FolderTree, FoldersAndChildren) {
  struct Case {
    const char* name;
    std::vector<SavedQuery> queries;
    Names listed;
    Names folders;
  };
  // The list joins the listed folders, the folders of the queries and all their ancestors. Order
  // goes by the whole path as text: after "Reports" a space comes before a slash and a slash
  // before the digit 2. "B" and "b" are equal without case, so the byte order decides and the
  // capital comes first.
  const Case kCases[] = {
      {"ancestors of a query's folder", {query("1", "q", "a/b/c")}, {}, {"a", "a/b", "a/b/c"}},
      {"listed entries are normalised", {}, {"x / y", "/", "  "}, {"x", "x/y"}},
      {"case-folded order, equal up to case in byte order", {}, {"b", "a", "B"}, {"a", "B", "b"}},
      {"slash and space sort below letters",
       {query("1", "q", "Reports2")},
       {"Reports/2024", "Reports 2"},
       {"Reports", "Reports 2", "Reports/2024", "Reports2"}},
      {"each once", {query("1", "q", "a"), query("2", "q", "a/b")}, {"a", "a/b/"}, {"a", "a/b"}},
  };
  for (const auto& c : kCases) {
    Fixture f(c.queries, c.listed);
    EXPECT_EQ(f.store->folders(), c.folders) << c.name;
  }
  Fixture tree({query("1", "q", "a/b/c"), query("2", "q", "a/d")}, {"a"});
  // "a/b" has no query of its own and is not listed; it is there as the ancestor of "a/b/c". Only
  // the direct children come back, with their full paths.
  EXPECT_EQ(tree.store->children("a"), (Names{"a/b", "a/d"}));
  EXPECT_EQ(tree.store->children(""), (Names{"a"}));
  EXPECT_EQ(tree.store->children("a/b/c"), Names{});
}

TEST(FolderTree, CountIn) {
  // A connection counts its own queries and those without one. For "Reports" and c1 that is query
  // 1 and query 2, while query 4 belongs to c2. "Reports2024" only starts with the same text and
  // is left out. An empty folder counts the whole store, top level or not.
  Fixture f({query("1", "q", "Reports", "c1"), query("2", "q", "Reports/2024"), query("3", "q", "Reports2024"),
             query("4", "q", "Reports", "c2"), query("5", "q", "")});
  EXPECT_EQ(f.store->count_in("Reports", std::nullopt), 3u);
  EXPECT_EQ(f.store->count_in("Reports", std::string("c1")), 2u);
  EXPECT_EQ(f.store->count_in("", std::nullopt), 5u);
  EXPECT_EQ(f.store->count_in("", std::string("c2")), 4u);
  EXPECT_EQ(f.store->count_in("Nowhere", std::nullopt), 0u);
}

TEST(FolderTree, CreateFolder) {
  Fixture f({}, {"Existing"});
  // Nothing is left of the name after normalising, so the call fails before any write and the
  // revision stays 1.
  EXPECT_EQ(f.store->create_folder(" / // ").error().text(), "Folder name is empty.");
  EXPECT_EQ(f.store->revision(), 1u);
  EXPECT_EQ(*f.store->create_folder(" New / Sub "), "New/Sub");
  // A folder that is already listed is no error. It is not listed twice, but the call still counts
  // as a write, which makes the revision 3.
  EXPECT_EQ(*f.store->create_folder("Existing"), "Existing");
  EXPECT_EQ(f.store->revision(), 3u);
  // Only "New/Sub" is stored; its parent "New" gets no entry of its own.
  EXPECT_EQ(f.store->content().folders, (Names{"Existing", "New/Sub"}));
  f.expect_written();
}

TEST(FolderTree, MoveFolder) {
  struct Case {
    const char* name;
    std::vector<SavedQuery> queries;
    Names listed;
    const char* from;
    const char* to;
    std::vector<std::pair<std::string, std::string>> placed;
    Names folders;
  };
  // In the first case A goes to B and A/x to B/x, while AB merely starts with the same letter and
  // stays. The listed A, A/x and B turn into B, B/x and B, and B is kept once. The target is
  // listed even if the source was not, and the rest of the list is normalised and sorted along the
  // way.
  const Case kCases[] = {
      {"merges into an existing folder",
       {query("1", "a", "A"), query("2", "x", "A/x"), query("3", "b", "B"), query("4", "ab", "AB")},
       {"A", "A/x", "B"},
       "A",
       "B",
       {{"a", "B"}, {"x", "B/x"}, {"b", "B"}, {"ab", "AB"}},
       {"B", "B/x"}},
      {"to a sibling whose name starts the same", {query("1", "a", "A")}, {}, "A", "AB", {{"a", "AB"}}, {"AB"}},
      {"a folder that exists nowhere is still listed", {}, {" z "}, "Ghost", "Real", {}, {"Real", "z"}},
  };
  for (const auto& c : kCases) {
    Fixture f(c.queries, c.listed);
    ASSERT_TRUE(f.store->move_folder(c.from, c.to).ok()) << c.name;
    EXPECT_EQ(f.placed(), c.placed) << c.name;
    EXPECT_EQ(f.store->content().folders, c.folders) << c.name;
    EXPECT_EQ(f.store->revision(), 2u) << c.name;
    // A move is a single write and does not count as an edit of the queries in the folder.
    for (const auto& q : f.store->content().queries) EXPECT_EQ(q.updated, kOld) << c.name;
    f.expect_written();
  }
  Fixture f({query("1", "a", "A")}, {"A"});
  const std::string before = slurp(f.path());
  // Both names normalise to "A", so there is nothing to move: the call succeeds without a write.
  EXPECT_TRUE(f.store->move_folder(" A ", "A/").ok());
  // "A/B" lies below "A", so the target would be part of what is being moved.
  EXPECT_EQ(f.store->move_folder("A", "A/B").error().text(), "A folder can't be moved inside itself.");
  EXPECT_EQ(f.store->move_folder("A", " / ").error().text(), "Folder name is empty.");
  EXPECT_EQ(f.store->move_folder("", "B").error().text(), "Folder name is empty.");
  EXPECT_EQ(f.store->revision(), 1u);
  // None of the four calls above touched the file.
  EXPECT_EQ(slurp(f.path()), before);
}

TEST(FolderTree, DeleteFolder) {
  const std::vector<SavedQuery> queries = {query("1", "ab", "A/B"), query("2", "abc", "A/B/C"),
                                           query("3", "abc2", "A/BC"), query("4", "top", "")};
  // Deliberately not in sorted order, which shows which kind of deletion sorts the list:
  // dissolving a folder does, deleting its queries keeps the stored order.
  const Names listed = {"A/B/C", "A/B", "Z", "A/BC"};
  struct Case {
    const char* name;
    const char* folder;
    bool delete_queries;
    std::uint64_t count;
    std::vector<std::pair<std::string, std::string>> placed;
    Names folders;
  };
  // Dissolving takes one piece out of the paths: for "A/B", the query in "A/B" goes to "A" and the
  // one in "A/B/C" to "A/C". "A/BC" is a sibling and stays. The count covers the queries in or
  // below the folder, whether they were moved or deleted, so "A" gives 3.
  const Case kCases[] = {
      {"dissolves one level",
       "A/B",
       false,
       2,
       {{"ab", "A"}, {"abc", "A/C"}, {"abc2", "A/BC"}, {"top", ""}},
       {"A/BC", "A/C", "Z"}},
      {"deletes the queries with it", "A/B", true, 2, {{"abc2", "A/BC"}, {"top", ""}}, {"Z", "A/BC"}},
      {"a folder that does not exist",
       "Q",
       false,
       0,
       {{"ab", "A/B"}, {"abc", "A/B/C"}, {"abc2", "A/BC"}, {"top", ""}},
       {"A/B", "A/B/C", "A/BC", "Z"}},
      {"a top-level folder moves to the top level",
       "A",
       false,
       3,
       {{"ab", "B"}, {"abc", "B/C"}, {"abc2", "BC"}, {"top", ""}},
       {"B", "B/C", "BC", "Z"}},
  };
  for (const auto& c : kCases) {
    Fixture f(queries, listed);
    auto r = f.store->delete_folder(c.folder, c.delete_queries);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(*r, c.count) << c.name;
    EXPECT_EQ(f.placed(), c.placed) << c.name;
    EXPECT_EQ(f.store->content().folders, c.folders) << c.name;
    // One write in each case, including the folder that does not exist.
    EXPECT_EQ(f.store->revision(), 2u) << c.name;
    f.expect_written();
  }
  Fixture f(queries, listed);
  // " / " normalises to the top level, which is refused before any write.
  EXPECT_EQ(f.store->delete_folder(" / ", false).error().text(), "The top level can't be deleted.");
  EXPECT_EQ(f.store->revision(), 1u);
}

TEST(Operations, UpsertCleansTheRecord) {
  const std::string forty_two_byte(40, 'x');
  std::string multibyte;
  // Each "é" takes two bytes in UTF-8, so these 40 characters are 80 bytes. A cut that counted
  // bytes would keep only 20 of them.
  for (int i = 0; i < 40; ++i) multibyte += "é";
  struct Case {
    const char* name;
    std::string in_name;
    std::string sql;
    std::vector<std::string> tags;
    std::string folder;
    std::string out_name;
    std::vector<std::string> out_tags;
    std::string out_folder;
  };
  // A blank name is replaced by the first line of the SQL that isn't blank, trimmed and then cut
  // to 40 characters. The cut comes last: 39 letters and two blanks leave one blank at the end,
  // which stays. Blank SQL gives the fixed name.
  const Case kCases[] = {
      {"blank name takes the first line", "  ", "\n  select *  \nFROM t", {}, "", "select *", {}, ""},
      {"cut at 40 characters", "", std::string(50, 'y'), {}, "", std::string(40, 'y'), {}, ""},
      {"40 multi-byte characters stay whole", "", multibyte + "é", {}, "", multibyte, {}, ""},
      {"the cut may end in a blank", "", std::string(39, 'z') + "  tail", {}, "", std::string(39, 'z') + " ", {}, ""},
      {"blank everything", "\t", " \n ", {}, "", "Untitled query", {}, ""},
      {"tags trimmed, blank dropped, order and duplicates kept",
       "T",
       "",
       {" b ", "", "a", "  ", "b"},
       "",
       "T",
       {"b", "a", "b"},
       ""},
      {"folder normalised", " Name ", "", {}, " a / b ", "Name", {}, "a/b"},
  };
  for (const auto& c : kCases) {
    Fixture f;
    SavedQuery q = query("id", c.in_name, c.folder);
    q.sql = c.sql;
    q.tags = c.tags;
    auto stored = f.store->upsert(q);
    ASSERT_TRUE(stored.ok()) << c.name;
    EXPECT_EQ(stored->name, c.out_name) << c.name;
    EXPECT_EQ(stored->tags, c.out_tags) << c.name;
    EXPECT_EQ(stored->folder, c.out_folder) << c.name;
    // The SQL is kept exactly as given, even where the name was taken from it.
    EXPECT_EQ(stored->sql, c.sql) << c.name;
    EXPECT_NE(stored->updated, kOld) << c.name;
    // The caller gets back the cleaned record, the same one the store now holds.
    EXPECT_EQ(f.store->get("id"), *stored) << c.name;
    f.expect_written();
  }
}

TEST(Operations, UpsertReplacesInPlaceOrAppends) {
  Fixture f({query("a", "A"), query("b", "B"), query("c", "C")});
  SavedQuery changed = query("b", "B2");
  // Has no effect, because a record that replaces another keeps the creation time already stored.
  changed.created = "2030-01-01T00:00:00+00:00";
  changed.favorite = true;
  changed.run_count = 7;
  auto r = f.store->upsert(changed);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->created, kOld);
  EXPECT_NE(r->updated, kOld);
  EXPECT_EQ(names_of(f), (Names{"A", "B2", "C"}));
  // Apart from created and updated, the caller's values go in: the run count is 7 and no longer
  // the stored one.
  EXPECT_EQ(f.store->get("b")->run_count, 7u);

  SavedQuery fresh = query("d", "A");  // names are not made unique here
  fresh.created = "2030-01-01T00:00:00+00:00";
  ASSERT_TRUE(f.store->upsert(fresh).ok());
  EXPECT_EQ(names_of(f), (Names{"A", "B2", "C", "A"}));
  // No record had this id before, so the creation time passed in is kept.
  EXPECT_EQ(f.store->get("d")->created, "2030-01-01T00:00:00+00:00");
  EXPECT_EQ(f.store->revision(), 3u);
  f.expect_written();
}

TEST(Operations, RenameRemoveFavoriteAndRun) {
  Fixture f({query("a", "Daily", "R"), query("b", "Other", "R")});
  const std::string before = slurp(f.path());
  // A blank name and an unknown id are both refused before a write, so revision and bytes stay the
  // same.
  EXPECT_EQ(f.store->rename("a", "  ").error().text(), "A saved query needs a name.");
  EXPECT_EQ(f.store->rename("zzz", "New").error().text(), "Saved query not found.");
  EXPECT_EQ(f.store->revision(), 1u);
  EXPECT_EQ(slurp(f.path()), before);

  ASSERT_TRUE(f.store->rename("b", " Daily ").ok());  // not made unique
  EXPECT_EQ(f.store->get("b")->name, "Daily");
  // A rename counts as an edit and sets a new time, unlike the favourite mark and the runs below.
  EXPECT_NE(f.store->get("b")->updated, kOld);

  ASSERT_TRUE(f.store->set_favorite("nobody", true).ok());
  // An unknown id is accepted here and the file is still written: 1 after opening, 2 after the
  // rename, 3 now.
  EXPECT_EQ(f.store->revision(), 3u);
  ASSERT_TRUE(f.store->set_favorite("a", true).ok());
  EXPECT_TRUE(f.store->get("a")->favorite);
  // Marking a favourite is not an edit of the query.
  EXPECT_EQ(f.store->get("a")->updated, kOld);

  ASSERT_TRUE(f.store->mark_run("a").ok());
  ASSERT_TRUE(f.store->mark_run("a").ok());
  EXPECT_EQ(f.store->get("a")->run_count, 2u);
  EXPECT_TRUE(f.store->get("a")->last_run);
  // A run sets last_run and adds to run_count, but leaves updated alone.
  EXPECT_EQ(f.store->get("a")->updated, kOld);

  ASSERT_TRUE(f.store->remove("nobody").ok());
  // Two favourite calls, two runs and this removal of an unknown id each count as a write: 2 after
  // the rename, then 7.
  EXPECT_EQ(f.store->revision(), 7u);
  ASSERT_TRUE(f.store->remove("a").ok());
  EXPECT_EQ(names_of(f), Names{"Daily"});
  f.expect_written();
}

TEST(Operations, Duplicate) {
  // Almost every field gets a value, so the checks below can tell what a copy takes over from what
  // it resets.
  SavedQuery orders = query("o", "Orders", "R", "c1");
  orders.tags = {"t"};
  orders.description = "d";
  orders.database = "shop";
  orders.connection_name = "Local";
  orders.run_count = 5;
  orders.last_run = kOld;
  orders.favorite = true;
  Fixture f({orders, query("x", "Last", "R")});
  auto first = f.store->duplicate("o");
  ASSERT_TRUE(first.ok());
  auto second = f.store->duplicate("o");
  // The copy of a copy adds the word again. "Orders copy copy" is free, so it needs no number,
  // while the second copy of "o" found "Orders copy" taken and became "Orders copy 2".
  auto of_copy = f.store->duplicate(first->id);
  EXPECT_EQ(first->name, "Orders copy");
  EXPECT_EQ(second->name, "Orders copy 2");
  EXPECT_EQ(of_copy->name, "Orders copy copy");
  EXPECT_EQ(first->id.size(), 36u);
  EXPECT_NE(first->id, second->id);
  // A copy is a new record, with one new time for both fields and no run history or favourite
  // mark.
  EXPECT_EQ(first->created, first->updated);
  EXPECT_NE(first->created, kOld);
  EXPECT_EQ(first->run_count, 0u);
  EXPECT_FALSE(first->last_run);
  EXPECT_FALSE(first->favorite);
  EXPECT_EQ(first->sql, orders.sql);
  EXPECT_EQ(first->folder, "R");
  EXPECT_EQ(first->tags, orders.tags);
  EXPECT_EQ(first->description, "d");
  EXPECT_EQ(first->connection_id, orders.connection_id);
  EXPECT_EQ(first->connection_name, orders.connection_name);
  EXPECT_EQ(first->database, orders.database);
  // Copies go to the end of the file, after "Last", and not next to the query they come from.
  EXPECT_EQ(names_of(f), (Names{"Orders", "Last", "Orders copy", "Orders copy 2", "Orders copy copy"}));
  EXPECT_EQ(f.store->duplicate("nobody").error().text(), "Saved query not found.");
  // Three copies, three writes; the unknown id added none.
  EXPECT_EQ(f.store->revision(), 4u);
  f.expect_written();
}

TEST(Operations, MoveTo) {
  Fixture f({query("a", "A", "X"), query("b", "B", "Y"), query("c", "C", "Y")});
  // Only a is moved. b is already in "Y", so it is neither counted nor given a new time, and the
  // unknown id is ignored: 1.
  auto moved = f.store->move_to({"a", "b", "nobody"}, " Y / ");
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, 1u);
  EXPECT_EQ(f.store->get("a")->folder, "Y");
  EXPECT_NE(f.store->get("a")->updated, kOld);
  EXPECT_EQ(f.store->get("b")->updated, kOld);
  // "/" normalises to an empty string, so the query goes to the top level.
  EXPECT_EQ(*f.store->move_to({"c"}, "/"), 1u);
  EXPECT_EQ(f.store->get("c")->folder, "");
  EXPECT_EQ(*f.store->move_to({}, "Z"), 0u);
  // Each of the three calls was a write, even the last one with no ids.
  EXPECT_EQ(f.store->revision(), 4u);
  f.expect_written();
}

TEST(Operations, SearchFiltersAndSorts) {
  Fixture f({query("1", "Daily", "b"), query("2", "x", "C", "c1"), query("3", "B", "b", "c2"), query("4", "a", "b"),
             query("5", "Top", ""), query("6", "daily", "b"), query("7", "Daily", "b")});
  struct Case {
    const char* name;
    std::optional<std::string> connection;
    const char* text;
    Names ids;
  };
  // Folders and names sort without regard to case, so "b" comes before "C", and within "b" the
  // order is "a", "B" and then the three spellings of "Daily". Those are equal and keep their file
  // order: 1, 6, 7. With c1 only query 3 drops out, since it belongs to c2. The search text
  // ignores case as well.
  const Case kCases[] = {
      {"all connections, top level first, folder then name, file order for ties",
       std::nullopt,
       "",
       {"5", "4", "3", "1", "6", "7", "2"}},
      {"one connection sees its own and the shared ones", "c1", "", {"5", "4", "1", "6", "7", "2"}},
      {"text", std::nullopt, "DAILY", {"1", "6", "7"}},
  };
  for (const auto& c : kCases) {
    Names ids;
    // The ids are compared in the order returned, since names alone could not tell queries 1 and 7
    // apart.
    for (const auto& q : f.store->search(c.connection, c.text)) ids.push_back(q.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

}  // namespace
