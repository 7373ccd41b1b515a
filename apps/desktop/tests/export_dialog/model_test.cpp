// The export dialog's model without a window: opening state, row limits,
// status lines, Copy, the key hint, the column list, the All rows chip,
// suggested names and the job line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

#include "export_dialog/model/export_model.hpp"
#include "export_dialog/model/save_job.hpp"
#include "fixtures.hpp"
#include "tavix/fmt/fmt.hpp"
#include "test_support.hpp"
#include "widgets/save_file.hpp"

namespace tavix::grid::export_dialog {
namespace {

using namespace export_fixtures;
using tavix_core::Driver;

// A model whose preference writes are counted instead of stored.
struct Counted {
  // The save callback captures this, so a Counted must stay in place for as long as the dialogs it
  // made can save.
  int saves = 0;
  ExportDialog make(ExportRequest r, ExportPrefs p = {}) {
    return ExportDialog(std::move(r), std::move(p), [this](const ExportPrefs&) { ++saves; });
  }
};

// kill -9 in the middle of a save: the file it replaces is intact, and the
// next save sweeps the killed one's temporary.
TEST(ExportSave, AKilledSaveLeavesTheOldFileWhole) {
  // The save runs in a child process because SIGKILL gives it no chance to clean up, which an
  // in-process cancel could not reproduce. The parent then checks the target and the directory,
  // and saves again.
  tavix_test::TempDir tmp;
  const std::filesystem::path path = tmp.path() / "people.csv";
  std::ofstream(path) << "old export";
  std::vector<tavix_core::ColumnMeta> cols = {column("id"), column("name")};
  // Still running: the writer waits for more rows after the first ones.
  auto filling = tavix_core::ResultSet::create("SELECT id, name FROM people", cols);
  tavix_core::RowBatch batch(cols.size());
  // This comes to about 5.5 MB of CSV, far more than a stream buffer holds, so bytes reach the
  // disk while the writer is still waiting for the rest.
  for (int i = 0; i < 200'000; ++i) {
    batch.add(std::to_string(i));
    batch.add(std::string(20, 'p'));
  }
  filling->append(batch);
  OwnedOptions options;
  options.columns = {0, 1};
  // The child inherits the filled result in its copy of memory, so nothing has to be passed to it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<std::uint64_t> rows{0};
    std::atomic<bool> cancel{false};
    (void)write_file(*filling, options, {}, path, rows, cancel, false);
    // _Exit skips destructors and exit handlers. A normal return would run the child's copy of the
    // test to its end, including the cleanup of the parent's folder.
    std::_Exit(0);
  }
  // The temporary takes the target's stem without the extension, plus the writer's process id:
  // child 4242 writes people.tmp-4242.
  const std::filesystem::path partial = tmp.path() / ("people.tmp-" + std::to_string(child));
  std::error_code ec;
  // Polls for up to 2000 × 5 ms, about ten seconds. On a missing file file_size returns the
  // largest value, which is also above zero, so the error code has to be tested after the call as
  // well.
  for (int i = 0; i < 2000 && !(std::filesystem::file_size(partial, ec) > 0 && !ec); ++i) ::usleep(5'000);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // waitpid has returned by now, so the child can no longer change the folder and these checks see
  // its final state.
  EXPECT_TRUE(std::filesystem::exists(partial)) << "the save had begun";
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old export");

  std::atomic<std::uint64_t> rows{0};
  std::atomic<bool> cancel{false};
  // This result is complete, so the call returns without another thread. The temporary shared_ptr
  // lives until the end of the full expression, which covers the whole write.
  const Outcome done = write_file(*people(3), options, {}, path, rows, cancel, false);
  // An Outcome holds either the number of rows written or an error text. The text is read only
  // when the assertion fails, so std::get does not throw on success.
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(done)) << std::get<std::string>(done);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
  // A single name may remain: the child's partial file is swept and this save's own temporary has
  // become the target.
  EXPECT_EQ(left, std::vector<std::string>{"people.csv"});
}

// The remembered format and the requested scope are wishes that the model may correct on opening.
// SQL-only requests replace a format that is not SQL with INSERT, and Selected needs at least one
// selected row.
TEST(ExportModel, OpensWithTheFormatAndScopeTheRequestAllows) {
  struct Case {
    const char* name;
    Format remembered;
    bool sql_only;
    ExportScope asked;
    bool has_selection;
    Format format;
    ExportScope scope;
  };
  const Case cases[] = {
      {"copy as SQL over remembered csv gives INSERT", Format::Csv, true, ExportScope::Loaded, false, Format::Insert,
       ExportScope::Loaded},
      {"copy as SQL keeps a remembered DELETE", Format::Delete, true, ExportScope::Loaded, false, Format::Delete,
       ExportScope::Loaded},
      {"copy as SQL keeps a remembered UPDATE", Format::Update, true, ExportScope::Loaded, false, Format::Update,
       ExportScope::Loaded},
      {"an ordinary export keeps the remembered format", Format::Markdown, false, ExportScope::Loaded, false,
       Format::Markdown, ExportScope::Loaded},
      {"Selected with an empty selection opens as Loaded", Format::Csv, false, ExportScope::Selected, false,
       Format::Csv, ExportScope::Loaded},
      {"Selected with a selection stays", Format::Csv, false, ExportScope::Selected, true, Format::Csv,
       ExportScope::Selected},
  };
  for (const auto& c : cases) {
    auto r = request(people(5));
    r.sql_only = c.sql_only;
    r.scope = c.asked;
    if (c.has_selection) r.selected = {1, 3};
    ExportPrefs p;
    p.format = c.remembered;
    Counted counted;
    auto m = counted.make(std::move(r), p);
    EXPECT_EQ(m.prefs.format, c.format) << c.name;
    EXPECT_EQ(m.scope, c.scope) << c.name;
    // A corrected format is not written back: when CSV is remembered and the dialog opens on
    // INSERT, the stored preference stays CSV.
    EXPECT_EQ(counted.saves, 0) << c.name;
  }
}

// Commas, underscores and spaces count as digit separators and a leading plus is accepted. Zero,
// negatives and stray letters give no limit, and so does a number above the 64-bit maximum, such
// as the twenty nines here.
TEST(ExportModel, RowLimitTexts) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1,000", 1000},       {"1_000", 1000},
      {"1 000", 1000},       {"+25", 25},
      {"0", std::nullopt},   {"-5", std::nullopt},
      {"abc", std::nullopt}, {"+", std::nullopt},
      {"", std::nullopt},    {"99999999999999999999", std::nullopt},
      {"12x", std::nullopt},
  };
  for (auto [text, want] : cases) EXPECT_EQ(parse_limit(text), want) << '"' << text << '"';

  Counted counted;
  auto m = counted.make(request(people(10)));
  // on_input takes the name, the NULL text and the row limit together, so passing the first two
  // back unchanged edits the limit alone. "1_0" reads as 10.
  m.on_input(m.name_text, m.null_text, "1_0");
  EXPECT_EQ(m.rows_for_scope().size(), 10u);
  m.on_input(m.name_text, m.null_text, "3");
  // The limit keeps the first rows of the scope, given as zero-based row indexes.
  EXPECT_EQ(m.rows_for_scope(), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(counted.saves, 0) << "typing does not write the preferences";
}

