// Workbooks checked by real tools: unzip, xmllint and a headless LibreOffice.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "case_file.hpp"
#include "tavix/export/writer.hpp"
#include "test_support.hpp"
#include "zip_reader.hpp"

namespace ex = tavix_core::export_;

namespace {

using export_cases::col;

// Runs cmd through the system shell and returns its standard output and error output mixed
// together. `rc` gets the raw value from pclose, a wait status and not a plain exit code, or -1
// when the pipe could not be opened; 0 means success.
std::string shell(const std::string& cmd, int* rc = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int status = p ? pclose(p) : -1;
  if (rc) *rc = status;
  return out;
}

// `command -v` exits with 0 only when the shell can find the tool, so its printed path can be
// thrown away.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Book {
  const char* name;
  std::vector<tavix_core::ColumnMeta> cols;
  std::vector<std::vector<std::optional<std::string>>> rows;
  bool header = true;
  // Compared with the row count the writer reports: the export goes on while that count is below
  // this value. UINT64_MAX therefore lets every row through.
  std::uint64_t stop_after = UINT64_MAX;
  /// The CSV a spreadsheet program reads back.
  std::string csv;
};

// Cells are added in one flat run, row after row, so a row must hold exactly one cell per column
// or later cells would shift into the wrong columns.
std::shared_ptr<tavix_core::ResultSet> result_of(const Book& b) {
  auto rs = tavix_core::ResultSet::create("SELECT", b.cols);
  tavix_core::RowBatch batch(b.cols.size());
  for (const auto& row : b.rows)
    for (const auto& cell : row) batch.add_or_null(cell);
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  return rs;
}

std::filesystem::path write_book(const Book& b, const std::filesystem::path& dir) {
  auto rs = result_of(b);
  ex::ExportOptions o;
  o.format = ex::Format::Xlsx;
  o.header = b.header;
  auto path = dir / (std::string(b.name) + ".xlsx");
  std::ofstream out(path, std::ios::binary);
  // The first callback writes the bytes to the file, the second answers whether to go on. A stop
  // asked for by the second one still has to count as a successful export.
  auto n = ex::write_progress(
      *rs, o, {},
      [&](std::string_view bytes) -> tavix_core::Status {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {};
      },
      [&](std::uint64_t rows) { return rows < b.stop_after; });
  EXPECT_TRUE(n.ok());
  return path;
}

// The order matters: the golden file test takes the first book. Names must differ, because they
// become the file names in one shared folder.
std::vector<Book> books() {
  std::vector<Book> out;
  out.push_back({"basic",
                 {col("id", 0), col("name", 3)},
                 {{"1", "Ann"}, {"2", std::nullopt}},
                 true,
                 UINT64_MAX,
                 "id,name\n1,Ann\n2,\n"});
  // The 20-digit integer is beyond what a double holds exactly, yet every digit must come back.
  // The control characters 0x01 and 0x0c vanish while the tab stays. The literal is split because
  // the `b` would otherwise be read as part of the hex escape.
  out.push_back({"digits",
                 {col("big", 0), col("f", 1), col("text", 3)},
                 {{"12345678901234567890", "1e5",
                   "a\x01\x0c"
                   "b\tc"},
                  {"-7", "nan", "<&>\"'"}},
                 true,
                 UINT64_MAX,
                 "big,f,text\n12345678901234567890,100000,ab\tc\n-7,nan,\"<&>\"\"'\"\n"});
  // Header off leaves row 1 empty; NULL cells are gaps.
  out.push_back({"gaps",
                 {col("a", 3), col("b", 3), col("c", 3)},
                 {{std::nullopt, "x", std::nullopt}, {"p", std::nullopt, "q"}},
                 false,
                 UINT64_MAX,
                 ",,\n,x,\np,,q\n"});
  out.push_back({"nocolumns", {}, {}, true, UINT64_MAX, "\n"});
  // The limit is 1 but 2048 of the 3000 rows are expected, since the progress answer takes effect
  // after a block of rows, not after a single row.
  Book stopped{"stopped", {col("n", 0)}, {}, true, 1, "n\n"};
  for (int i = 0; i < 3000; ++i) stopped.rows.push_back({std::to_string(i)});
  for (int i = 0; i < 2048; ++i) stopped.csv += std::to_string(i) + "\n";
  out.push_back(std::move(stopped));
  // A sheet of several compressed blocks (of 1 MiB of markup each).
  Book blocks{"blocks", {col("n", 0), col("t", 3)}, {}, true, UINT64_MAX, "n,t\n"};
  // The expected CSV needs no quotes here: the text has markup characters but no comma, quote or
  // line break.
  for (int i = 0; i < 40000; ++i) {
    blocks.rows.push_back({std::to_string(i), "text <&> " + std::to_string(i * 7)});
    blocks.csv += std::to_string(i) + ",text <&> " + std::to_string(i * 7) + "\n";
  }
  out.push_back(std::move(blocks));
  return out;
}

