/*
 * Checks a single saved query and the JSON file that holds many of them. The first tests cover the
 * defaults, trimming, search and time stamps of the query itself. The later ones send a SavedFile
 * through saved_file_text and back through read_saved_file, with sample_file as the shared fixture
 * and a golden file fixing the exact bytes. Reading is lenient about missing and unknown keys but
 * strict about wrong types, where one bad value refuses the whole text.
 */
#include "tavix/saved/saved_query.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

#include "tavix/timefmt/timefmt.hpp"
#include "test_support.hpp"

namespace saved = tavix_core::saved;
using saved::SavedFile;
using saved::SavedQuery;

namespace {

// Version 4 only: the third group starts with 4 and the fourth with 8, 9, a or b. Hex digits must
// be lower case, and regex_match takes the whole string, so extra characters around an id fail
// too.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(SavedQuery, BlankAndCreate) {
  SavedQuery a = SavedQuery::blank();
  SavedQuery b = SavedQuery::blank();
  EXPECT_TRUE(std::regex_match(a.id, kUuid)) << a.id;
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.created, a.updated);
  EXPECT_TRUE(a.name.empty() && a.sql.empty() && a.folder.empty() && a.tags.empty());
  EXPECT_FALSE(a.connection_id || a.connection_name || a.database || a.last_run);
  EXPECT_EQ(a.run_count, 0u);
  EXPECT_FALSE(a.favorite);

  // Each argument is cleaned differently. The name loses outer white space, the no-break space
  // included, the SQL is kept byte for byte, and the folder is trimmed part by part with the empty
  // last part dropped, so " Reports / 2024/ " becomes "Reports/2024".
  SavedQuery q = SavedQuery::create("\u00A0 Daily orders \t", "  SELECT 1\n", " Reports / 2024/ ");
  EXPECT_EQ(q.name, "Daily orders");
  EXPECT_EQ(q.sql, "  SELECT 1\n");
  EXPECT_EQ(q.folder, "Reports/2024");
  EXPECT_TRUE(std::regex_match(q.id, kUuid));
}

TEST(SavedQuery, FirstLine) {
  struct Case {
    const char* name;
    const char* sql;
    const char* expected;
  };
  // The result is the first line with something left after trimming, not simply the first line. In
  // "\r\n \r\nSELECT 2\r\nx" the first two lines trim to nothing, so "SELECT 2" is the answer.
  const Case kCases[] = {
      {"plain", "SELECT 1", "SELECT 1"},
      {"skips empty and blank lines", "\n   \n\t\n  select *  \nFROM t", "select *"},
      {"carriage returns belong to the line end", "\r\n \r\nSELECT 2\r\nx", "SELECT 2"},
      {"unicode white space is trimmed", "\u3000\n\u00A0 SELECT 3 \u2003", "SELECT 3"},
      {"all blank", " \n\r\n\t", ""},
      {"empty", "", ""},
      {"last line without line feed", "\n\n  last", "last"},
  };
  for (const auto& c : kCases) {
    SavedQuery q;
    q.sql = c.sql;
    EXPECT_EQ(q.first_line(), c.expected) << c.name;
  }
}

// Case is ignored beyond ASCII as well, and each field is searched on its own. The connection name
// and the database are filled in here only to show that they do not count.
TEST(SavedQuery, Matches) {
  SavedQuery q;
  q.name = "Daily ÉTÉ report";
  q.sql = "select count(*) from orders";
  q.folder = "Reports/Straße";
  q.description = "For the morning call";
  q.tags = {"finance", "KPI"};
  q.connection_name = "Production";
  q.database = "shop";
  struct Case {
    const char* name;
    const char* text;
    bool expected;
  };
  // The name ends in "report" and the SQL starts with "select", so "report select" would match if
  // the fields were joined with a blank. The searched text is not trimmed: " count" occurs inside
  // the SQL, while "Daily" opens the name with no blank before it.
  const Case kCases[] = {
      {"empty matches", "", true},
      {"upper-case text finds lower-case sql", "COUNT(*) FROM", true},
      {"lower-case text finds non-ASCII upper-case name", "été", true},
      {"folder", "straße", true},
      {"description", "MORNING", true},
      {"tag", "kpi", true},
      {"not across fields", "report select", false},
      {"a leading blank must be there", " count", true},
      {"a leading blank that is not there", " daily", false},
      {"connection name is not searched", "production", false},
      {"database is not searched", "shop", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(q.matches(c.text), c.expected) << c.name;
}

TEST(SavedQuery, NowIsLocalWithWholeSecondsAndAColonOffset) {
  struct Case {
    const char* zone;
    std::vector<std::string> offsets;  // St John's moves with daylight saving time
  };
  // The sign in the zone name Etc/GMT-1 runs opposite to the ISO offset, hence +01:00. St John's
  // has a half-hour offset, which catches code that handles whole hours only.
  const Case kCases[] = {
      {"Etc/GMT-1", {"+01:00"}},
      {"America/St_Johns", {"-03:30", "-02:30"}},
      {"UTC", {"+00:00"}},
  };
  const char* old = std::getenv("TZ");
  // Copied because setenv may change or free the string that the getenv pointer refers to.
  const std::string saved_tz = old ? old : "";
  for (const auto& c : kCases) {
    ::setenv("TZ", c.zone, 1);
    // Cut to whole seconds because the text has no fraction: a call at 12:00:00.7 gives 12:00:00,
    // which would otherwise lie before this mark. The later mark needs no cut.
    auto before = std::chrono::time_point_cast<std::chrono::seconds>(tavix_core::timefmt::now());
    std::string text = saved::now();
    auto after = tavix_core::timefmt::now();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d))"))) << text;
    EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), m[1].str()), c.offsets.end()) << c.zone << " " << text;
    // Parsing back ties the clock time to its offset. A local time with the wrong offset has the
    // right shape but names an instant outside the two marks.
    auto back = tavix_core::timefmt::parse_rfc3339(text);
    ASSERT_TRUE(back) << text;
    EXPECT_GE(*back, before) << c.zone;
    EXPECT_LE(*back, after) << c.zone;
  }
  // The pointer serves only to tell whether TZ was set. An unset TZ is removed again, since an
  // empty value is not the same as none.
  if (old)
    ::setenv("TZ", saved_tz.c_str(), 1);
  else
    ::unsetenv("TZ");
}