TEST(ExportModel, StatusLines) {
  // The size in the status is that of the preview text, so the expected value is taken from the
  // model's own preview. This works only while the preview holds every row.
  const auto kb = [](ExportDialog& m) { return tavix_core::fmt::bytes(m.preview.size()); };
  Counted counted;
  {
    // 200 rows is the most the preview holds and the last count that shows a size. With 201 the
    // status names the preview's cut instead.
    auto m = counted.make(request(people(200)));
    EXPECT_EQ(m.status, "200 rows · 2 columns · " + kb(m));
  }
  {
    auto m = counted.make(request(people(201)));
    EXPECT_EQ(m.status, "201 rows · 2 columns · previewing the first 200");
    EXPECT_EQ(std::count(m.preview.begin(), m.preview.end(), '\n'), 201) << "header and 200 rows";
  }
  {
    auto m = counted.make(request(people(1)));
    EXPECT_EQ(m.status, "1 row · 2 columns · " + kb(m));
  }
  {
    auto m = counted.make(request(people(3)));
    m.choose_format(Format::Xlsx);
    m.refresh_preview();
    EXPECT_EQ(m.status, "3 rows · 2 columns · Excel workbook (preview shown as a table)");
    EXPECT_EQ(m.preview.substr(0, 8), "id\tname\n") << "the workbook previews as tab-separated text";
  }
  {
    auto r = request(people(250));
    // Without a session the model would fall back to the Loaded scope and the status would count
    // 250 rows.
    r.session = engine_only(Driver::Postgres);
    r.scope = ExportScope::AllRows;
    auto m = counted.make(std::move(r));
    EXPECT_EQ(m.status, "all rows (query re-run) · 2 columns · previewing the first 200");
    // A limit below 200 shortens the preview too, while the total stays unnamed because the query
    // has not been run again.
    m.on_input(m.name_text, m.null_text, "7");
    EXPECT_EQ(m.status, "all rows (query re-run) · 2 columns · previewing the first 7");
  }
}

