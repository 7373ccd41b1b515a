/*
 * Exercises the export writers on result sets built in memory, from text case files and in code.
 * Options and the vectors they refer to are held together in one record, and a helper streams the
 * output into a string for comparison. The streaming tests cover sets that are still filling,
 * stopped, failed or refused by the receiver; the rest cover the small text helpers, Excel
 * workbooks with their limits and the framed text table.
 */
#include "tavix/export/writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "case_file.hpp"
#include "tavix/export/text_table.hpp"
#include "tavix/export/xlsx.hpp"
#include "tavix/export/xlsx_limits.hpp"
#include "tavix/text/utf8.hpp"
#include "test_support.hpp"
#include "zip_reader.hpp"

namespace ex = tavix_core::export_;
using tavix_core::Driver;

namespace {

using export_cases::col;

// Owns the vectors that the spans in o refer to. It has to outlive the write, and its vectors must
// not grow once the spans are set. The default stop_after lies beyond any real row count, so such
// a run goes to the end.
struct WriterRun {
  ex::ExportOptions o;
  tavix_core::sql::ValueQuoting q;
  std::vector<std::size_t> keys, columns, generated;
  std::vector<std::uint32_t> rows;
  std::uint64_t stop_after = UINT64_MAX;
};

// Tries the ten enumerators against the library's own names. An unknown name records a failure and
// goes on as CSV, so the remaining cases still run.
ex::Format format_of(const std::string& s) {
  for (int i = 0; i < 10; ++i)
    if (ex::format_name(static_cast<ex::Format>(i)) == s) return static_cast<ex::Format>(i);
  ADD_FAILURE() << "unknown format " << s;
  return ex::Format::Csv;
}

// Turns the strings of a case into options. A switch is on only for "1", and an unknown key is a
// failure, so a misspelt setting in a case file can't pass unnoticed. The map is sorted by key, so
// the order of settings in the file has no effect.
void apply(WriterRun& run, const std::map<std::string, std::string>& settings) {
  auto& o = run.o;
  for (const auto& [k, v] : settings) {
    if (k == "format")
      o.format = format_of(v);
    else if (k == "header")
      o.header = v == "1";
    else if (k == "driver")
      o.driver = *tavix_core::driver_from_text(v);
    else if (k == "table")
      o.table = v;
    else if (k == "database")
      o.database = v;
    else if (k == "mode")
      o.sql.mode = v == "insert_ignore" ? ex::InsertMode::InsertIgnore
                   : v == "replace"     ? ex::InsertMode::Replace
                   : v == "upsert"      ? ex::InsertMode::Upsert
                                        : ex::InsertMode::Insert;
    else if (k == "batch")
      o.sql.batch = std::stoull(v);
    else if (k == "delimiter")
      o.csv.delimiter = static_cast<char32_t>(static_cast<unsigned char>(v[0]));
    else if (k == "quote")
      o.csv.quote = static_cast<char32_t>(static_cast<unsigned char>(v[0]));
    else if (k == "null")
      o.csv.null_text = v;
    else if (k == "bom")
      o.csv.bom = v == "1";
    else if (k == "crlf")
      o.csv.line_ending = v == "1" ? ex::LineEnding::Crlf : ex::LineEnding::Lf;
    else if (k == "include_database")
      o.sql.include_database = v == "1";
    else if (k == "include_auto_increment")
      o.sql.include_auto_increment = v == "1";
    else if (k == "structure")
      o.sql.structure = v == "1";
    else if (k == "ddl")
      o.ddl = v;
    else if (k == "keys")
      run.keys = export_cases::index_list(v);
    else if (k == "columns")
      run.columns = export_cases::index_list(v);
    else if (k == "rows")
      for (auto r : export_cases::index_list(v)) run.rows.push_back(static_cast<std::uint32_t>(r));
    else if (k == "overriding")
      o.overriding_system_value = v == "1";
    else if (k == "generated")
      run.generated = export_cases::index_list(v);
    else if (k == "settings")
      o.script_settings = v == "1";
    else if (k == "stop_after")
      run.stop_after = std::stoull(v);
    else if (k == "backslash_escapes")
      run.q.backslash_escapes = v == "1";
    else if (k == "standard_strings")
      run.q.standard_conforming_strings = v == "1";
    else
      ADD_FAILURE() << "unknown setting " << k;
  }
  // Set after the loop, when the vectors are complete: growing run.rows could move its storage and
  // leave a span pointing at the old place. A setting that is absent leaves the option at its
  // default, while an empty one gives an empty list.
  if (settings.count("keys")) o.keys = run.keys;
  if (settings.count("columns")) o.columns = run.columns;
  if (settings.count("generated")) o.generated = run.generated;
  if (settings.count("rows")) o.rows = run.rows;
  if (settings.count("ddl")) o.ddl = settings.at("ddl");
  if (settings.count("table")) o.table = settings.at("table");
  if (settings.count("database")) o.database = settings.at("database");
}

// Streams the export and returns whatever reached the sink, also when the run failed. The progress
// callback returns false once stop_after rows are out, which asks the writer to finish early. The
// count in written is left alone on failure.
std::string collect(const tavix_core::ResultSet& rs, const WriterRun& run, std::uint64_t* written = nullptr) {
  std::string text;
  auto n = ex::write_progress(
      rs, run.o, run.q,
      [&](std::string_view b) -> tavix_core::Status {
        text.append(b);
        return {};
      },
      [&](std::uint64_t rows) { return rows < run.stop_after; });
  EXPECT_TRUE(n.ok());
  if (written && n.ok()) *written = *n;
  return text;
}

// Each case file holds a result, the writer settings and the exact output.
TEST(ExportCases, EveryFixtureWritesItsOutput) {
  const auto folder = tavix_test::source_dir() / "tests/fixtures/export";
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".case") continue;
    for (const auto& c : export_cases::read_cases(entry.path().string())) {
      ++seen;
      auto rs = export_cases::result_of(c);
      // Made anew for each case, so no setting carries over to the next.
      WriterRun run;
      apply(run, c.settings);
      EXPECT_EQ(collect(*rs, run), c.expected) << entry.path().filename() << ": " << c.name;
    }
  }
  // Without this the test would pass on a folder that holds no cases.
  EXPECT_GT(seen, 0u);
}