// One query with every field filled and one with the optional fields left out, so both forms of
// each optional field reach the file. Ids and times are fixed, as the golden comparison needs the
// same bytes on every run.
SavedFile sample_file() {
  SavedQuery full;
  full.id = "3f2b8c1e-9a4d-4f6b-8e2a-1c5d7e9f0a1b";
  full.name = "Daily orders · ÉTÉ";
  // Holds what JSON has to escape: quotes, a backslash, line ends, a tab and a control character.
  full.sql = "SELECT *\n  FROM orders\r\n WHERE note = \"a\\b\"\t-- \x01";
  full.folder = "Reports/2024";
  full.connection_id = "c-1";
  full.connection_name = "Local PG";
  full.database = "shop";
  full.description = "Morning call";
  full.tags = {"finance", "kpi"};
  full.created = "2025-03-14T09:26:53+01:00";
  full.updated = "2025-03-15T10:00:00+01:00";
  full.last_run = "2025-03-16T08:00:00-03:30";
  // The largest unsigned 64-bit value, which a signed integer or a double on the way would not
  // carry exactly.
  full.run_count = 18446744073709551615u;
  full.favorite = true;
  SavedQuery bare;
  bare.id = "00000000-0000-4000-8000-000000000000";
  bare.created = "2025-01-01T00:00:00+00:00";
  bare.updated = bare.created;
  SavedFile file;
  file.version = 1;
  file.queries = {full, bare};
  file.folders = {"Empty folder", "Reports/2024/Q1"};
  return file;
}