TEST(ExportModel, CopyNotices) {
  struct Case {
    const char* name;
    Format format;
    std::size_t rows;
    // The kind turns singular for one SQL statement, but the word "rows" does not: one inserted
    // row reads "Copied INSERT statement · 1 rows".
    std::string kind;
  };
  const Case cases[] = {
      {"one row keeps the plural rows", Format::Csv, 1, "CSV"},
      {"one INSERT statement", Format::Insert, 1, "INSERT statement"},
      {"UPDATE statements", Format::Update, 4, "UPDATE statements"},
      {"DELETE statements", Format::Delete, 2, "DELETE statements"},
      {"NDJSON", Format::JsonLines, 2, "NDJSON"},
  };
  for (const auto& c : cases) {
    Counted counted;
    auto m = counted.make(request(people(c.rows)));
    m.choose_format(c.format);
    auto out = m.copy();
    ASSERT_FALSE(out.refused) << c.name;
    EXPECT_EQ(out.notice, "Copied " + c.kind + " · " + std::to_string(c.rows) + " rows · " +
                              tavix_core::fmt::bytes(out.text.size()))
        << c.name;
    // The count covers choose_format and copy together, which must come to a single write.
    EXPECT_EQ(counted.saves, 1) << c.name << ": Copy writes the preferences";
  }
  Counted counted;
  auto m = counted.make(request(people(2)));
  m.choose_format(Format::Xlsx);
  auto out = m.copy();
  // A refused copy gives its reason in notice and leaves text empty, so the caller has nothing to
  // put on the clipboard.
  EXPECT_TRUE(out.refused);
  EXPECT_EQ(out.notice, "Excel can't go on the clipboard — use Save…");
  EXPECT_TRUE(out.text.empty());
}

TEST(ExportModel, CopyWritesEveryRowOfTheScopeInColumnOrder) {
  Counted counted;
  auto r = request(people(300));
  // Row 250 lies beyond the 200 previewed rows, so copy has to read the result and not the
  // preview. The descending order shows that rows are written as selected, not sorted.
  r.selected = {250, 4};
  r.scope = ExportScope::Selected;
  auto m = counted.make(std::move(r));
  // The arguments are the position to move and the length of the list. Moving position 0 down
  // swaps id with name, and both the header and the cells follow.
  m.move_down(0, 2);  // name, id
  auto out = m.copy();
  EXPECT_EQ(out.text, "name,id\np250,250\np4,4\n");
}

// The table's catalog columns decide what an INSERT may name: a generated
// column stays out, a PostgreSQL identity is written with OVERRIDING.
TEST(ExportModel, TableColumnsShapeTheInsert) {
  for (Driver engine : {Driver::Mysql, Driver::Postgres}) {
    Counted counted;
    auto r = request(people(1));
    r.session = engine_only(engine);
    r.target = std::make_pair(std::string("db"), std::string("people"));
    ExportPrefs p;
    p.format = Format::Insert;
    auto m = counted.make(std::move(r), p);
    // With a session and a target table the model asks for the catalog's columns, and it stops
    // asking once set_table_columns has delivered them.
    ASSERT_TRUE(m.table_columns_wanted());
    tavix_core::ColumnInfo id, name;
    id.name = "id";
    // Each engine words the extra text in its own way, so the model has to recognise both
    // spellings of a self-numbering column and of a generated one.
    id.extra = engine == Driver::Mysql ? "auto_increment" : "IDENTITY";
    name.name = "name";
    name.extra = engine == Driver::Mysql ? "STORED GENERATED" : "GENERATED";
    m.set_table_columns({id, name});
    EXPECT_FALSE(m.table_columns_wanted());
    // Only id is left, with the value 0 of the first row, and the quoting follows the engine.
    // PostgreSQL refuses an explicit value for a GENERATED ALWAYS identity without OVERRIDING
    // SYSTEM VALUE, while MySQL accepts one for auto_increment.
    const char* want = engine == Driver::Mysql
                           ? "INSERT INTO `people` (`id`) VALUES\n  ('0');\n"
                           : "INSERT INTO \"people\" (\"id\") OVERRIDING SYSTEM VALUE VALUES\n  ('0');\n";
    EXPECT_NE(m.preview.find(want), std::string::npos) << m.preview;
  }
}

