/*
 * Reads MySQL Shell output line by line and turns it into job state. parse_line classifies a line
 * as empty, a result marker, progress, a stage or plain text, and apply then writes the parsed
 * value to the job. Parsing does not touch the job, so a line can be classified without side
 * effects. Activity rows for single tables are built separately from operation names.
 */
#include "tavix/backup/shell/parse.hpp"

#include <charconv>
#include <cmath>

#include "tavix/backup/shell/classify.hpp"
#include "tavix/backup/shell/script.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {

namespace {

using job::JobState;
using job::LogLevel;

struct StageRow {
  std::string_view prefix;
  std::string_view phase;
};

// stage_of takes the first row whose prefix matches. No prefix here begins with another, so the
// order is free; if one ever does, the longer must come first.
constexpr StageRow kStages[] = {
    {"Acquiring global read lock", "Locking for a consistent snapshot"},
    {"Locking instance for backup", "Locking for a consistent snapshot"},
    {"Initializing", "Initializing"},
    {"Gathering information", "Gathering information"},
    {"Writing global DDL", "Writing schema"},
    {"Writing schema metadata", "Writing schema"},
    {"Writing table metadata", "Writing schema"},
    {"Writing DDL", "Writing schema"},
    {"Running data dump", "Dumping data"},
    {"Starting data dump", "Dumping data"},
    {"Opening dump", "Opening dump"},
    {"Scanning metadata", "Reading dump metadata"},
    {"Checking for pre-existing objects", "Checking target"},
    {"Executing common preamble", "Preparing target"},
    {"Executing schema DDL", "Creating schemas"},
    {"Executing table DDL", "Creating tables"},
    {"Executing DDL", "Creating tables"},
    {"Loading DDL", "Creating tables"},
    {"Starting data load", "Loading data"},
    {"Building indexes", "Building indexes"},
    {"Recreating indexes", "Building indexes"},
    {"Analyzing tables", "Analyzing tables"},
    {"Executing view DDL", "Creating views"},
    {"Executing user accounts", "Loading users"},
    {"Executing common postamble", "Finishing"},
    {"Resuming load", "Resuming previous restore"},
    {"Writing checksum", "Verifying checksums"},
    {"Verifying checksum", "Verifying checksums"},
};

// Must stay equal to the phase of the index rows in kStages, because apply_progress compares the
// job's phase with it.
constexpr std::string_view kIndexPhase = "Building indexes";

std::string_view trim(std::string_view s) { return chars::trim_white_space(s); }

std::string_view trim_start(std::string_view s) {
  std::string_view t = trim(s);
  // The first non-blank character cannot occur earlier in s, so finding it gives the start of the
  // trimmed text while the trailing blanks stay.
  return t.empty() ? t : s.substr(s.find(t.front()));
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string_view without_tildes(std::string_view s) {
  while (s.starts_with('~')) s.remove_prefix(1);
  return s;
}

// The whole text as a decimal number.
std::optional<double> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // The number must use up the whole text, so "12.5x" and "1e5" are both refused.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

template <class T>
std::optional<T> whole(std::string_view s) {
  // from_chars does not accept a leading plus, so one is removed. The digit test then refuses
  // signs such as in "-3" or "+-3", and a value too large for T gives no result.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !chars::is_digit(static_cast<unsigned char>(s.front()))) return std::nullopt;
  T v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && chars::is_space(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !chars::is_space(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Only the first character counts, and only kilo is accepted in lower case. Empty or unknown text
// gives 1, leaving the amount unscaled.
double multiplier(std::string_view text) {
  if (text.empty()) return 1;
  switch (text.front()) {
    case 'K':
    case 'k':
      return 1e3;
    case 'M':
      return 1e6;
    case 'G':
      return 1e9;
    case 'T':
      return 1e12;
    case 'P':
      return 1e15;
    default:
      return 1;
  }
}

// The text must contain "% (", which parse_line checks first. For "1 thds dumping - 45% (450 rows
// / 1.00K rows), 2.00K rows/s, 1 / 3 tables done" it yields 45 percent, 1 thread, verb "dumping",
// 450 of 1000 rows, 2000 rows per second and 1 of 3 tables.
std::optional<Parsed::Progress> progress_of(std::string_view t) {
  const size_t at = t.find("% (");
  // Walks back from the percent sign over digits and dots to find where the number starts.
  size_t start = at;
  while (start > 0 && (chars::is_digit(static_cast<unsigned char>(t[start - 1])) || t[start - 1] == '.')) --start;
  auto percent = decimal(t.substr(start, at - start));
  if (!percent) return std::nullopt;
  Parsed::Progress p;
  p.percent = *percent;

  std::string_view prefix = trim(t.substr(0, start));
  if (!prefix.empty()) {
    auto w = words(prefix);
    // Text before the percentage must look like "4 thds dumping". Otherwise the line is ordinary
    // text that happens to contain "% (", and it is not taken as progress. No text at all is
    // accepted.
    if (w.size() < 3 || (w[1] != "thd" && w[1] != "thds")) return std::nullopt;
    p.threads = whole<std::uint32_t>(w[0]);
    p.verb = std::string(w[2]);
  }

  std::string_view after = t.substr(at + 3);
  size_t close = after.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view amounts = after.substr(0, close);
  if (size_t slash = amounts.find(" / "); slash != std::string_view::npos) {
    p.done = parse_qty(amounts.substr(0, slash));
    p.total = parse_qty(amounts.substr(slash + 3));
  }

  std::string_view rest = after.substr(close + 1);
  while (!rest.empty()) {
    // Cutting at parentheses as well as commas makes a bracketed part a piece of its own, and the
    // empty pieces between separators are skipped.
    size_t cut = rest.find_first_of("(,)");
    std::string_view piece = trim(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (piece.empty()) continue;
    if (piece.ends_with("tables done")) {
      while (piece.ends_with("tables done")) piece.remove_suffix(11);
      p.tables = counts(trim(piece));
    } else if (size_t speed = piece.find("/s"); speed != std::string_view::npos) {
      Quantity q = parse_qty(piece.substr(0, speed));
      if (q.kind == Quantity::Kind::Rows) p.rows_per_sec = q.amount;
      // The first byte rate is kept unless a later piece says "uncompressed". For "12.00 MB/s
      // uncompressed, 4.00 MB/s compressed" the result is 12,000,000 in either order.
      if (q.kind == Quantity::Kind::Bytes && (!p.bytes_per_sec || contains(piece, "uncompressed")))
        p.bytes_per_sec = q.amount;
    }
  }
  return p;
}

std::optional<Parsed::Stage> stage_of(std::string_view t) {
  for (const StageRow& row : kStages) {
    if (!t.starts_with(row.prefix)) continue;
    std::string_view rest = trim_start(t.substr(row.prefix.size()));
    // Skips one spinner character or dash after the prefix, so "Writing DDL - done" leaves "done"
    // and counts as finished.
    if (!rest.empty() && std::string_view("-/\\|").find(rest.front()) != std::string_view::npos)
      rest = trim_start(rest.substr(1));
    Parsed::Stage s;
    s.phase = std::string(row.phase);
    s.line = std::string(t);
    s.finished = trim(rest) == "done" || rest.ends_with("- done");
    size_t open = rest.rfind('(');
    // For "(45%)" open is 0 and the size is 5, so two characters from position 1 are read as 45.
    // The length test keeps the subtraction from wrapping below zero.
    if (rest.ends_with("%)") && open != std::string_view::npos && rest.size() - open - 1 >= 2)
      s.percent = decimal(rest.substr(open + 1, rest.size() - open - 3));
    return s;
  }
  return std::nullopt;
}

double truncated(double v) { return std::isnan(v) || v < 0 ? 0.0 : std::trunc(v); }

// Only the side matching the quantity's kind is written. A quantity of neither kind leaves both
// values as they were.
void store(std::optional<double>& rows, std::optional<double>& bytes, const Quantity& q) {
  if (q.kind == Quantity::Kind::Rows) rows = truncated(q.amount);
  if (q.kind == Quantity::Kind::Bytes) bytes = truncated(q.amount);
}

// Fields absent from the line keep their earlier values, so a shorter progress line does not wipe
// known rates or table counts. An unknown verb leaves the phase alone.
void apply_progress(JobState& s, const Parsed::Progress& p) {
  if (p.threads) s.threads = p.threads;
  // A "loading" line does not move the job back out of the index phase, so the phase does not flip
  // between the two while such lines keep arriving.
  if (p.verb) {
    if (*p.verb == "dumping")
      s.set_phase("Dumping data");
    else if (*p.verb == "loading" && s.phase != kIndexPhase)
      s.set_phase("Loading data");
    else if (*p.verb == "indexing")
      s.set_phase(kIndexPhase);
    else if (*p.verb == "chksum")
      s.set_phase("Verifying checksums");
  }
  s.set_percent(p.percent);
  store(s.rows_done, s.bytes_done, p.done);
  store(s.rows_total, s.bytes_total, p.total);
  if (p.bytes_per_sec) s.bytes_per_sec = p.bytes_per_sec;
  if (p.rows_per_sec) s.rows_per_sec = p.rows_per_sec;
  if (p.tables) {
    s.tables_done = p.tables->first;
    s.tables_total = p.tables->second;
  }
}

}  // namespace

// Reads "~1.5K rows/s" as 1500 rows and "10 MB" as 10,000,000 bytes. A missing number, or a number
// without a known unit, gives a default Quantity, which store and progress_of then leave unused.
Quantity parse_qty(std::string_view text) {
  std::string_view t = trim(without_tildes(trim(text)));
  if (t.size() >= 2 && t.ends_with("/s")) t.remove_suffix(2);
  size_t n = 0;
  while (n < t.size() && (chars::is_digit(static_cast<unsigned char>(t[n])) || t[n] == '.')) ++n;
  auto number = decimal(t.substr(0, n));
  if (!number) return {};
  std::string_view unit = trim(t.substr(n));
  if (unit.empty()) return {};
  if (unit.ends_with("rows") || unit.ends_with("row")) {
    if (unit.ends_with("rows")) unit.remove_suffix(4);
    if (unit.ends_with("row")) unit.remove_suffix(3);
    return Quantity::rows(*number * multiplier(trim(unit)));
  }
  if (unit == "B" || unit == "byte" || unit == "bytes") return Quantity::bytes(*number);
  if (unit.ends_with("iB")) return Quantity::bytes(*number * multiplier(unit.substr(0, unit.size() - 2)));
  if (unit.ends_with("B")) return Quantity::bytes(*number * multiplier(unit.substr(0, unit.size() - 1)));
  return {};
}

// Only the first word after the slash is read, so "12 / ~340 tables" gives 12 and 340. Either
// number failing to parse discards the pair.
std::optional<std::pair<std::uint64_t, std::uint64_t>> counts(std::string_view text) {
  size_t slash = text.find(" / ");
  if (slash == std::string_view::npos) return std::nullopt;
  auto done = whole<std::uint64_t>(without_tildes(trim(text.substr(0, slash))));
  auto after = words(without_tildes(trim(text.substr(slash + 3))));
  if (!done || after.empty()) return std::nullopt;
  auto total = whole<std::uint64_t>(after.front());
  if (!total) return std::nullopt;
  return std::pair{*done, *total};
}

Parsed parse_line(std::string_view raw) {
  const std::string stripped = strip_ansi(raw);
  const std::string_view t = trim(stripped);
  if (t.empty()) return {Parsed::Empty{}};
  // Result markers are searched anywhere in the line and before the other forms, so a marker line
  // is not mistaken for progress or a stage.
  if (contains(t, kResultOk)) return {Parsed::ResultOk{}};
  if (size_t at = t.find(kResultError); at != std::string_view::npos)
    return {Parsed::ResultError{std::string(trim(t.substr(at + kResultError.size())))}};
  // A line with "% (" that progress_of refuses still gets its chance as a stage, such as one
  // ending in "(45%)" after other text, and finally as plain text.
  if (contains(t, "% (")) {
    if (auto p = progress_of(t)) return {std::move(*p)};
  }
  if (auto s = stage_of(t)) return {std::move(*s)};
  return {Parsed::Text{std::string(t)}};
}

// Empty lines and ResultOk match no branch and leave the job unchanged.
void apply(job::Job& job, const Parsed& parsed) {
  std::visit(
      [&job](const auto& line) {
        using T = std::decay_t<decltype(line)>;
        if constexpr (std::is_same_v<T, Parsed::Progress>) {
          job.with_state([&](JobState& s) { apply_progress(s, line); });
        } else if constexpr (std::is_same_v<T, Parsed::Stage>) {
          job.with_state([&](JobState& s) {
            // Compared before set_phase overwrites the old value. Repeated updates of one stage
            // then refresh its percentage without filling the log, which gets a line only on a
            // phase change or at the end.
            bool changed = s.phase != line.phase;
            s.set_phase(line.phase);
            if (line.percent) s.set_percent(*line.percent);
            if (changed || line.finished) s.push_log(LogLevel::Info, line.line);
          });
        } else if constexpr (std::is_same_v<T, Parsed::ResultError>) {
          job.log(LogLevel::Error, line.message);
        } else if constexpr (std::is_same_v<T, Parsed::Text>) {
          LogLevel level = LogLevel::Info;
          // The error test comes first, so a line starting with "WARNING" that also contains
          // "MySQL Error" is logged as an error.
          if (line.line.starts_with("ERROR") || contains(line.line, "MySQL Error"))
            level = LogLevel::Error;
          else if (line.line.starts_with("WARNING"))
            level = LogLevel::Warning;
          job.log(level, line.line);
        }
      },
      parsed.kind);
}

// Operations other than the four named ones give no row, so callers must expect an empty result.
std::optional<job::Activity> activity_row(std::string_view schema, std::string_view table, std::int64_t chunk,
                                          std::string_view operation, job::Clock::time_point since) {
  job::Activity a;
  if (operation == "TABLE-DDL")
    a.kind = job::ActivityKind::Ddl;
  else if (operation == "TABLE-DATA" || operation == "TABLE-SUB-DATA")
    a.kind = job::ActivityKind::Data;
  else if (operation == "TABLE-INDEX")
    a.kind = job::ActivityKind::Index;
  else
    return std::nullopt;
  // A negative chunk means there is none, and the field stays unset. Converting -1 to unsigned
  // would give a huge number instead.
  if (chunk >= 0) a.chunk = static_cast<std::uint64_t>(chunk);
  a.schema = std::string(schema);
  a.table = std::string(table);
  a.since = since;
  return a;
}

}  // namespace tavix_core::backup::shell
