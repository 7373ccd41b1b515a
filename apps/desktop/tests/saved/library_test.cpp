// The library panel: its preferences, the History segment's texts and list,
// and SQL put into the tab, without a window.

#include <gtest/gtest.h>

#include "fake_tab.hpp"
#include "saved/library_prefs.hpp"
#include "saved/library_text.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/history/history.hpp"
#include "test_support.hpp"

namespace {

namespace lib = tavix::saved::library;
using tavix_core::history::HistoryEntry;
using theme_entry = tavix::theme::PaletteEntry;

TEST(SavedLibraryPrefs, Reading) {
  // In text, no value means no file; in dev, it means the variable is unset. That differs from an
  // empty string, which still opens the panel.
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::optional<std::string> dev;
    lib::Prefs want;
  };
  const lib::Prefs d;
  // Builds the wanted preferences from the defaults plus one change, so each case spells out only
  // what differs from them.
  auto with = [&](auto f) {
    lib::Prefs p = d;
    f(p);
    return p;
  };
  // Missing and unknown keys are harmless, but one value of the wrong type, a null or a repeated
  // key discards the whole file. That is why "open": true is lost in those cases too.
  const std::vector<Case> cases = {
      {"no file: defaults", std::nullopt, std::nullopt, d},
      {"a partial file", R"({"open": true})", std::nullopt, with([](lib::Prefs& p) { p.open = true; })},
      {"a string width rejects all", R"({"open": true, "width": "300"})", std::nullopt, d},
      {"seg twice rejects all", R"({"open": true, "seg": "saved", "seg": "saved"})", std::nullopt, d},
      {"a null width rejects all", R"({"open": true, "width": null})", std::nullopt, d},
      {"an unknown seg is kept", R"({"seg": "notes", "width": 100})", std::nullopt, with([](lib::Prefs& p) {
         p.seg = "notes";
         // The stored width stays 100 although it is below the range. Limiting happens when the
         // width is drawn, where 100 becomes 240.
         p.width = 100;
       })},
      {"a decimal width", R"({"width": 320.5, "other": [1]})", std::nullopt,
       with([](lib::Prefs& p) { p.width = 320.5F; })},
      {"TAVIX_DEV_LIBRARY=saved opens on Saved", R"({"open": false, "seg": "history"})", "saved",
       with([](lib::Prefs& p) {
         p.open = true;
         p.seg = "saved";
       })},
      {"TAVIX_DEV_LIBRARY=yes only opens", R"({"seg": "saved"})", "yes", with([](lib::Prefs& p) {
         p.open = true;
         p.seg = "saved";
       })},
      {"TAVIX_DEV_LIBRARY empty still opens", std::nullopt, "", with([](lib::Prefs& p) { p.open = true; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lib::loaded_prefs(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt,
                                c.dev ? std::optional<std::string_view>(*c.dev) : std::nullopt),
              c.want);
  }
  EXPECT_EQ(lib::drawn_width(100), 240);
  EXPECT_EQ(lib::drawn_width(900), 720);
  // NaN compares false with both limits, so an ordinary clamp would pass it through. It has to be
  // turned into the lower limit explicitly.
  EXPECT_EQ(lib::drawn_width(std::numeric_limits<float>::quiet_NaN()), 240);
}

TEST(SavedLibraryPrefs, Layout) {
  lib::Prefs p;
  // Compares the whole text, so key order, two-space indent and the "320.0" form of a whole width
  // are all part of the file's layout.
  EXPECT_EQ(lib::prefs_text(p),
            "{\n  \"open\": false,\n  \"seg\": \"history\",\n  \"width\": 320.0,\n  \"scope\": \"conn\",\n"
            "  \"saved_all\": false\n}");
  p.width = 320.5F;
  EXPECT_NE(lib::prefs_text(p).find("\"width\": 320.5,"), std::string::npos);
  // JSON has no infinity, so the width is written as null. Read back, a null width gives the
  // defaults, as the Reading cases show.
  p.width = std::numeric_limits<float>::infinity();
  EXPECT_NE(lib::prefs_text(p).find("\"width\": null,"), std::string::npos);
}

TEST(SavedLibraryPrefs, SetPrefsWritesEveryTime) {
  tavix_test::TempHome home;
  lib::PrefsCache prefs;
  EXPECT_EQ(prefs.current(), lib::Prefs{});
  prefs.set([](lib::Prefs& p) { p.seg = "saved"; });
  EXPECT_EQ(prefs.current().seg, "saved");
  // Dropping the cache forces the next read to come from disk. The new PrefsCache below checks the
  // same from an instance that never held the value.
  prefs.reset();
  EXPECT_EQ(prefs.current().seg, "saved");  // read back from library.json
  EXPECT_EQ(lib::PrefsCache().current().seg, "saved");
}

// Each child changes a different field of the same file. If set applied its change to an old
// cached copy, it would write back the other child's field as it used to be, so both final values
// survive only when each change builds on the newest file.
TEST(SavedLibraryPrefs, TwoInstancesChangingItAtOnceLoseNothing) {
  tavix_test::TempHome home;
  constexpr int kEach = 40;
  const int good = tavix_test::race_children(2, [&](int child) {
    // Each child has its own cache, as two running instances would, so the file is all they share.
    lib::PrefsCache prefs;
    for (int i = 0; i < kEach; ++i)
      prefs.set([&](lib::Prefs& p) {
        if (child == 0)
          p.width = static_cast<float>(300 + i);
        else
          p.scope = i % 2 ? "all" : "tab";
      });
    return true;
  });
  ASSERT_EQ(good, 2);
  lib::PrefsCache prefs;
  // The last round is i = 39, which leaves the width at 300 + 39 = 339 and, because 39 is odd, the
  // scope at "all".
  EXPECT_EQ(prefs.current().width, static_cast<float>(300 + kEach - 1));
  EXPECT_EQ(prefs.current().scope, "all");
}

TEST(SavedLibraryPrefs, ASpecialFileReadsAsTheDefaults) {
  tavix_test::TempHome home;
  const auto file = tavix_core::config::data_dir() / "library.json";
  for (auto kind : tavix_test::kSpecials) {
    SCOPED_TRACE(tavix_test::special_name(kind));
    // Clears what the previous kind left at this path. remove_all is used because that may be a
    // directory.
    std::filesystem::remove_all(file);
    std::filesystem::create_directories(file.parent_path());
    tavix_test::make_special(file, kind);
    lib::PrefsCache prefs;
    // Opening or reading a special file, such as a pipe nobody writes to, can block for ever. The
    // deadline starts after the file is made, so it covers just the read.
    tavix_test::Deadline bound(30);
    EXPECT_EQ(prefs.current(), lib::Prefs{});
  }
}

HistoryEntry entry(std::string sql, std::string conn = "c1", std::string origin = "editor") {
  HistoryEntry e;
  e.at = "2024-03-14 09:05:33";
  e.connection_id = std::move(conn);
  e.connection = "Shop";
  e.sql = std::move(sql);
  e.origin = std::move(origin);
  return e;
}

TEST(SavedLibraryHistory, Entries) {
  tavix_test::TempDir tmp;
  auto h = tavix_core::history::History::open(tmp.path() / "history.jsonl");
  // The order of recording matters, since results come newest first. The set mixes case, stray
  // blanks and semicolons, a grid edit and a second connection, so that each scope drops something
  // different.
  h->record(entry("SELECT 1;"), tavix_core::Driver::Mysql);
  h->record(entry("SELECT 12"), tavix_core::Driver::Mysql);
  h->record(entry("select 1"), tavix_core::Driver::Mysql);
  h->record(entry("UPDATE t SET a = 1", "c1", "grid"), tavix_core::Driver::Mysql);
  h->record(entry("SELECT 2", "c2"), tavix_core::Driver::Mysql);
  h->record(entry("  SELECT 1 ;; "), tavix_core::Driver::Mysql);
  auto sqls = [](const std::vector<HistoryEntry>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(e.sql);
    return out;
  };
  const std::vector<std::string> runs{"SELECT 1"};
  // Of the six entries, "conn" drops the grid edit and the one from c2, leaving four. "all" lets
  // c2 back in but still leaves out the grid edit, hence five.
  EXPECT_EQ(sqls(lib::history_entries(*h, "", "conn", "c1", &runs)),
            (std::vector<std::string>{"  SELECT 1 ;; ", "select 1", "SELECT 12", "SELECT 1;"}));
  EXPECT_EQ(sqls(lib::history_entries(*h, "", "all", "c1", &runs)).size(), 5U);
  // "This tab": equal or beginning with a statement it ran, case kept.
  EXPECT_EQ(sqls(lib::history_entries(*h, "", "tab", "c1", &runs)),
            (std::vector<std::string>{"  SELECT 1 ;; ", "SELECT 12", "SELECT 1;"}));
  // A tab with no run list at all shows nothing in its own scope; it does not fall back to the
  // connection's history.
  EXPECT_TRUE(lib::history_entries(*h, "", "tab", "c1", nullptr).empty());
  EXPECT_EQ(sqls(lib::history_entries(*h, "  12 ", "conn", "c1", &runs)), (std::vector<std::string>{"SELECT 12"}));

  // The cut: 1000 matches, then 300 rows; grid rows count against the 1000.
  auto big = tavix_core::history::History::open(tmp.path() / "big.jsonl");
  // Entries 0 to 899 come from the editor and 900 to 1199 from the grid. The newest 1000 matches
  // are 200 to 1199; without the 300 grid rows 700 remain, and the row limit cuts those to 300,
  // starting at 899.
  for (int i = 0; i < 1200; ++i)
    big->record(entry("SELECT " + std::to_string(i), "c1", i < 900 ? "editor" : "grid"), tavix_core::Driver::Mysql);
  EXPECT_TRUE(lib::history_entries(*big, "", "conn", "c1", nullptr).empty() == false);
  EXPECT_EQ(lib::history_entries(*big, "", "conn", "c1", nullptr).size(), 300U);
  EXPECT_EQ(lib::history_entries(*big, "", "conn", "c1", nullptr).front().sql, "SELECT 899");
  // "SELECT 19" is the beginning of entries 19 and 190 to 199. All of them are older than entry
  // 200, the oldest inside the cut, so none is found.
  const std::vector<std::string> late{"SELECT 19"};
  EXPECT_EQ(lib::history_entries(*big, "", "tab", "c1", &late).size(), 0U);  // beyond the newest 1000
}

TEST(SavedLibraryHistory, Texts) {
  // The date is left out when it equals today's, and the year is left out otherwise. A stored time
  // without a date is shown as it is.
  EXPECT_EQ(lib::time_label("2024-03-14 09:05:33", "2024-03-14"), "09:05");
  EXPECT_EQ(lib::time_label("2024-03-14 09:05:33", "2024-03-15"), "03-14 09:05");
  EXPECT_EQ(lib::time_label("09:05", "2024-03-15"), "09:05");

  HistoryEntry e = entry("SELECT 1");
  e.database = "shop";
  // 12.5 ms is shown as 12 ms, not 13, and 12345 rows as 12.3K.
  e.ms = 12.5;
  e.rows = 12345;
  EXPECT_EQ(lib::meta_text(e, "2024-03-14", false), "09:05 · 12 ms · 12.3K rows · shop");
  EXPECT_EQ(lib::meta_text(e, "2024-03-14", true), "09:05 · 12 ms · 12.3K rows · Shop · shop");
  e.rows.reset();
  // Zero affected rows are left out, just like a missing count, while 3 is shown below.
  e.affected = 0;
  e.database.clear();
  EXPECT_EQ(lib::meta_text(e, "2024-03-14", false), "09:05 · 12 ms");
  e.affected = 3;
  EXPECT_EQ(lib::meta_text(e, "2024-03-14", false), "09:05 · 12 ms · 3 affected");
  // Both counts are set here, yet neither appears: an error suppresses them, and the message goes
  // to the tooltip instead.
  e.rows = 5;
  e.error = "boom";
  EXPECT_EQ(lib::meta_text(e, "2024-03-14", false), "09:05 · 12 ms");
  EXPECT_EQ(lib::tooltip_text(e), "SELECT 1\n\nError: boom");
  EXPECT_EQ(lib::tooltip_text(entry(std::string(900, 'x'))).size(), 800U);

  // Blank lines are skipped and line ends trimmed, but the indent of "b" stays. Three lines are
  // kept, and the mark follows because d and e were left out. The cut at 200 characters adds no
  // mark.
  EXPECT_EQ(lib::preview_text("a  \r\n\n  b\nc\n\nd\ne"), "a\n  b\nc …");
  EXPECT_EQ(lib::preview_text("a\nb"), "a\nb");
  EXPECT_EQ(lib::preview_text(std::string(250, 'y')), std::string(200, 'y'));

  // Every run of blanks, tabs and line feeds becomes one space and the ends are trimmed. Unlike
  // the preview, a cut here is marked, after 40 characters.
  EXPECT_EQ(lib::one_line(" \t two\n\n words \t", 40), "two words");
  EXPECT_EQ(lib::one_line(std::string(50, 'z'), 40), std::string(40, 'z') + "…");

  // A search text decides the message before the scope does, and it is trimmed before being
  // quoted.
  EXPECT_EQ(lib::empty_text(" abc ", "tab"), "Nothing in history matches “abc”");
  EXPECT_EQ(lib::empty_text("", "tab"),
            "Nothing run in this tab yet. Every statement you run is recorded here automatically.");
  EXPECT_EQ(lib::empty_text("", "conn"), "No history yet. Every statement you run is recorded here automatically.");
}

TEST(SavedLibraryHistory, Highlight) {
  using P = theme_entry;
  // The offsets count bytes, not characters: é takes 31 and 32, so the last comment starts at 34.
  // The dashes inside the quotes belong to the string, and the 1 of x1 is not a number because it
  // does not start a word.
  const std::string sql = "Select 'a -- b' -- note\nx1 1.5 é #c";
  EXPECT_EQ(lib::colored(sql), (std::vector<lib::ColoredSpan>{{0, 6, P::SqlKeyword},
                                                              {7, 15, P::SqlString},
                                                              {16, 23, P::SqlComment},
                                                              {27, 30, P::SqlNumber},
                                                              {34, 36, P::SqlComment}}));
  EXPECT_EQ(lib::colored("'open"), (std::vector<lib::ColoredSpan>{{0, 5, P::SqlString}}));
  EXPECT_EQ(lib::colored("a - b"), std::vector<lib::ColoredSpan>{});
}

TEST(SavedLibraryHistory, Insertion) {
  // Arguments are the editor's text, the caret and the new SQL. A line feed goes in front only
  // when the caret is not at the start of a line, so position 8 gets one and position 9, after the
  // line feed, does not.
  EXPECT_EQ(lib::insertion("SELECT 1", 8, "SELECT 2"), "\nSELECT 2;\n");
  EXPECT_EQ(lib::insertion("SELECT 1\n", 9, "SELECT 2"), "SELECT 2;\n");
  // Trailing blanks and the semicolon are removed before one semicolon is added, so it is never
  // doubled; leading blanks stay. A caret past the end, such as 99, is treated as the end.
  EXPECT_EQ(lib::insertion("", 0, "  SELECT 2;  \n\n"), "  SELECT 2;\n");
  EXPECT_EQ(lib::insertion("x", 1, ""), "\n;\n");
  EXPECT_EQ(lib::insertion("x", 99, "y"), "\ny;\n");

  // The last argument is the SQL of the query linked to the tab. A tab is reused when its trimmed
  // text is empty, already equals the new SQL or still equals the linked one; any edit, or having
  // no link, keeps it.
  EXPECT_TRUE(lib::reuse_tab(" \n ", "SELECT 1", std::nullopt));
  EXPECT_TRUE(lib::reuse_tab(" SELECT 1\n", "SELECT 1", std::nullopt));
  EXPECT_TRUE(lib::reuse_tab("SELECT A", "SELECT B", std::string(" SELECT A ")));
  EXPECT_FALSE(lib::reuse_tab("SELECT A edited", "SELECT B", std::string("SELECT A")));
  EXPECT_FALSE(lib::reuse_tab("SELECT A", "SELECT B", std::nullopt));
}

}  // namespace