// The hint draws on the request's key positions, the primary-key flags or, with neither, the
// exported columns.
TEST(ExportModel, KeyHint) {
  struct Case {
    const char* name;
    std::vector<tavix_core::ColumnMeta> cols;
    // Zero-based positions into cols, kept in the order given: {1, 0, 9} over code, id, x names
    // id, then code, and drops 9 because there are only three columns.
    std::vector<std::uint64_t> keys;
    std::vector<std::size_t> excluded;
    std::string hint;
  };
  const Case cases[] = {
      {"key columns in key order, out of range skipped",
       {column("code"), column("id"), column("x")},
       {1, 0, 9},
       {},
       "Rows are matched by id, code."},
      {"primary-key flags in result order",
       {column("a"), column("id", true), column("code", true)},
       {},
       {},
       "Rows are matched by id, code."},
      {"no keys and every column exported", {column("a"), column("b")}, {}, {}, "Rows are matched by every column."},
      {"no keys and a column excluded names the exported ones",
       {column("a"), column("b"), column("c")},
       {},
       {1},
       "Rows are matched by a, c."},
  };
  for (const auto& c : cases) {
    Counted counted;
    auto r = request(people(1, "SELECT 1", c.cols));
    r.key_columns = c.keys;
    auto m = counted.make(std::move(r));
    for (auto p : c.excluded) m.toggle_column(p);
    EXPECT_EQ(m.key_hint(), c.hint) << c.name;
  }
}

TEST(ExportModel, ColumnListAtItsEnds) {
  Counted counted;
  auto m = counted.make(request(people(2, "SELECT 1", {column("a"), column("b"), column("c")})));
  EXPECT_FALSE(m.move_up(0)) << "first row up";
  EXPECT_FALSE(m.move_down(2, 3)) << "last row down";
  // The second argument is the number of selected rows. At zero the Selected scope is refused, and
  // like the refused moves above it writes no preferences.
  EXPECT_FALSE(m.choose_scope(ExportScope::Selected, 0)) << "Selected with nothing selected";
  EXPECT_EQ(counted.saves, 0);
  EXPECT_EQ(m.cols(), (std::vector<std::size_t>{0, 1, 2}));

  // Position 2 swaps with position 1, so the result's columns now stand in the order 0, 2, 1.
  EXPECT_TRUE(m.move_up(2));
  EXPECT_EQ(m.cols(), (std::vector<std::size_t>{0, 2, 1}));
  // The two arguments are the included count and the total. When they are equal everything is
  // cleared, otherwise everything is included.
  EXPECT_TRUE(m.toggle_all_columns(m.included(), m.columns.size()));
  EXPECT_EQ(m.included(), 0u) << "all included: cols-all selects none";
  EXPECT_TRUE(m.toggle_all_columns(m.included(), m.columns.size()));
  EXPECT_EQ(m.included(), 3u);
  // The argument is a position in the reordered list, not a column of the result. Position 1 now
  // holds column 2, so columns 0 and 1 remain; taking it as a result column would leave 0 and 2.
  m.toggle_column(1);
  EXPECT_EQ(m.cols(), (std::vector<std::size_t>{0, 1}));
  m.toggle_all_columns(m.included(), m.columns.size());
  EXPECT_EQ(m.included(), 3u) << "some excluded: cols-all selects all";
  m.refresh_preview();
  // Including every column again keeps the moved order, so the header reads a,c,b.
  EXPECT_EQ(m.preview.substr(0, 6), "a,c,b\n");
}