TEST(XlsxTools, ArchivesAndPartsPassZipAndXmlTools) {
  if (!have("unzip") || !have("xmllint")) {
    // On CI a missing tool fails the test, so the checks can't quietly drop out there; elsewhere
    // it is only skipped.
    if (tavix_test::in_ci()) FAIL() << "unzip and xmllint are needed";
    GTEST_SKIP() << "unzip or xmllint missing";
  }
  tavix_test::TempDir dir;
  for (const auto& b : books()) {
    const auto path = write_book(b, dir.path());
    int rc = 0;
    const std::string tested = shell("unzip -t " + path.string(), &rc);
    EXPECT_EQ(rc, 0) << b.name << "\n" << tested;
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    const std::string listing = shell("unzip -Zv " + path.string());
    // The fixed parts stored, the sheet deflated.
    std::size_t stored = 0, deflated = 0, dated = 0;
    // The label is 19 characters long, so the search for the method word starts right behind it.
    // The `++at` moves past the current match, without which the loop would find it again forever.
    for (std::size_t at = 0; (at = listing.find("compression method:", at)) != std::string::npos; ++at) {
      const std::size_t word = listing.find_first_not_of(' ', at + 19);
      stored += listing.compare(word, 4, "none") == 0;
      deflated += listing.compare(word, 8, "deflated") == 0;
    }
    // All six entries must carry this fixed date, the earliest a zip entry can hold, so the time
    // of the export leaves no trace in them.
    for (std::size_t at = 0; (at = listing.find("1980 Jan 1 00:00:00", at)) != std::string::npos; ++at) ++dated;
    EXPECT_EQ(stored, 5u) << listing;
    EXPECT_EQ(deflated, 1u) << listing;
    EXPECT_EQ(dated, 6u) << listing;
    const auto parts = dir.path() / (std::string(b.name) + "-parts");
    shell("unzip -q -o " + path.string() + " -d " + parts.string());
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
      // The single quotes keep the shell from reading the brackets in `[Content_Types].xml` as a
      // file name pattern.
      const std::string lint = shell("xmllint --noout '" + (parts / part).string() + "'", &rc);
      EXPECT_EQ(rc, 0) << b.name << " " << part << "\n" << lint;
    }
  }
}

TEST(XlsxTools, SheetMatchesTheGoldenFile) {
  tavix_test::TempDir dir;
  const auto path = write_book(books()[0], dir.path());
  const std::string sheet = export_zip::sheet(slurp(path));
  const std::string golden = slurp(tavix_test::source_dir() / "tests/fixtures/export/golden_sheet1.xml");
  // A missing golden file reads as an empty string, and so does a sheet from an unsound archive;
  // without this check the two would compare equal.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(sheet, golden);
}

TEST(XlsxTools, SpreadsheetReadsEveryCellBack) {
  if (!have("soffice")) {
    if (tavix_test::in_ci()) FAIL() << "soffice (libreoffice-calc-nogui) is needed";
    GTEST_SKIP() << "soffice missing";
  }
  tavix_test::TempDir dir;
  std::string files;
  const auto all = books();
  for (const auto& b : all) files += " " + write_book(b, dir.path()).string();
  // A separate profile folder keeps this run apart from the user's own settings and from an office
  // instance that is already open.
  const auto profile = dir.path() / "lo-profile";
  int rc = 0;
  const std::string out = shell("soffice -env:UserInstallation=file://" + profile.string() +
                                    " --headless --convert-to csv --outdir " + dir.path().string() + files,
                                &rc);
  ASSERT_EQ(rc, 0) << out;
  // The converter names its output after the workbook, so one run over all files gives one CSV per
  // book.
  for (const auto& b : all) EXPECT_EQ(slurp(dir.path() / (std::string(b.name) + ".csv")), b.csv) << b.name;
}

}  // namespace