// Reads in binary so that line ends count in comparisons. A file that can't be opened gives an
// empty string, not an error.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Regenerate with scripts/regen-saved-golden and review the diff.
TEST(SavedFile, WritesTheGoldenFileAndReadsItBack) {
  const auto golden = tavix_test::source_dir() / "libs/tavix-core/tests/saved/golden/saved_queries.json";
  const std::string text = saved::saved_file_text(sample_file());
  // Setting the variable, to whatever value, rewrites the golden file first, so the comparison
  // below then passes by construction. The temporary stream closes at the end of the statement,
  // before slurp reads the file.
  if (std::getenv("TAVIX_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(text, slurp(golden));
  auto back = saved::read_saved_file(text);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, sample_file());
  EXPECT_EQ(saved::saved_file_text(SavedFile{}), "{\n  \"version\": 0,\n  \"queries\": [],\n  \"folders\": []\n}");
}

// saved_file_text has two forms: one takes a SavedFile, the other pieces already made by
// saved_query_fragment. Both must agree byte for byte, separators included, for zero, one, two and
// seven queries.
TEST(SavedFile, FragmentsMakeTheSameBytes) {
  std::vector<SavedFile> files = {SavedFile{}, sample_file()};
  SavedFile one = sample_file();
  one.queries.resize(1);
  one.folders.clear();
  files.push_back(one);
  SavedFile many = sample_file();
  // Picks the two sample queries in turn, which keep their places at the front while copies go on
  // the end: 2 + 5 = 7.
  for (int i = 0; i < 5; ++i) many.queries.push_back(many.queries[i % 2]);
  files.push_back(many);
  for (const auto& file : files) {
    std::vector<std::string> fragments;
    fragments.reserve(file.queries.size());
    for (const auto& q : file.queries) fragments.push_back(saved::saved_query_fragment(q));
    std::vector<const std::string*> pieces;
    pieces.reserve(fragments.size());
    // Pointers are taken only once fragments is complete, as a vector that grows may move its
    // strings.
    for (const auto& f : fragments) pieces.push_back(&f);
    EXPECT_EQ(saved::saved_file_text(file.version, pieces, file.folders), saved::saved_file_text(file))
        << file.queries.size() << " queries";
  }
}

TEST(SavedFile, MissingKeysAndNullsTakeTheDefaults) {
  auto file = saved::read_saved_file(R"({"version": 7, "extra": [1, {"x": null}],
    "queries": [{"name": "Only", "sql": "SELECT 1", "connection_id": null, "last_run": null, "unknown": {}},
                {"id": "fixed", "database": null}]})");
  ASSERT_TRUE(file.ok()) << file.error().text();
  EXPECT_EQ(file->version, 7u);
  EXPECT_TRUE(file->folders.empty());
  ASSERT_EQ(file->queries.size(), 2u);
  const SavedQuery& q = file->queries[0];
  EXPECT_TRUE(std::regex_match(q.id, kUuid)) << q.id;
  EXPECT_EQ(q.name, "Only");
  EXPECT_EQ(q.folder, "");
  EXPECT_FALSE(q.connection_id);
  EXPECT_FALSE(q.last_run);
  EXPECT_EQ(q.run_count, 0u);
  EXPECT_FALSE(q.favorite);
  // With both times missing, the two get the same value, just as in a blank query.
  EXPECT_EQ(q.created, q.updated);
  EXPECT_FALSE(q.created.empty());
  EXPECT_EQ(file->queries[1].id, "fixed");
  // A missing id is new on every read.
  auto again = saved::read_saved_file(R"({"queries": [{"name": "Only"}]})");
  auto third = saved::read_saved_file(R"({"queries": [{"name": "Only"}]})");
  EXPECT_NE(again->queries[0].id, third->queries[0].id);
  // Null and missing are written back the same way.
  EXPECT_NE(saved::saved_file_text(*file).find("\"connection_id\": null,"), std::string::npos);
  EXPECT_EQ(saved::read_saved_file("{}")->version, 0u);
  // White space around the object is fine; other trailing text is refused in the next test.
  EXPECT_TRUE(saved::read_saved_file(" \n{}\t\n").ok());
}

TEST(SavedFile, OneBadValueMakesTheWholeFileUnreadable) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"key twice in one query", "{\"queries\": [{\"folder\": \"a\",\n \"folder\": \"b\"}]}",
       "duplicate field `folder` at line 2 column 2"},
      {"negative run_count", R"({"queries": [{"name": "ok"}, {"run_count": -1}]})",
       "field `run_count` must be a whole number from 0 to 18446744073709551615, found the integer -1 at line 1 "
       "column 44"},
      {"run_count as text", R"({"queries": [{"run_count": "3"}]})", nullptr},
      {"fractional run_count", R"({"queries": [{"run_count": 1.5}]})", nullptr},
      {"version out of range", R"({"version": 4294967296})", nullptr},
      {"tags as one text", R"({"queries": [{"tags": "finance"}]})", nullptr},
      {"a number inside tags", R"({"queries": [{"tags": ["a", 1]}]})", nullptr},
      {"favorite as text", R"({"queries": [{"favorite": "true"}]})", nullptr},
      {"null for a text", R"({"queries": [{"name": null}]})", nullptr},
      {"number for a text", R"({"queries": [{"sql": 5}]})", nullptr},
      {"a number inside folders", R"({"folders": ["a", 2]})", nullptr},
      {"a query that is text", R"({"queries": ["SELECT 1"]})", nullptr},
      {"a query that is null", R"({"queries": [null]})", nullptr},
      {"trailing garbage", "{\"queries\": []}\n}", "trailing characters at line 2 column 1"},
      {"top-level number", "42", nullptr},
      {"top-level array", "[]", nullptr},
      {"not JSON", "{queries", nullptr},
      {"not UTF-8", "{\"queries\": [{\"name\": \"caf\xE9\"}]}", nullptr},
  };
  for (const auto& c : kCases) {
    auto r = saved::read_saved_file(c.text);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_TRUE(r.error().is_message()) << c.name;
    // A null error means the exact wording is left open; such a case still has to give a message
    // with a position.
    if (c.error) {
      EXPECT_EQ(r.error().text(), c.error) << c.name;
    }
    EXPECT_NE(r.error().text().find(" at line "), std::string::npos) << c.name << ": " << r.error().text();
  }
}

}  // namespace