// The All rows scope runs the statement a second time, so it needs a session and a statement that
// only reads. Returning rows is not enough, as the DELETE and UPDATE cases show.
TEST(ExportModel, AllRowsIsOfferedOnlyForReadSafeStatements) {
  struct Case {
    const char* name;
    bool session;
    Driver engine;
    std::string sql;
    bool offered;
  };
  const Case cases[] = {
      {"no session", false, Driver::Mysql, "SELECT * FROM t", false},
      {"a blank statement", true, Driver::Mysql, "  \n ", false},
      {"a select", true, Driver::Mysql, "SELECT * FROM t LIMIT 10;", true},
      {"a PostgreSQL select", true, Driver::Postgres, "select 1", true},
      {"DELETE … RETURNING writes again", true, Driver::Postgres, "DELETE FROM t RETURNING *", false},
      {"UPDATE … OUTPUT writes again", true, Driver::Mssql, "UPDATE t SET a = 1 OUTPUT inserted.*", false},
      {"CALL may write", true, Driver::Mysql, "CALL p()", false},
  };
  for (const auto& c : cases) {
    auto r = request(people(3, c.sql));
    if (c.session) r.session = engine_only(c.engine);
    r.scope = ExportScope::AllRows;
    Counted counted;
    auto m = counted.make(std::move(r));
    EXPECT_EQ(m.whole_offered(), c.offered) << c.name;
    // A request that opens with a scope not on offer falls back to Loaded, and choosing that scope
    // later is refused by the same rule.
    EXPECT_EQ(m.scope, c.offered ? ExportScope::AllRows : ExportScope::Loaded) << c.name;
    EXPECT_EQ(m.choose_scope(ExportScope::AllRows, 0), c.offered) << c.name;
  }
}

TEST(ExportModel, ReRunStatementPerEngine) {
  EXPECT_EQ(rerun_statement("SELECT * FROM t", std::nullopt, Driver::Mysql), "SELECT * FROM t");
  // The limit goes on a line of its own, so a trailing -- comment in the statement cannot swallow
  // it. SQL Server has no LIMIT clause and gets TOP after SELECT.
  EXPECT_EQ(rerun_statement("SELECT * FROM t", 500, Driver::Mysql), "SELECT * FROM t\nLIMIT 500");
  EXPECT_EQ(rerun_statement("SELECT * FROM t", 500, Driver::Postgres), "SELECT * FROM t\nLIMIT 500");
  EXPECT_EQ(rerun_statement("SELECT a FROM t", 500, Driver::Mssql), "SELECT TOP (500) a FROM t");
  EXPECT_EQ(rerun_statement("SELECT a FROM t", std::nullopt, Driver::Mssql), "SELECT a FROM t");

  auto r = request(people(3, "SELECT id, name FROM people LIMIT 3;"));
  r.session = engine_only(Driver::Postgres);
  r.scope = ExportScope::AllRows;
  Counted counted;
  auto m = counted.make(std::move(r));
  // The statement's own LIMIT 3 and semicolon are removed, since they would cut the re-run to what
  // is already loaded. A limit typed in the dialog is then added to the stripped text, which gives
  // LIMIT 2 below.
  EXPECT_EQ(m.save_request().statement, "SELECT id, name FROM people");
  m.on_input(m.name_text, m.null_text, "2");
  auto save = m.save_request();
  EXPECT_EQ(save.statement, "SELECT id, name FROM people\nLIMIT 2");
  // The number of rows is unknown before the re-run, so the job gets no total to measure progress
  // against.
  EXPECT_FALSE(save.total);
  EXPECT_FALSE(save.options.rows) << "All rows writes every row of the re-run";
}

TEST(ExportModel, SuggestedNames) {
  Counted counted;
  auto m = counted.make(request(people(1)));
  const std::pair<Format, const char*> ext[] = {{Format::Csv, "people.csv"},     {Format::Tsv, "people.tsv"},
                                                {Format::Json, "people.json"},   {Format::JsonLines, "people.ndjson"},
                                                {Format::Markdown, "people.md"}, {Format::Html, "people.html"},
                                                {Format::Xlsx, "people.xlsx"},   {Format::Insert, "people.sql"},
                                                {Format::Update, "people.sql"},  {Format::Delete, "people.sql"}};
  for (auto [f, want] : ext) {
    m.choose_format(f);
    EXPECT_EQ(m.suggested_name(), want);
  }
  // The loop ends on DELETE, so the names from here on carry .sql. An empty name falls back to
  // "export".
  m.on_input("", "", "");
  EXPECT_EQ(m.suggested_name(), "export.sql");
  m.on_input("my table/x", "", "");
  EXPECT_EQ(m.suggested_name(), "my table/x.sql") << "typed names are used unchanged";
}

