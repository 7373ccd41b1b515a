/*
 * Checks how export preferences pass between a record in memory and the files export.json and
 * sql-export.json. SQL settings are taken from the second file alone and everything else from the
 * first; a file that is refused counts as absent, so its share falls back to the defaults. Other
 * tests cover the stored layout, saves made at the same time by two processes, the default folder
 * and special files in place of the real ones.
 */
#include "tavix/export/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "test_support.hpp"

namespace ex = tavix_core::export_;

namespace {

void put(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// One folder state and the record it should load as.
struct PrefsCase {
  const char* name;
  const char* export_json;  // nullptr: no file
  const char* sql_json;     // nullptr: no file
  ex::ExportPrefs expected;
};

// Starts from the defaults, so a case names just the fields it expects to differ.
ex::ExportPrefs with(auto change) {
  ex::ExportPrefs p;
  change(p);
  return p;
}

TEST(ExportPrefs, LoadsFilesIntoRecords) {
  // Several refused files carry a valid "header": false beside the error. Were the good part kept,
  // the record would differ from the defaults and the case would fail.
  const PrefsCase cases[] = {
      {"no files give defaults", nullptr, nullptr, {}},
      {"partial object keeps other defaults", R"({"format": "xlsx"})", nullptr,
       with([](auto& p) { p.format = ex::Format::Xlsx; })},
      {"nested partial object", R"({"csv": {"delimiter": ";", "bom": true}, "tsv": {"delimiter": null}})", nullptr,
       with([](auto& p) {
         p.csv.delimiter = U';';
         p.csv.bom = true;
       })},
      {"non-ASCII delimiter", R"({"csv": {"delimiter": "§", "quote": "'"}})", nullptr, with([](auto& p) {
         // This delimiter is one character but two bytes in UTF-8, so a length check in bytes
         // would refuse it.
         p.csv.delimiter = U'§';
         p.csv.quote = U'\'';
       })},
      {"unknown format makes the file absent", R"({"format": "pdf", "header": false})", nullptr, {}},
      {"unknown line ending", R"({"header": false, "csv": {"line_ending": "cr"}})", nullptr, {}},
      {"duplicate top-level key", R"({"header": false, "header": false})", nullptr, {}},
      {"duplicate nested key", R"({"header": false, "tsv": {"bom": true, "bom": true}})", nullptr, {}},
      {"trailing data", R"({"header": false} x)", nullptr, {}},
      {"wrong type", R"({"header": "no"})", nullptr, {}},
      {"two-character delimiter", R"({"csv": {"delimiter": ";;"}, "header": false})", nullptr, {}},
      {"unknown keys are skipped", R"({"header": false, "colour": "red"})", nullptr,
       with([](auto& p) { p.header = false; })},
      {"sql settings only from sql-export.json", R"({"sql": {"batch": 1}})", R"({"batch": 100, "mode": "upsert"})",
       with([](auto& p) {
         // The batch is 100 from the SQL file, not the 1 that export.json offers.
         p.sql.batch = 100;
         p.sql.mode = ex::InsertMode::Upsert;
       })},
      {"sql object of export.json alone is ignored", R"({"sql": {"batch": 1, "structure": true}})", nullptr, {}},
      {"malformed sql-export.json gives sql defaults", R"({"header": false})", R"({"batch": -1})",
       with([](auto& p) { p.header = false; })},
      {"duplicate key in sql-export.json", nullptr, R"({"batch": 1, "batch": 2})", {}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so a file written for one can't stand in for the missing file of
    // the next.
    tavix_test::TempDir dir;
    if (c.export_json) put(dir.path() / "export.json", c.export_json);
    if (c.sql_json) put(dir.path() / "sql-export.json", c.sql_json);
    EXPECT_EQ(ex::ExportPrefs::load_from(dir.path()), c.expected) << c.name;
  }
}

TEST(ExportPrefs, SaveWritesBothFilesAndLoadsBack) {
  tavix_test::TempDir dir;
  ex::ExportPrefs p;
  p.format = ex::Format::Tsv;
  p.header = false;
  p.csv.delimiter = U'|';
  p.csv.null_text = "N/A";
  p.tsv.line_ending = ex::LineEnding::Crlf;
  p.sql.mode = ex::InsertMode::InsertIgnore;
  p.sql.batch = 7;
  p.save_to(dir.path());
  EXPECT_EQ(ex::ExportPrefs::load_from(dir.path()), p);
  // No temporary sibling is left behind by the atomic writes; each file
  // keeps the lock file its writers share.
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
  // Directory entries come in no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"export.json", "export.json.lock", "sql-export.json", "sql-export.json.lock"}));
}

// Each child loads once and then saves 40 times, changing only its own fields. Its copy of the
// other child's fields is soon out of date, so a save that wrote the whole record back would undo
// the other's work. Both files are contested, as each child changes a field in either.
TEST(ExportPrefs, TwoProcessesSavingAtOnceLoseNothing) {
  tavix_test::TempDir dir;
  constexpr int kEach = 40;
  const int good = tavix_test::race_children(2, [&](int child) {
    ex::ExportPrefs p = ex::ExportPrefs::load_from(dir.path());
    for (int i = 0; i < kEach; ++i) {
      if (child == 0) {
        p.csv.null_text = "null " + std::to_string(i);
        // The last round has i = 39, which leaves a batch of 40, the value of kEach, and, since 39
        // is odd, structure set to true.
        p.sql.batch = static_cast<std::uint64_t>(i) + 1;
      } else {
        p.tsv.null_text = "tsv " + std::to_string(i);
        p.sql.structure = i % 2 == 1;
      }
      p.save_to(dir.path());
    }
    return true;
  });
  ASSERT_EQ(good, 2);
  const ex::ExportPrefs back = ex::ExportPrefs::load_from(dir.path());
  EXPECT_EQ(back.csv.null_text, "null " + std::to_string(kEach - 1));
  EXPECT_EQ(back.tsv.null_text, "tsv " + std::to_string(kEach - 1));
  EXPECT_EQ(back.sql.batch, std::uint64_t{kEach});
  EXPECT_TRUE(back.sql.structure);
}

TEST(ExportPrefs, FileTextsHaveTheStoredLayout) {
  // Pins the text of the file itself, key order and indentation included, which a round trip
  // through save and load would not notice.
  EXPECT_EQ(ex::SqlOptions{}.to_json(),
            "{\n  \"mode\": \"insert\",\n  \"include_database\": false,\n  \"include_auto_increment\": true,\n"
            "  \"structure\": false,\n  \"batch\": 500\n}");
  const std::string text = ex::ExportPrefs{}.to_json();
  EXPECT_NE(text.find("\"csv\": {\n    \"delimiter\": null,\n    \"quote\": \"\\\"\",\n    \"line_ending\": \"lf\""),
            std::string::npos)
      << text;
  // Key order is compared by position in the text.
  EXPECT_LT(text.find("\"format\""), text.find("\"header\""));
  EXPECT_LT(text.find("\"tsv\""), text.find("\"sql\""));
}

TEST(ExportPrefs, DataFolderIsUsedByDefault) {
  // Has to exist before save(), which is given no folder and looks for the default one.
  tavix_test::TempHome home;
  ex::ExportPrefs p;
  p.format = ex::Format::Markdown;
  p.sql.batch = 3;
  p.save();
  EXPECT_EQ(ex::ExportPrefs::load(), p);
  // The SQL options can be loaded without the rest and must see the same saved batch.
  EXPECT_EQ(ex::SqlOptions::load().batch, 3u);
}

}  // namespace

namespace {

TEST(ExportPrefs, ASpecialFileReadsAsTheDefaults) {
  for (auto kind : tavix_test::kSpecials) {
    SCOPED_TRACE(tavix_test::special_name(kind));
    tavix_test::TempDir tmp;
    tavix_test::make_special(tmp.path() / std::string(ex::kPrefsFile), kind);
    tavix_test::make_special(tmp.path() / std::string(ex::kSqlPrefsFile), kind);
    // The load runs under reads_in_time, so it has to return as well as give the defaults. Both
    // files are special here, which puts both halves of the record to the test.
    EXPECT_TRUE(tavix_test::reads_in_time(
        [&] { return ex::ExportPrefs::load_from(tmp.path()).to_json() == ex::ExportPrefs{}.to_json(); }));
  }
}

}  // namespace
