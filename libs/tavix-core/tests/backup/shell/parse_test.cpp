// MySQL Shell's output lines: classification, amounts, counts, and what
// each kind of line changes in a job.
#include <gtest/gtest.h>

#include "tavix/backup/shell/parse.hpp"

namespace shell = tavix_core::backup::shell;
namespace job = tavix_core::backup::job;
using shell::Parsed;
using shell::Quantity;

namespace tavix_core::backup::shell {
// googletest finds this by argument-dependent lookup, so it has to be in Quantity's own namespace.
// The names are indexed by the value of kind and must follow the order of its enumerators.
void PrintTo(const Quantity& q, std::ostream* os) {
  const char* kinds[] = {"unknown", "rows", "bytes"};
  *os << kinds[static_cast<int>(q.kind)] << " " << q.amount;
}
}  // namespace tavix_core::backup::shell

namespace {

// The result points into p, so callers keep the parsed line in a named variable; with a temporary
// the reference would dangle. On another kind of line the test fails but goes on with an empty
// Progress instead of a null pointer.
const Parsed::Progress& progress(const Parsed& p) {
  static const Parsed::Progress none;
  const auto* got = std::get_if<Parsed::Progress>(&p.kind);
  EXPECT_NE(got, nullptr) << "not a progress line";
  return got ? *got : none;
}

}  // namespace