// Row i is (i, "v" + i), with an integer and a text column. With complete false the set stays
// open, so that a test can end it with an error.
std::shared_ptr<tavix_core::ResultSet> numbers(std::size_t n, bool complete = true) {
  auto rs = tavix_core::ResultSet::create("SELECT", {col("id", 0), col("t", 3)});
  tavix_core::RowBatch batch(2);
  for (std::size_t i = 0; i < n; ++i) {
    batch.add(std::to_string(i));
    batch.add("v" + std::to_string(i));
  }
  rs->append(batch);
  if (complete) rs->complete(tavix_core::kStatusDone);
  return rs;
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // Moves on by one character after a hit, so overlapping matches would be counted too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Many rows go to a string on threads: the text is the one the streaming
// writer sends, byte for byte, whatever the cells hold.
TEST(ExportText, ManyRowsAsAStringMatchTheStream) {
  auto rs = tavix_core::ResultSet::create(
      "SELECT",
      {col("id", tavix_core::kKindInteger), col("t", tavix_core::kKindText), col("b", tavix_core::kKindBinary)});
  // Covers each reason to quote a field, NULL beside the empty string, bytes that are not UTF-8
  // and a sequence cut short. Some cells put the special character after 8 or 16 plain bytes,
  // where a scan that takes several bytes at a time would have its border.
  const std::optional<std::string> cells[] = {
      "plain",      "with,comma",       "say \"hi\"",         "two\nlines", "cr\rhere",
      std::nullopt, "\xFF\xFE-bad",     "\xC3\xA9t\xC3\xA9",  "tab\there",  "a longer cell, then a comma",
      "12345678\"", "abcdefgh\xC3\xA9", "0123456789abcdef\n", "",           "\xE2\x82"};
  constexpr std::size_t kRows = 70001;
  tavix_core::RowBatch batch(3);
  for (std::size_t i = 0; i < kRows; ++i) {
    batch.add(std::to_string(i));
    const auto& c = cells[i % std::size(cells)];
    c ? batch.add(*c) : batch.add_null();
    // The text column changes with every row and the binary one with every third, so the pairs
    // repeat only after 45 rows. Row 4 gets cells 4 and 1.
    const auto& b = cells[(i / 3) % std::size(cells)];
    b ? batch.add(*b) : batch.add_null();
  }
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  std::vector<std::uint32_t> picked;
  // 7919 is prime and does not divide 70001, so each row is picked exactly once but out of order:
  // row 1 gives 7919 and row 9 gives 1270.
  for (std::uint32_t r = 0; r < kRows; ++r)
    picked.push_back(static_cast<std::uint32_t>(std::uint64_t{r} * 7919 % kRows));
  // Swaps the last two columns and leaves out the first.
  const std::vector<std::size_t> columns{2, 1};
  struct Case {
    const char* name;
    ex::Format format;
    bool subset;
    // A plain function pointer, so the lambdas in the list can't capture anything.
    void (*set)(ex::ExportOptions&);
  };
  const Case cases[] = {
      {"CSV, every row and column", ex::Format::Csv, false, [](ex::ExportOptions&) {}},
      {"TSV, chosen rows and columns", ex::Format::Tsv, true, [](ex::ExportOptions&) {}},
      {"CSV with CRLF, BOM, NULL text and a semicolon", ex::Format::Csv, true,
       [](ex::ExportOptions& o) {
         o.csv.line_ending = ex::LineEnding::Crlf;
         o.csv.bom = true;
         o.csv.null_text = "NULL";
         o.csv.delimiter = U';';
       }},
      {"CSV with a non-ASCII delimiter and quote", ex::Format::Csv, false,
       [](ex::ExportOptions& o) {
         o.csv.delimiter = U'\u00A7';
         o.csv.quote = U'\u00AB';
       }},
  };
  for (const auto& c : cases) {
    WriterRun run;
    run.o.format = c.format;
    run.o.header = true;
    run.o.driver = Driver::Postgres;
    c.set(run.o);
    if (c.subset) {
      run.o.rows = std::span<const std::uint32_t>(picked);
      run.o.columns = std::span<const std::size_t>(columns);
    }
    const std::string streamed = collect(*rs, run);
    // The header and 70001 rows make at least 70002 line feeds in either selection, since the
    // picked rows are all rows in another order. Two equally short texts would therefore not pass.
    ASSERT_GT(count_of(streamed, "\n"), kRows) << c.name;
    // Compared inside EXPECT_TRUE so that a failure prints the case name and not both texts in
    // full.
    EXPECT_TRUE(ex::to_string(*rs, run.o, run.q) == streamed) << c.name;
  }
}

// A set still filling on another thread: every row comes out once, and the
// document is closed after the final row.
TEST(ExportStreaming, FollowsAFillingSetToTheFinalCount) {
  for (ex::Format f : {ex::Format::Json, ex::Format::Insert, ex::Format::Csv}) {
    auto rs = tavix_core::ResultSet::create("SELECT", {col("id", 0)});
    // The lambda holds its own shared pointer to the set. It adds 20 batches of 300 rows with
    // short pauses, so the writer can catch up and has to wait for more.
    std::thread filler([rs] {
      for (int b = 0; b < 20; ++b) {
        tavix_core::RowBatch batch(1);
        for (int i = 0; i < 300; ++i) batch.add(std::to_string(b * 300 + i));
        rs->append(batch);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      rs->complete(tavix_core::kStatusDone);
    });
    WriterRun run;
    run.o.format = f;
    std::uint64_t written = 0;
    const std::string text = collect(*rs, run, &written);
    // No fatal assertion may stand between the start of the thread and this line: it would leave
    // the function with the thread still joinable, which ends the program.
    filler.join();
    EXPECT_EQ(written, 6000u);
    if (f == ex::Format::Json) {
      EXPECT_EQ(count_of(text, "{\"id\":"), 6000u);
      EXPECT_NE(text.find("{\"id\":5999}\n]\n"), std::string::npos);
    } else if (f == ex::Format::Insert) {
      // 6000 rows at the default batch of 500 make 12 statements.
      EXPECT_EQ(count_of(text, "INSERT INTO"), 12u);
      EXPECT_EQ(text.substr(text.size() - 8), "(5999);\n");
    } else {
      // One line for each row and one for the header.
      EXPECT_EQ(count_of(text, "\n"), 6001u);
    }
  }
}

// A stop after the first chunk still gives a closed document of 2048 rows.
TEST(ExportStreaming, StopAfterFirstChunkClosesTheDocument) {
  auto rs = numbers(5000);
  WriterRun run;
  // The callback first hears of 2048 rows, which is not below 1, so the run ends there.
  run.stop_after = 1;
  run.o.format = ex::Format::Json;
  std::uint64_t written = 0;
  std::string text = collect(*rs, run, &written);
  EXPECT_EQ(written, 2048u);
  EXPECT_EQ(count_of(text, "{\"id\":"), 2048u);
  EXPECT_EQ(text.substr(text.size() - 26), "{\"id\":2047,\"t\":\"v2047\"}\n]\n");

  run.o.format = ex::Format::Insert;
  text = collect(*rs, run, &written);
  // Four full batches hold 2000 rows and the fifth statement holds the other 48.
  EXPECT_EQ(count_of(text, "INSERT INTO"), 5u);
  // The stop falls inside a batch, so the semicolon comes on a line of its own instead of right
  // after the last row.
  EXPECT_EQ(text.substr(text.size() - 20), "  (2047, 'v2047')\n;\n") << text.substr(text.size() - 40);

  run.o.format = ex::Format::Xlsx;
  text = collect(*rs, run, &written);
  EXPECT_EQ(written, 2048u);
  // A ZIP file without a comment ends in a 22-byte record that starts with this signature, so the
  // archive was closed properly.
  EXPECT_EQ(text.substr(text.size() - 22, 4), "PK\x05\x06");
  const std::string sheet = export_zip::sheet(text);
  // Row 1 of the sheet is the header, so the 2048 data rows end at sheet row 2049.
  EXPECT_NE(sheet.find("<row r=\"2049\">"), std::string::npos);
  EXPECT_EQ(sheet.find("<row r=\"2050\">"), std::string::npos);
  EXPECT_EQ(sheet.substr(sheet.size() - 12), "</worksheet>") << sheet.substr(sheet.size() - 60);
}

// SQL Server takes at most 1000 rows per INSERT ... VALUES, whatever the batch.
TEST(ExportStreaming, SqlServerBatchesStopAtOneThousandRows) {
  auto rs = numbers(2500);
  WriterRun run;
  run.o.format = ex::Format::Insert;
  run.o.sql.batch = 5000;
  run.o.driver = Driver::Mssql;
  std::string text = collect(*rs, run);
  // Statements of 1000, 1000 and 500 rows. The first ends with id 999, as the ids start at 0.
  EXPECT_EQ(count_of(text, "INSERT INTO"), 3u);
  EXPECT_NE(text.find("  (999, N'v999');\nINSERT INTO"), std::string::npos);
  // The same batch of 5000 is not cut for PostgreSQL, which shows that the cap belongs to the
  // driver.
  run.o.driver = Driver::Postgres;
  text = collect(*rs, run);
  EXPECT_EQ(count_of(text, "INSERT INTO"), 1u);
}

// A statement that fails after 10 rows: the 10 rows are written and the
// document ends normally.
TEST(ExportStreaming, FailedSetClosesNormally) {
  // Left open because fail() is what ends this set.
  auto rs = numbers(10, false);
  rs->fail("connection lost");
  WriterRun run;
  run.o.format = ex::Format::Json;
  std::uint64_t written = 0;
  const std::string text = collect(*rs, run, &written);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(text.substr(text.size() - 12), "\"t\":\"v9\"}\n]\n");
  // Ten rows need nine separators, so none is left before the closing bracket.
  EXPECT_EQ(count_of(text, "},"), 9u);
}

TEST(ExportStreaming, SinkErrorEndsTheRun) {
  // More rows than the 2048 of one chunk, so the sink is called a second time.
  auto rs = numbers(5000);
  int calls = 0;
  ex::ExportOptions o;
  auto n = ex::write(*rs, o, {}, [&](std::string_view) -> tavix_core::Status {
    if (++calls == 2) return tavix_core::Error::io("disk full");
    return {};
  });
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().text(), "disk full");
  // The writer must not call the sink again once it has returned an error.
  EXPECT_EQ(calls, 2);
}

TEST(ExportHelpers, CsvField) {
  // A field is quoted when it holds the delimiter, the quote, a line feed or a carriage return,
  // and quotes inside are doubled. The text a,b shows that this depends on the delimiter in use:
  // it is quoted for a comma and left alone for a tab.
  struct {
    const char* in;
    char32_t delim, quote;
    const char* out;
  } cases[] = {
      {"plain", U',', U'"', "plain"},
      {"a,b", U',', U'"', "\"a,b\""},
      {"say \"hi\"", U',', U'"', "\"say \"\"hi\"\"\""},
      {"line\nbreak", U',', U'"', "\"line\nbreak\""},
      {"cr\r", U',', U'"', "\"cr\r\""},
      {"a,b", U'\t', U'"', "a,b"},
      {"a\tb", U'\t', U'"', "\"a\tb\""},
      {"it's", U';', U'\'', "'it''s'"},
      {"x§y", U'§', U'"', "\"x§y\""},
      {"", U',', U'"', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ex::csv_field(c.in, c.delim, c.quote), c.out) << c.in;
}

TEST(ExportHelpers, StripLimit) {
  // Only a final LIMIT with plain numbers is removed, along with closing semicolons and white
  // space. A comment after it, ALL, a parameter or a closing parenthesis keeps it in place, and
  // unlimit must not be taken for the keyword.
  const std::pair<const char*, const char*> cases[] = {
      {"select * from t limit 100;", "select * from t"},
      {"SELECT 1 LIMIT 5, 10;;", "SELECT 1"},
      {"SELECT 1 limit 10 OFFSET 40", "SELECT 1"},
      {"SELECT 1 LIMIT 10 -- ten\n  ", "SELECT 1 LIMIT 10 -- ten"},
      {"SELECT unlimit 5", "SELECT unlimit 5"},
      {"SELECT 1;", "SELECT 1"},
      {"SELECT * FROM (SELECT 1 LIMIT 1)", "SELECT * FROM (SELECT 1 LIMIT 1)"},
      {"SELECT 1 LIMIT ALL", "SELECT 1 LIMIT ALL"},
      {"SELECT 1 LIMIT $1", "SELECT 1 LIMIT $1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ex::strip_limit(in), out) << in;
}

TEST(ExportHelpers, HtmlEscape) {
  EXPECT_EQ(ex::html_escape("a & b <c> \"d\" 'e'"), "a &amp; b &lt;c&gt; &quot;d&quot; 'e'");
  // An entity in the input is plain text and is escaped again. Ampersands must not be replaced
  // after the other characters, or the &lt; just written would turn into &amp;lt;.
  EXPECT_EQ(ex::html_escape("&amp;"), "&amp;amp;");
}

TEST(ExportHelpers, ColumnLetters) {
  // The index counts from 0 and the letters have no zero digit, so Z at 25 is followed by AA at
  // 26, and ZZ at 701 by AAA. XFD is the last of the 16384 columns a sheet can have.
  const std::pair<std::size_t, const char*> cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},    {27, "AB"},
                                                       {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& [j, s] : cases) EXPECT_EQ(ex::col_letter(j), s) << j;
}

TEST(ExportHelpers, XlsxNumberOrText) {
  // Both the kind and the text decide: 42 in a text column stays text, and so does a number cell
  // that holds an empty string, hex or a word such as nan. Fifteen digits still fit a double
  // exactly, twenty do not.
  struct {
    std::uint8_t kind;
    const char* text;
    bool number;
  } cases[] = {
      {0, "42", true},
      {1, "1e5", true},
      {1, "-0.5", true},
      {2, "123456789012345", true},
      {0, "12345678901234567890", false},  // past a double's digits
      {1, "nan", false},
      {1, "inf", false},
      {1, "Infinity", false},
      {3, "42", false},
      {0, "", false},
      {0, "0x1F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ex::xlsx_number(c.kind, c.text), c.number) << c.text;
  // Control characters and the code points U+FFFE and U+FFFF are not allowed in XML 1.0 and are
  // dropped, while the replacement character U+FFFD at the end stays.
  EXPECT_EQ(ex::xml_escape("a\x01\x0c<b>\t\n\r\xEF\xBF\xBE\xEF\xBF\xBFz\xEF\xBF\xBD"),
            "a&lt;b&gt;\t\n&#13;z\xEF\xBF\xBD");
}

// The sheet holds bytes as hex text, a bit value as a number and a
// carriage return as a character reference (a reader keeps it).
TEST(ExportXlsx, BinaryBitAndCarriageReturnCells) {
  auto rs = tavix_core::ResultSet::create("SELECT", {col("b", 8), col("bit", 9), col("t", 3)});
  tavix_core::RowBatch batch(3);
  batch.add(std::string_view("\x80\xFF", 2));
  // The bytes are read as one big-endian number: 3 * 256 + 255 = 1023.
  batch.add(std::string_view("\x03\xFF", 2));
  batch.add("a\rb");
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  ex::ExportOptions o;
  o.format = ex::Format::Xlsx;
  WriterRun run;
  run.o = o;
  const std::string book = export_zip::sheet(collect(*rs, run));
  EXPECT_NE(book.find("<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">0x80FF</t></is></c>"),
            std::string::npos);
  EXPECT_NE(book.find("<c r=\"B2\"><v>1023</v></c>"), std::string::npos);
  EXPECT_NE(book.find(">a&#13;b</t>"), std::string::npos);
}

// A sheet of many compression rounds reads back whole, every row in order,
// and is stored deflated, the fixed parts as they are.
TEST(ExportXlsx, LargeSheetIsDeflatedWhole) {
  constexpr int kRows = 60000;
  auto rs = numbers(kRows);
  WriterRun run;
  run.o.format = ex::Format::Xlsx;
  const std::string book = collect(*rs, run);
  int method = -1;
  const auto sheet = export_zip::part(book, "xl/worksheets/sheet1.xml", &method);
  ASSERT_TRUE(sheet) << "the sheet's sizes or CRC do not match its data";
  // In a ZIP file method 8 means deflated and 0 means stored without compression.
  EXPECT_EQ(method, 8);
  EXPECT_GT(sheet->size(), 4u * book.size());
  std::size_t at = 0;
  // Checks every 997th row. Each search starts at the previous hit, so a row out of order is not
  // found. Row k stands on sheet row k + 2, after the header and counting from 1: the value 997 is
  // in A999.
  for (int k = 0; k < kRows; k += 997) {
    at = sheet->find("<row r=\"" + std::to_string(k + 2) + "\"><c r=\"A" + std::to_string(k + 2) + "\"><v>" +
                         std::to_string(k) + "</v>",
                     at);
    ASSERT_NE(at, std::string::npos) << k;
  }
  EXPECT_EQ(count_of(*sheet, "<row "), std::size_t{kRows} + 1);
  ASSERT_TRUE(export_zip::part(book, "xl/styles.xml", &method));
  EXPECT_EQ(method, 0);
}

// The sheet's temporary file cannot be made: the export fails with the
// reason and writes nothing.
TEST(ExportXlsx, MissingTemporaryFolderFailsTheExport) {
  const char* old = std::getenv("TMPDIR");
  // Copied at once, because changing the environment may invalidate the pointer that getenv
  // returned.
  const std::string kept = old ? old : "";
  tavix_test::TempDir dir;
  ::setenv("TMPDIR", (dir.path() / "gone").c_str(), 1);
  auto rs = numbers(5);
  ex::ExportOptions o;
  o.format = ex::Format::Xlsx;
  std::size_t bytes = 0;
  auto n = ex::write_progress(
      *rs, o, {},
      [&](std::string_view b) -> tavix_core::Status {
        bytes += b.size();
        return {};
      },
      [](std::uint64_t) { return true; });
  // Restored before the first fatal assertion, which would leave the function and hand the missing
  // folder to the tests that follow.
  if (old)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().text(), "Couldn't create the sheet's temporary file: No such file or directory");
  EXPECT_EQ(bytes, 0u);
}

TEST(ExportXlsx, LimitsFailBeforeAnythingIsWritten) {
  auto rs = numbers(20);
  ex::ExportOptions o;
  o.format = ex::Format::Xlsx;
  // A null message marks the size limit, where only the start of the text is compared. In the
  // other two cases one limit is lowered below what the 20 rows and 2 columns need.
  struct {
    ex::XlsxLimits limits;
    const char* message;
  } cases[] = {
      {{.rows = 10, .columns = 16384, .bytes = 0xFFFFFFFF},
       "An Excel sheet holds at most 10 rows; this export has more."},
      {{.rows = 1048576, .columns = 1, .bytes = 0xFFFFFFFF},
       "An Excel sheet holds at most 1 columns; this export has 2."},
      {{.rows = 1048576, .columns = 16384, .bytes = 2000}, nullptr},
  };
  for (const auto& c : cases) {
    std::size_t bytes = 0;
    auto n = ex::write_progress(
        *rs, o, {},
        [&](std::string_view b) -> tavix_core::Status {
          bytes += b.size();
          return {};
        },
        [](std::uint64_t) { return true; }, c.limits);
    ASSERT_FALSE(n.ok());
    if (c.message) {
      EXPECT_EQ(n.error().text(), c.message);
    } else
      EXPECT_NE(n.error().text().find("An Excel workbook holds at most"), std::string::npos);
    // Also holds for the size limit, so the workbook's size has to be known before the first byte
    // reaches the sink.
    EXPECT_EQ(bytes, 0u);
  }
  // 20 data rows fit in 21 sheet rows.
  auto n = ex::write_progress(
      *rs, o, {}, [](std::string_view) -> tavix_core::Status { return {}; }, [](std::uint64_t) { return true; },
      {.rows = 21});
  EXPECT_TRUE(n.ok());
}

TEST(TextTable, FitsAndAligns) {
  // Widths count characters and not bytes, so éé fits into 2. A text that is too long keeps one
  // character less than the width to make room for the ellipsis, and width 0 still shows the
  // ellipsis.
  const std::pair<std::pair<const char*, std::size_t>, const char*> fits[] = {
      {{"abc", 3}, "abc"}, {{"abcd", 3}, "ab…"}, {{"éé", 2}, "éé"}, {{"日本語", 2}, "日…"}, {{"x", 0}, "…"}};
  for (const auto& [in, out] : fits) EXPECT_EQ(ex::fit_text(in.first, in.second), out) << in.first;

  auto rs = tavix_core::ResultSet::create("SELECT", {col("id", 0), col("name", 3), col("n", 0)});
  tavix_core::RowBatch batch(3);
  // Values fill the rows from left to right: the last of these starts row 2, the two NULLs finish
  // it, and the three values after them make row 3.
  for (auto s : {"1", "ann", "5", "22"}) batch.add(s);
  batch.add_null();
  batch.add_null();
  batch.add("3");
  batch.add("é\nx");
  batch.add(std::string(300, 'z'));
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  std::string text;
  auto n = ex::write_text(*rs, std::nullopt, [&](std::string_view b) -> tavix_core::Status {
    text.append(b);
    return {};
  });
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3u);
  // A column is at most 120 characters wide, so the 300 letters are cut to 119 and an ellipsis.
  // The rule is 122 long because of the space on either side.
  const std::string z120 = std::string(119, 'z') + "…";
  const std::string dash(122, '-');
  // Integer columns are aligned to the right, also for NULL, and text to the left. The line feed
  // inside a cell is shown as a sign so that the row stays on one line.
  EXPECT_EQ(text, "+----+------+" + dash + "+\n| id | name | n" + std::string(119, ' ') + " |\n+----+------+" + dash +
                      "+\n|  1 | ann  | " + std::string(119, ' ') + "5 |\n| 22 | NULL | " + std::string(116, ' ') +
                      "NULL |\n|  3 | é⏎x  | " + z120 + " |\n+----+------+" + dash + "+\n3 rows in set\n");
  // One string of the same table, in a given order too.
  const auto copy = ex::text_copy(*rs, std::nullopt);
  EXPECT_EQ(copy.text, text);
  EXPECT_EQ(copy.rows, 3u);
  // Row indexes in the order wanted. Row 1, the one with id 22, is left out.
  const std::uint32_t order[] = {2, 0};
  const auto ordered = ex::text_copy(*rs, std::span<const std::uint32_t>(order));
  EXPECT_EQ(ordered.rows, 2u);
  EXPECT_LT(ordered.text.find("|  3 |"), ordered.text.find("|  1 |"));
  EXPECT_EQ(ordered.text.find("| 22 |"), std::string::npos);
  auto one = numbers(1);
  text.clear();
  (void)ex::write_text(*one, std::nullopt, [&](std::string_view b) -> tavix_core::Status {
    text.append(b);
    return {};
  });
  EXPECT_NE(text.find("\n1 row in set\n"), std::string::npos);
  // Measured on the first row only: the later, longer cell is cut.
  const auto t = ex::TextTable::measure(*rs, 1);
  // The widths are those of the headers id and name and of the single digit 5. With a width of 1
  // the long cell shrinks to the ellipsis alone.
  EXPECT_EQ(t.widths, (std::vector<std::size_t>{2, 4, 1}));
  EXPECT_EQ(t.row(*rs, *rs->rows(), 2), "|  3 | é⏎x  | … |");
}

// A column is as wide as its widest shown text, which can have more
// characters than the cell has bytes (NULL, hex, bit numbers) or fewer.
TEST(TextTable, WidthsAreOfTheShownText) {
  using namespace std::string_literals;
  auto rs = tavix_core::ResultSet::create(
      "SELECT", {col("a", 3), col("b", tavix_core::kKindBinary), col("c", tavix_core::kKindBit), col("d", 3)});
  tavix_core::RowBatch batch(4);
  // The strings need the s suffix because one holds zero bytes, at which a plain C string would
  // end.
  for (const auto& v :
       {"éé"s, "\xFF"s, "\x03\xE8"s, "x"s, "xyz"s, "\xFE\x01\x02"s, "\x01\x00\x00"s, "\xFF"s, "w"s, "w"s, "w"s})
    batch.add(v);
  batch.add_null();
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  const auto t = ex::TextTable::measure(*rs);
  // "xyz", "0xFE0102", "65536" and NULL, each found after a narrower cell.
  EXPECT_EQ(t.widths, (std::vector<std::size_t>{3, 8, 5, 4}));
  // The bit bytes 03 E8 read as 1000, and é counts as one character for the padding.
  EXPECT_EQ(t.row(*rs, *rs->rows(), 0), "| éé  | 0xFF     | 1000  | x    |");
  // The same byte FF that is hex in the binary column shows as the replacement character in the
  // text column.
  EXPECT_EQ(t.row(*rs, *rs->rows(), 1), "| xyz | 0xFE0102 | 65536 | \uFFFD    |");
  // Readable binary stays text, while the bit column shows the byte of the letter w as its number,
  // 119.
  EXPECT_EQ(t.row(*rs, *rs->rows(), 2), "| w   | w        | 119   | NULL |");
}

}  // namespace
