// The Saved segment's rows and texts over a store in a temporary folder.

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "saved/saved_rows.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"
#include "test_support.hpp"

namespace {

namespace lib = tavix::saved::library;
namespace core = tavix_core::saved;
using core::SavedQuery;

// tmp stands before store because the store's file lies in it; the order also lets the store go
// before its folder.
struct Store {
  tavix_test::TempDir tmp;
  std::shared_ptr<core::SavedStore> store = core::SavedStore::open_at(tmp.path() / "saved_queries.json");
  // The SQL has two lines and no letter x, so the search for "x" further down can match by name
  // alone.
  SavedQuery add(std::string name, std::string folder, std::optional<std::string> conn = std::nullopt,
                 bool favorite = false) {
    auto q = SavedQuery::create(name, "SELECT 1\nFROM t", folder);
    q.connection_id = std::move(conn);
    q.favorite = favorite;
    return *store->upsert(q);
  }
};

// "F path depth count open" or "Q name depth".
std::vector<std::string> shape(const std::vector<lib::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    // Marks are added just for the unusual state: "closed" for a collapsed folder, "flat" for a
    // search hit. A row that is not a folder must be a query, otherwise std::get throws.
    if (const auto* f = std::get_if<lib::FolderRow>(&r))
      out.push_back(fmt::format("F {} {} {}{}", f->path, f->depth, f->count, f->open ? "" : " closed"));
    else {
      const auto& q = std::get<lib::QueryRow>(r);
      out.push_back(fmt::format("Q {} {}{}", q.query.name, q.depth, q.flat ? " flat" : ""));
    }
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(SavedRows, Walk) {
  Store s;
  s.add("mine", "Shared", "c1");
  // Belongs to c2, so under c1 the whole Theirs branch must vanish, its empty subfolder included.
  // The top-level Empty folder has no such query and stays visible.
  s.add("theirs", "Theirs/Deep", "c2");
  ASSERT_TRUE(s.store->create_folder("Theirs/Deep/Empty").ok());
  ASSERT_TRUE(s.store->create_folder("Empty").ok());
  // Nothing is saved in A itself. Its row appears as the parent of A/B, and its count of 1 comes
  // from the subfolder.
  s.add("q", "A/B");
  s.add("b", "Names");
  // The favorite comes first in its folder, ahead of "a"; the others follow by name without regard
  // to case.
  s.add("A", "Names", std::nullopt, true);
  s.add("a", "Names");
  s.add("x", "Names");
  s.add("X", "Names");
  // Mixed case shows that folders sort without regard to case: by plain bytes, Empty would come
  // before alpha2 and beta.
  for (const char* f : {"beta", "Alpha", "alpha2"}) ASSERT_TRUE(s.store->create_folder(f).ok());

  const std::optional<std::string> c1 = "c1";
  EXPECT_EQ(shape(lib::saved_rows(*s.store, "", c1, {}).rows),
            (Lines{"F A 0 1", "F A/B 1 1", "Q q 2", "F Alpha 0 0", "F alpha2 0 0", "F beta 0 0", "F Empty 0 0",
                   "F Names 0 5", "Q A 1", "Q a 1", "Q b 1", "Q x 1", "Q X 1", "F Shared 0 1", "Q mine 1"}));
  // "All" shows the other connection's folder with its empty subfolder.
  auto all = shape(lib::saved_rows(*s.store, "", std::nullopt, {}).rows);
  // Depth counts the folders above a row: two for Theirs/Deep/Empty, and also two for the query
  // inside Theirs/Deep.
  EXPECT_NE(std::find(all.begin(), all.end(), "F Theirs/Deep/Empty 2 0"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "Q theirs 2"), all.end());
  // A collapsed folder keeps its count and hides its subtree.
  EXPECT_EQ(shape(lib::saved_rows(*s.store, "", c1, {"A", "Names"}).rows),
            (Lines{"F A 0 1 closed", "F Alpha 0 0", "F alpha2 0 0", "F beta 0 0", "F Empty 0 0", "F Names 0 5 closed",
                   "F Shared 0 1", "Q mine 1"}));
  // Search: flat, by folder then name, no folder rows.
  EXPECT_EQ(shape(lib::saved_rows(*s.store, "  x ", c1, {}).rows), (Lines{"Q x 0 flat", "Q X 0 flat"}));
  // This flag speaks of the whole store, not of the rows that the search or the connection leaves
  // over.
  EXPECT_FALSE(lib::saved_rows(*s.store, "", c1, {}).store_empty);
}

TEST(SavedRows, EmptyTexts) {
  Store s;
  auto rows = lib::saved_rows(*s.store, "", std::string("c1"), {});
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_TRUE(rows.store_empty);
  EXPECT_EQ(lib::saved_empty_text("", true, "⇧⌘S"),
            "No saved queries yet. Press ⇧⌘S (or Save… in the toolbar) to save this tab's SQL with a name and folder.");
  // A search text wins over the empty store: although the flag is true, the answer names the
  // trimmed search.
  EXPECT_EQ(lib::saved_empty_text(" zz ", true, "⇧⌘S"), "No saved query matches “zz”");
  // Saved for c2, so c1 gets no rows although the store is not empty. That is the case where the
  // text points to All.
  s.add("theirs", "", "c2");
  rows = lib::saved_rows(*s.store, "", std::string("c1"), {});
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_FALSE(rows.store_empty);
  EXPECT_EQ(lib::saved_empty_text("", false, "⇧⌘S"),
            "Nothing saved for this connection. Switch to All to see every saved query.");
  Store folders_only;
  // A folder without queries still gives a row, so the empty text isn't needed here.
  ASSERT_TRUE(folders_only.store->create_folder("Only").ok());
  rows = lib::saved_rows(*folders_only.store, "", std::string("c1"), {});
  EXPECT_EQ(shape(rows.rows), Lines{"F Only 0 0"});
}

TEST(SavedRows, RowTexts) {
  // The SQL begins with a blank line on purpose: the meta text takes the first line with content,
  // trimmed, while the tooltip keeps the SQL as it is.
  SavedQuery q = SavedQuery::create("Daily", "\n  SELECT 1  \nFROM t", "Reports");
  EXPECT_EQ(lib::badge_for(q, "c1"), std::nullopt);
  q.connection_id = "c1";
  EXPECT_EQ(lib::badge_for(q, "c1"), (lib::Badge{"this conn", tavix::theme::PaletteEntry::Accent}));
  q.connection_name = "Prod";
  // For another connection the badge shows the stored name, and the word "other" once that name is
  // gone. A query without a connection has no badge.
  EXPECT_EQ(lib::badge_for(q, "c9")->text, "Prod");
  q.connection_name.reset();
  EXPECT_EQ(lib::badge_for(q, "c9")->text, "other");

  EXPECT_EQ(lib::saved_tooltip(q), q.sql);
  q.description = "Daily";
  EXPECT_EQ(lib::saved_tooltip(q), "Daily\n\n" + q.sql);
  q.description.clear();
  q.sql.clear();
  // A letter of two bytes tells a cut by characters from a cut by bytes: the 1000 letters take
  // 2000 bytes, and 800 of them are kept.
  for (int i = 0; i < 1000; ++i) q.sql += "é";
  EXPECT_EQ(lib::saved_tooltip(q), q.sql.substr(0, 1600));  // 800 characters of two bytes

  q.sql = "\n  SELECT 1  \nFROM t";
  EXPECT_EQ(lib::saved_meta(q, false), "SELECT 1");
  EXPECT_EQ(lib::saved_meta(q, true), "Reports · SELECT 1");
  q.folder.clear();
  // With no folder the separator must go too, even though the folder was asked for.
  EXPECT_EQ(lib::saved_meta(q, true), "SELECT 1");
  EXPECT_EQ(lib::folder_name("a/b/c"), "c");
  EXPECT_EQ(lib::folder_name("x"), "x");
}

TEST(SavedRows, MenusPromptsAndExports) {
  const std::vector<std::string> folders{"A", "A/B", "Reports"};
  EXPECT_EQ(lib::move_items(folders, ""),
            (std::vector<lib::MoveItem>{
                {"Top level", "", true}, {"A", "A", false}, {"   B", "A/B", false}, {"Reports", "Reports", false}}));
  // Index 2 is "   B", since Top level takes index 0. The check mark sits on the exact path, not
  // on its parents.
  EXPECT_TRUE(lib::move_items(folders, "A/B")[2].checked);
  EXPECT_FALSE(lib::move_items(folders, "A/B")[0].checked);

  EXPECT_EQ(lib::renamed_folder("Top", "New"), "New");
  // Just the last part is replaced. A new name with slashes is put in as it is, so A/B renamed to
  // x/y becomes A/x/y.
  EXPECT_EQ(lib::renamed_folder("A/B/C", "D"), "A/B/D");
  EXPECT_EQ(lib::renamed_folder("A/B", "x/y"), "A/x/y");
  EXPECT_EQ(lib::subfolder("Reports", "Monthly"), "Reports/Monthly");
  // The helpers join without checking. Normalizing drops blank parts, so a name of slashes and
  // blanks leaves the parent path, or nothing at the top level.
  EXPECT_EQ(core::normalize(lib::subfolder("Reports", "/ /")), "Reports");
  EXPECT_EQ(core::normalize(lib::renamed_folder("Top", "//")), "");

  std::vector<SavedQuery> qs;
  // Reports2 shares its first letters with Reports but is no subfolder, so a plain prefix test
  // would wrongly export it.
  for (const char* f : {"Reports", "Reports/Monthly", "Reports2", "", "Other"}) {
    qs.push_back(SavedQuery::create("q", "SELECT 1", f));
    qs.back().id = std::string("id-") + (f[0] ? f : "top");
  }
  EXPECT_EQ(lib::folder_export_ids(qs, "Reports"), (std::vector<std::string>{"id-Reports", "id-Reports/Monthly"}));
  // The empty path takes in all five queries, not just the one at the top level.
  EXPECT_EQ(lib::folder_export_ids(qs, "").size(), 5U);
  EXPECT_TRUE(lib::folder_export_ids(qs, "Empty").empty());

  EXPECT_EQ(lib::suggested_file("Daily report"), "Daily report.tavix-queries.json");
  EXPECT_EQ(lib::suggested_file("a:b"), "a:b.tavix-queries.json");
  // Slashes become dashes, so the suggestion stays a single file name; dots and colons are kept.
  EXPECT_EQ(lib::suggested_file("../../etc/x"), "..-..-etc-x.tavix-queries.json");
  EXPECT_EQ(lib::imported_text(1), "Imported 1 saved query");
  EXPECT_EQ(lib::imported_text(0), "Imported 0 saved queries");
  EXPECT_EQ(lib::imported_text(12), "Imported 12 saved queries");
}

}  // namespace