// Optional parts of a line are left unset when absent, so a dump line has no tables and a bare
// line neither threads nor verb.
TEST(ShellParseLine, ProgressLinesFromADumpAndALoad) {
  auto dump = shell::parse_line(
      "1 thds dumping - 36% (1.20M rows / ~3.26M rows), 234.55K rows/s, 23.45 MB/s uncompressed, 11.23 MB/s "
      "compressed");
  const auto& d = progress(dump);
  EXPECT_EQ(d.percent, 36);
  EXPECT_EQ(d.threads, 1u);
  EXPECT_EQ(d.verb, "dumping");
  EXPECT_EQ(d.done, Quantity::rows(1'200'000));
  EXPECT_EQ(d.total, Quantity::rows(3'260'000));
  EXPECT_DOUBLE_EQ(*d.rows_per_sec, 234'550);
  // The line has two byte rates, and the uncompressed one is taken: 23.45 MB/s, not 11.23. Amounts
  // use decimal steps, so this is 23,450,000.
  EXPECT_DOUBLE_EQ(*d.bytes_per_sec, 23'450'000);
  EXPECT_FALSE(d.tables);

  // The backslash stands where the dump line has a dash; either one may come between the verb and
  // the percent.
  auto load = shell::parse_line("2 thds loading \\ 100% (49.65 MB / 49.65 MB), 10.33 MB/s, 12 / 12 tables done");
  const auto& l = progress(load);
  EXPECT_EQ(l.percent, 100);
  EXPECT_EQ(l.threads, 2u);
  EXPECT_EQ(l.verb, "loading");
  EXPECT_EQ(l.done, Quantity::bytes(49'650'000));
  EXPECT_EQ(l.total, Quantity::bytes(49'650'000));
  EXPECT_DOUBLE_EQ(*l.bytes_per_sec, 10'330'000);
  EXPECT_EQ(l.tables, (std::pair<std::uint64_t, std::uint64_t>{12, 12}));

  auto bare_line =
      shell::parse_line("101% (2.00K rows / ~1.98K rows), 0.00 rows/s, 0.00 B/s uncompressed, 0.00 B/s compressed");
  const auto& bare = progress(bare_line);
  EXPECT_EQ(bare.percent, 101);  // not limited here
  EXPECT_FALSE(bare.threads);
  EXPECT_FALSE(bare.verb);
  EXPECT_EQ(bare.done, Quantity::rows(2000));

  // The compressed figure alone is kept when no uncompressed one follows; the
  // uncompressed one wins when it comes second.
  auto speeds = shell::parse_line("1 thds dumping - 5% (1 rows / 2 rows), 3 MB/s compressed, 9 MB/s uncompressed");
  const auto& compressed_first = progress(speeds);
  EXPECT_DOUBLE_EQ(*compressed_first.bytes_per_sec, 9'000'000);
  // Bad parts don't spoil the rest of the line: "x" gives no thread count and "(?)" gives unknown
  // amounts, but the percent is still read.
  auto unreadable = shell::parse_line("x thds chksum - 7.5% (?), 1 / 4 tables done");
  const auto& no_amounts = progress(unreadable);
  EXPECT_EQ(no_amounts.percent, 7.5);
  EXPECT_FALSE(no_amounts.threads);  // an unreadable count gives none
  EXPECT_EQ(no_amounts.done, Quantity{});
}

// Shows the order of the attempts: a line that can't be read as progress is tried as a stage, and
// what is no stage either ends as plain text.
TEST(ShellParseLine, ClassifiesEveryKind) {
  struct Case {
    const char* name;
    std::string line;
    // Tied to the order of the alternatives in Parsed's variant; moving one there changes the
    // numbers in this table.
    std::size_t kind;  // index in Parsed::kind
    std::string text;  // message, stage phase or text
  };
  // The error marker needs a blank after it, so "TAVIX_ERRORx" is plain text. "Writing DDL 5% (x"
  // lacks its closing parenthesis, fails as progress, and is then caught by its stage prefix.
  const Case cases[] = {
      {"only escapes", "\x1b[2K\x1b[0m  ", 0, ""},
      {"success marker anywhere", "note TAVIX_RESULT_OK", 1, ""},
      {"error marker", "TAVIX_ERROR   Dump failed: x  ", 2, "Dump failed: x"},
      {"marker word without blank", "TAVIX_ERRORx", 5, "TAVIX_ERRORx"},
      {"no closing parenthesis", "1 thds dumping - 5% (1 rows", 5, "1 thds dumping - 5% (1 rows"},
      {"one-word prefix", "Progress: 45% (1 / 2)", 5, "Progress: 45% (1 / 2)"},
      {"stage after a failed progress read", "Writing DDL 5% (x", 4, "Writing schema"},
      {"finished stage", "Writing DDL - done", 4, "Writing schema"},
      {"stage prefix only", "Loading DDL and Data from '/x' using 4 threads.", 4, "Creating tables"},
      {"case matters for stages", "writing DDL - done", 5, "writing DDL - done"},
      {"coloured warning", "\x1b[33mWARNING: x\x1b[0m", 5, "WARNING: x"},
  };
  for (const Case& c : cases) {
    Parsed p = shell::parse_line(c.line);
    // The kind is asserted first, because a wrong one would make all the get_if checks below skip
    // in silence. For kinds without a text the index is the only thing compared.
    ASSERT_EQ(p.kind.index(), c.kind) << c.name;
    if (auto* e = std::get_if<Parsed::ResultError>(&p.kind)) {
      EXPECT_EQ(e->message, c.text) << c.name;
    }
    if (auto* s = std::get_if<Parsed::Stage>(&p.kind)) {
      EXPECT_EQ(s->phase, c.text) << c.name;
    }
    if (auto* t = std::get_if<Parsed::Text>(&p.kind)) {
      EXPECT_EQ(t->line, c.text) << c.name;
    }
  }
}

TEST(ShellParseLine, StageFinishAndPercent) {
  struct Case {
    const char* line;
    const char* phase;
    bool finished;
    std::optional<double> percent;
  };
  const Case cases[] = {
      {"Writing DDL - done", "Writing schema", true, std::nullopt},
      {"Executing DDL", "Creating tables", false, std::nullopt},
      {"Scanning metadata - done", "Reading dump metadata", true, std::nullopt},
      {"Scanning metadata ... (45%)", "Reading dump metadata", false, 45.0},
      {"Building indexes | (1%) (12.5%)", "Building indexes", false, 12.5},
      {"Building indexes (x%)", "Building indexes", false, std::nullopt},
      {"Building indexes (%)", "Building indexes", false, std::nullopt},
      {"Acquiring global read lock", "Locking for a consistent snapshot", false, std::nullopt},
      {"Verifying checksum information \\ done", "Verifying checksums", false, std::nullopt},
      {"Resuming load, last loaded 3 bytes", "Resuming previous restore", false, std::nullopt},
  };
  for (const Case& c : cases) {
    Parsed p = shell::parse_line(c.line);
    const auto* s = std::get_if<Parsed::Stage>(&p.kind);
    ASSERT_NE(s, nullptr) << c.line;
    EXPECT_EQ(s->phase, c.phase) << c.line;
    EXPECT_EQ(s->line, c.line);
    EXPECT_EQ(s->finished, c.finished) << c.line;
    EXPECT_EQ(s->percent, c.percent) << c.line;
  }
}

TEST(ShellParseQty, ReadsAmounts) {
  // The unit decides the kind, so a bare number stays unknown. Every prefix is decimal, even KiB:
  // "3 KiB" is 3000 bytes. A leading "~" and a trailing "/s" are ignored.
  const std::pair<const char*, Quantity> cases[] = {
      {"12", {}},
      {"~", {}},
      {"", {}},
      {"5 B/s", Quantity::bytes(5)},
      {"7 kB", Quantity::bytes(7000)},
      {"3 KiB", Quantity::bytes(3000)},
      {"~3.26 MB", Quantity::bytes(3'260'000)},
      {"2 GB", Quantity::bytes(2e9)},
      {"1 bytes", Quantity::bytes(1)},
      {"1.5 Mrows", Quantity::rows(1'500'000)},
      {"1.20M rows", Quantity::rows(1'200'000)},
      {"1 row", Quantity::rows(1)},
      {"234.55K rows/s", Quantity::rows(234'550)},
      {"1.2.3 MB", {}},
      {"5 apples", {}},
      {"MB", {}},
  };
  for (const auto& [text, q] : cases) EXPECT_EQ(shell::parse_qty(text), q) << text;
}

TEST(ShellCounts, ReadsPairs) {
  using Pair = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // The slash needs a blank on both sides, and words after the second number are ignored. "~" and
  // "+" may come before a number, a minus may not.
  const std::pair<const char*, Pair> cases[] = {
      {"12 / 40 tables", Pair{{12, 40}}},
      {"~3 / ~7", Pair{{3, 7}}},
      {"+1 / +2", Pair{{1, 2}}},
      {"12/40", std::nullopt},
      {"a / 4", std::nullopt},
      {"1 / ", std::nullopt},
      {"-1 / 4", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(shell::counts(text), expected) << text;
}

TEST(ShellApply, ProgressUpdatesCountersWithoutLogging) {
  auto j = job::Job::create(job::JobKind::Backup, "b");
  // Revision numbers are only compared, never expected to have a certain value. A change that
  // didn't raise it would go unnoticed by a reader that watches the revision.
  auto before = j->revision();
  shell::apply(*j, shell::parse_line("1 thds dumping - 36% (1.20M rows / ~3.26M rows), 234.55K rows/s, 23.45 MB/s "
                                     "uncompressed"));
  auto s = j->snapshot();
  EXPECT_EQ(s.phase, "Dumping data");
  EXPECT_EQ(s.percent, 36.0);
  EXPECT_EQ(s.threads, 1u);
  EXPECT_EQ(s.rows_done, 1'200'000.0);
  EXPECT_EQ(s.rows_total, 3'260'000.0);
  EXPECT_EQ(s.rows_per_sec, 234'550.0);
  EXPECT_TRUE(s.log.empty());
  EXPECT_GT(j->revision(), before);

  // Values a line lacks keep their earlier ones; a percent over 100 is clamped.
  shell::apply(*j, shell::parse_line("101% (2.5 rows / ?)"));
  // A snapshot is a copy and doesn't follow the job, so it has to be taken again after each apply.
  s = j->snapshot();
  EXPECT_EQ(s.percent, 100.0);
  EXPECT_EQ(s.rows_done, 2.0);  // truncated
  // "?" can't be read as an amount, so the total from the first line stays instead of being
  // cleared.
  EXPECT_EQ(s.rows_total, 3'260'000.0);
  EXPECT_EQ(s.threads, 1u);
  EXPECT_EQ(s.rows_per_sec, 234'550.0);
}

TEST(ShellApply, VerbsMoveThePhase) {
  struct Case {
    const char* from;
    const char* line;
    const char* to;
  };
  // The phase follows the verb with two exceptions: "loading" doesn't move a job back from
  // "Building indexes", since loading lines can still arrive by then, and an unknown verb changes
  // nothing.
  const Case cases[] = {
      {"Starting\u2026", "2 thds loading - 1% (1 B / 2 B)", "Loading data"},
      {"Building indexes", "2 thds loading - 1% (1 B / 2 B)", "Building indexes"},
      {"Loading data", "2 thds indexing - 1% (1 B / 2 B)", "Building indexes"},
      {"Dumping data", "2 thds chksum - 1% (1 B / 2 B)", "Verifying checksums"},
      {"Dumping data", "2 thds pondering - 1% (1 B / 2 B)", "Dumping data"},
  };
  for (const Case& c : cases) {
    auto j = job::Job::create(job::JobKind::Restore, "r");
    // Sets the starting phase directly, so each case depends on one line only.
    j->update([&](job::JobState& s) { s.phase = c.from; });
    shell::apply(*j, shell::parse_line(c.line));
    EXPECT_EQ(j->snapshot().phase, c.to) << c.from << " + " << c.line;
  }
}

TEST(ShellApply, StagesAndTextsReachTheLog) {
  auto j = job::Job::create(job::JobKind::Backup, "b");
  const char* lines[] = {
      "Writing global DDL files",  // new phase: logged
      "Writing DDL",               // same phase, not done: not logged
      "Writing DDL - done",        // done: logged
      "Scanning metadata (45%)",   // new phase with a percent
      "TAVIX_ERROR Dump failed",   // error marker: logged as error
      "TAVIX_RESULT_OK",           // nothing
      "",                          // nothing
      "WARNING: slow",             //
      "ERROR: broken",             //
      "Got MySQL Error 1045",      //
      "Error while dumping: x",    // level 0 here
      "Just a note",
  };
  // All lines go to the same job, so their order matters: "Writing DDL" is skipped only because
  // the line before it has already set the same phase.
  for (const char* l : lines) shell::apply(*j, shell::parse_line(l));
  auto s = j->snapshot();
  // Phase and percent come from the last stage line; the error marker and the texts after it
  // change neither.
  EXPECT_EQ(s.phase, "Reading dump metadata");
  EXPECT_EQ(s.percent, 45.0);
  std::vector<std::pair<std::string, job::LogLevel>> log;
  for (const auto& line : s.log) log.emplace_back(line.text, line.level);
  using L = job::LogLevel;
  // Twelve lines leave nine entries: the repeated stage, the success marker and the empty line add
  // none. The error marker is logged without its TAVIX_ERROR prefix.
  EXPECT_EQ(log, (std::vector<std::pair<std::string, job::LogLevel>>{
                     {"Writing global DDL files", L::Info},
                     {"Writing DDL - done", L::Info},
                     {"Scanning metadata (45%)", L::Info},
                     {"Dump failed", L::Error},
                     {"WARNING: slow", L::Warning},
                     {"ERROR: broken", L::Error},
                     {"Got MySQL Error 1045", L::Error},
                     {"Error while dumping: x", L::Info},
                     {"Just a note", L::Info},
                 }));
}

TEST(ShellActivityRow, MapsLoadOperations) {
  auto at = job::Clock::now();
  struct Case {
    const char* op;
    std::int64_t chunk;
    std::optional<job::ActivityKind> kind;
    std::optional<std::uint64_t> chunk_out;
  };
  // Only these exact names give a row, so "ddl" and SCHEMA-DDL give none. A chunk of -1 means no
  // chunk and becomes nullopt, while 0 is a real chunk and has to be kept.
  const Case cases[] = {
      {"TABLE-DDL", -1, job::ActivityKind::Ddl, std::nullopt},
      {"TABLE-DATA", 0, job::ActivityKind::Data, 0u},
      {"TABLE-SUB-DATA", 7, job::ActivityKind::Data, 7u},
      {"TABLE-INDEX", -1, job::ActivityKind::Index, std::nullopt},
      {"SCHEMA-DDL", 1, std::nullopt, std::nullopt},
      {"ddl", 1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto row = shell::activity_row("shop", "orders", c.chunk, c.op, at);
    // Compares presence first, so that a missing row is skipped below only when the case expects
    // none.
    ASSERT_EQ(row.has_value(), c.kind.has_value()) << c.op;
    if (!row) continue;
    EXPECT_EQ(row->kind, *c.kind) << c.op;
    EXPECT_EQ(row->chunk, c.chunk_out) << c.op;
    EXPECT_EQ(row->schema, "shop");
    EXPECT_EQ(row->table, "orders");
    EXPECT_EQ(row->since, at);
  }
}