TEST(ExportModel, StartFolderFollowsHomeThenUserProfile) {
  const char* home = std::getenv("HOME");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned.
  std::string saved = home ? home : "";
  setenv("HOME", "/h", 1);
  setenv("USERPROFILE", "/u", 1);
  EXPECT_EQ(widgets::home_folder(), "/h");
  unsetenv("HOME");
  EXPECT_EQ(widgets::home_folder(), "/u");
  unsetenv("USERPROFILE");
  EXPECT_EQ(widgets::home_folder(), ".");
  // If HOME was unset at the start nothing has to be restored, because the test has already
  // removed it.
  if (home) setenv("HOME", saved.c_str(), 1);
}

TEST(ExportModel, JobLines) {
  const auto t0 = Clock::now();
  {
    Job job;
    job.path = "/tmp/none/out.csv";
    job.total = 10000;
    job.started = t0;
    // 2,500 rows in 2 s make 1250 rows/s. The 7,500 rows left then need 6 s, and the fraction is
    // 2500 / 10000.
    job.rows->store(2500);
    auto line = job_line(job, t0 + std::chrono::seconds(2));
    EXPECT_EQ(line.state, JobState::Writing);
    EXPECT_EQ(line.text,
              "Writing… 2,500 rows · 1250 rows/s · ETA " + tavix_core::fmt::duration(std::chrono::seconds(6)));
    EXPECT_DOUBLE_EQ(line.fraction, 0.25);
  }
  {
    Job job;  // All rows: no total, no time left
    job.started = t0;
    job.rows->store(100);
    // 100 rows in 1.53 s round down to 65 rows/s. With no total the fraction follows the clock
    // instead of the rows: 0.51 equals 1.53 / 3.
    auto line = job_line(job, t0 + std::chrono::milliseconds(1530));
    EXPECT_EQ(line.text, "Writing… 100 rows · 65 rows/s");
    EXPECT_DOUBLE_EQ(line.fraction, 0.51);
  }
  {
    Job job;  // an empty row list
    // A total of zero differs from no total. The line must come out without dividing by the zero
    // rate, so it shows no time left.
    job.total = 0;
    job.started = t0;
    EXPECT_EQ(job_line(job, t0 + std::chrono::seconds(1)).text, "Writing… 0 rows · 0 rows/s");
  }
  // The process id keeps test runs that share the temporary folder apart.
  auto dir = std::filesystem::temp_directory_path() / ("exd-job-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    Job job;
    job.path = dir / "people.csv";
    // The size in the line comes from the file on disk: 2048 bytes give 2.0 KB whatever the row
    // count says.
    std::ofstream(job.path) << std::string(2048, 'x');
    job.total = 10;
    job.started = t0;
    job.stop();
    // A row count as the outcome means success even after stop(), so the state is Saved and the
    // fraction 1 with 4 of 10 rows written. The elapsed time freezes here, so the line read at 60
    // s still shows 3 s.
    job.finish(std::uint64_t{4}, t0 + std::chrono::seconds(3));
    auto line = job_line(job, t0 + std::chrono::seconds(60));
    EXPECT_EQ(line.state, JobState::Saved);
    EXPECT_EQ(line.text, "Saved 4 rows (stopped) · 2.0 KB · " + tavix_core::fmt::duration(std::chrono::seconds(3)) +
                             " → people.csv");
    EXPECT_DOUBLE_EQ(line.fraction, 1);
  }
  {
    Job job;
    job.total = 10;
    job.started = t0;
    job.rows->store(5);
    job.finish(std::string("Permission denied"), t0 - std::chrono::seconds(1));
    EXPECT_EQ(job.elapsed, Clock::duration::zero()) << "a clock that went back gives zero";
    auto line = job_line(job, t0);
    EXPECT_EQ(line.state, JobState::Failed);
    EXPECT_EQ(line.text, "Export failed: Permission denied");
    // A failed job keeps the progress it had reached, here 5 of 10 rows.
    EXPECT_DOUBLE_EQ(line.fraction, 0.5);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavix::grid::export_dialog
