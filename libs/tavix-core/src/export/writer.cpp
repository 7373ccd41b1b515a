/*
 * Exports a result set in the chosen format, to a sink or as one string. The options are first
 * resolved into a context of columns, names and separators; a format object built on it is then
 * opened, handed the rows in order and closed. The streaming path can follow a set that is still
 * filling, and reports progress after each chunk. The string path formats large complete CSV and
 * TSV sets on several threads and leaves the rest to the streaming path. Around these stand the
 * helpers for cell text, number checks, escaping and quoting, and one that takes a trailing LIMIT
 * off a statement.
 */
#include "tavix/export/writer.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "frame.hpp"
#include "tavix/lib/threads.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::export_ {
namespace detail {

namespace {
std::string utf8_of(char32_t c) {
  std::string s;
  chars::append_utf8(s, c);
  return s;
}
}  // namespace

// Columns named in the options are taken in their given order; otherwise every column is used.
// cols holds positions in the result set, while names runs parallel to cols, so names[j] belongs
// to source column cols[j].
Ctx::Ctx(const ResultSet& r, const ExportOptions& options, const sql::ValueQuoting& q) : rs(r), o(options), quoting(q) {
  const auto& meta = rs.columns();
  if (o.columns) {
    cols.assign(o.columns->begin(), o.columns->end());
  } else {
    cols.resize(meta.size());
    for (std::size_t i = 0; i < cols.size(); ++i) cols[i] = i;
  }
  names.reserve(cols.size());
  // A position beyond the set's columns gets an empty name, which keeps names as long as cols.
  for (std::size_t c : cols) names.push_back(c < meta.size() ? meta[c].name : std::string());
  const bool delimited = o.format == Format::Csv || o.format == Format::Tsv;
  eol = delimited && o.csv.line_ending == LineEnding::Crlf ? "\r\n" : "\n";
  // Stored as UTF-8 strings, since a chosen delimiter or quote may take more than one byte.
  delimiter = utf8_of(o.csv.delimiter ? *o.csv.delimiter : (o.format == Format::Tsv ? U'\t' : U','));
  quote = utf8_of(o.csv.quote);
}

// Valid UTF-8 is returned as a view of the input, without a copy. Otherwise the view points into
// scratch, so it lasts only until scratch is changed.
std::string_view cell_text(std::string_view bytes, std::string& scratch) {
  if (chars::is_valid_utf8(bytes)) return bytes;
  scratch = chars::utf8_lossy(bytes);
  return scratch;
}

std::string_view export_text(Driver d, std::string_view bytes, std::uint8_t kind, std::string& scratch) {
  // The size check has to come before the result is dereferenced: 8 bytes are the 64 bits that a
  // decimal is made from here. Longer bit values go on to the branches below.
  if (kind == kKindBit && bytes.size() <= 8) {
    scratch = *bit_decimal(bytes);
    return scratch;
  }
  if (kind == kKindBinary && d == Driver::Postgres) {
    // The text protocol's hex form: "\x" and lower-case digits.
    if (bytes.size() < 2 || bytes[0] != '\\' || bytes[1] != 'x') return cell_text(bytes, scratch);
    scratch = "0x";
    // The bytes are hex digits already, so only the prefix and the case change: "\x1aff" becomes
    // "0x1AFF".
    for (char c : bytes.substr(2)) scratch.push_back(chars::upper(c));
    return scratch;
  }
  if (recoded_kind(kind)) {
    scratch = hex(bytes);
    return scratch;
  }
  return cell_text(bytes, scratch);
}

// Accepts an optional sign, digits with at most one point, and an optional exponent, with nothing
// before or after. "-1.5e+3", ".5" and "5." pass; "", "-", ".", "1e" and "0x10" don't.
bool is_number_literal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && chars::is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && chars::is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && chars::is_digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// Unchanged text is copied in runs: for "a<b" the run "a" goes out, then the entity, then the rest
// "b". Working on bytes is fine for UTF-8, because the bytes of a multi-byte character are never
// ASCII.
void append_html(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    std::string_view rep;
    switch (c) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&quot;";
        break;
      default:
        continue;
    }
    out.append(s.data() + run, i - run);
    out += rep;
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
}

void append_uint(std::string& out, std::uint64_t n) {
  // The largest 64-bit value has 20 digits. They are made from the last to the first, so the
  // buffer is filled from its end.
  char buf[20];
  char* p = buf + sizeof buf;
  // The test comes after the first digit, so that 0 is written as "0".
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(p, buf + sizeof buf - p);
}

}  // namespace detail

Result<std::uint64_t> write_progress(const ResultSet& rs, const ExportOptions& options,
                                     const sql::ValueQuoting& quoting, const Sink& sink, const Progress& progress,
                                     const XlsxLimits& limits) {
  detail::Ctx ctx(rs, options, quoting);
  std::unique_ptr<detail::FormatOut> out;
  if (options.format == Format::Xlsx) {
    out = detail::make_xlsx_format(ctx, limits);
  } else if (is_sql_format(options.format)) {
    out = detail::make_sql_format(ctx);
  } else {
    out = detail::make_text_format(ctx);
  }
  std::string buf;
  if (auto s = out->open(buf); !s) return s.error();
  // A format may keep its output to itself and leave buf empty, as the workbook does; the sink is
  // not called then.
  if (!buf.empty()) {
    if (auto s = sink(buf); !s) return s.error();
  }
  const std::uint64_t limit = out->row_limit();
  std::uint64_t next = 0;
  bool stopped_open = false;
  for (;;) {
    // The state is asked before the count. The other way round, rows added between the two calls
    // could be missed: the old count would be taken for the final one.
    const bool done = !rs.running();
    const std::uint64_t count = rs.row_count();
    // While the set is filling, its newest row is held back: a count of 5 hands out 4 rows, and
    // the fifth follows once another row arrives or the set is done. Given row numbers are all
    // taken at once, without waiting.
    const std::uint64_t avail = options.rows ? options.rows->size() : done ? count : (count == 0 ? 0 : count - 1);
    if (next < avail) {
      const std::uint64_t end = std::min(avail, next + kChunkRows);
      // Checked before the chunk is formatted, and the format is not closed, so a workbook that
      // grows too long has sent nothing to the sink.
      if (end > limit) return out->limit_error();
      buf.clear();
      for (std::uint64_t from = next; from < end; from += kLockRows) {
        // A new reader for every few rows, gone before the sink and the progress call run, so that
        // a slow sink doesn't hold it.
        const RowsReader rows = rs.rows();
        for (std::uint64_t k = from; k < std::min(end, from + kLockRows); ++k) {
          // r is the row in the set, k its place in the output; they differ when rows were picked
          // or sorted.
          const std::uint64_t r = options.rows ? (*options.rows)[k] : k;
          out->row(buf, *rows, r, k);
        }
      }
      const bool final_chunk = (options.rows || done) && end == avail;
      next = end;
      if (!buf.empty()) {
        if (auto s = sink(buf); !s) return s.error();
      }
      if (!progress(next)) {
        // A stop after the last chunk cuts nothing off, so the format is told of an early end only
        // when rows were still to come.
        stopped_open = !final_chunk;
        break;
      }
      continue;
    }
    if (done || options.rows) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  buf.clear();
  if (auto s = out->close(buf, next, stopped_open, sink); !s) return s.error();
  if (!buf.empty()) {
    if (auto s = sink(buf); !s) return s.error();
  }
  return next;
}

Result<std::uint64_t> write_progress(const ResultSet& rs, const ExportOptions& options,
                                     const sql::ValueQuoting& quoting, const Sink& sink, const Progress& progress) {
  return write_progress(rs, options, quoting, sink, progress, XlsxLimits{});
}

Result<std::uint64_t> write(const ResultSet& rs, const ExportOptions& options, const sql::ValueQuoting& quoting,
                            const Sink& sink) {
  // The progress call never stops the export, so this returns only after an error or when the rows
  // are complete.
  return write_progress(rs, options, quoting, sink, [](std::uint64_t) { return true; });
}

namespace {

// From this many rows on, to_string formats CSV and TSV on threads.
constexpr std::uint64_t kThreadedRows = 1U << 16;

// CSV or TSV of a complete set (or of given rows), nothing when it would
// not be UTF-8. Rounds of parts, a part per thread formatted into a buffer of
// its own and checked there, while the calling thread appends the round
// before in order: the text is written once, and the buffers are reused, so
// fresh pages are touched once. Delimited rows depend on nothing but their
// cells, so the text is the one write() sends. Under the caller's read lock.
std::optional<std::string> delimited_text(const ResultSet& rs, const ExportOptions& options,
                                          const sql::ValueQuoting& quoting, const RowsReader& rows, std::uint64_t count,
                                          std::size_t estimate) {
  constexpr std::uint64_t kPartRows = 16384;
  detail::Ctx ctx(rs, options, quoting);
  const std::size_t threads = work_threads();
  std::vector<std::unique_ptr<detail::FormatOut>> outs;
  // One format object per thread, so that no two threads call row() on the same one. The first
  // also writes the opening and closing text, at times when no worker runs.
  for (std::size_t t = 0; t < threads; ++t) outs.push_back(detail::make_text_format(ctx));
  // A cache line each: the threads grow their strings side by side.
  struct alignas(64) Part {
    std::string text;
    bool valid = true;
  };
  std::vector<Part> parts[2] = {std::vector<Part>(threads), std::vector<Part>(threads)};
  std::string text;
  text.reserve(estimate + 4096);
  (void)outs[0]->open(text);
  bool valid = chars::is_valid_utf8(text);
  auto launch = [&](std::uint64_t first, std::vector<Part>& round) {
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      // Both ends are capped at count. With 4 threads and 70000 rows, the second round starts at
      // 65536: the first thread takes 65536 to 70000, and the others get empty ranges.
      const std::uint64_t from = std::min(count, first + t * kPartRows), to = std::min(count, from + kPartRows);
      pool.emplace_back([&, t, from, to] {
        Part& part = round[t];
        part.text.clear();
        for (std::uint64_t k = from; k < to; ++k)
          outs[t]->row(part.text, *rows, options.rows ? (*options.rows)[k] : k, k);
        part.valid = chars::is_valid_utf8(part.text);
      });
    }
    return pool;
  };
  const std::uint64_t per_round = kPartRows * threads;
  std::uint64_t next = 0;
  int ready = 0;
  auto pool = launch(next, parts[ready]);
  next += per_round;
  for (;;) {
    // Destroying the threads joins them. It must come first: the finished round is read below, and
    // the next launch uses the same format objects again.
    pool.clear();
    const bool more = next < count;
    if (more) {
      // The new round fills the other set of buffers while the loop below reads the finished one.
      pool = launch(next, parts[1 - ready]);
      next += per_round;
    }
    for (const Part& part : parts[ready]) {
      text += part.text;
      valid = valid && part.valid;
    }
    if (!more) break;
    ready = 1 - ready;
  }
  const std::size_t before_close = text.size();
  (void)outs[0]->close(text, count, false, [&text](std::string_view b) -> Status {
    text.append(b);
    return {};
  });
  // The parts end at row ends and were checked one by one, and valid pieces joined stay valid, so
  // only the closing text is left to check.
  if (!valid || !chars::is_valid_utf8(std::string_view(text).substr(before_close))) return std::nullopt;
  return text;
}

}  // namespace

std::string to_string(const ResultSet& rs, const ExportOptions& options, const sql::ValueQuoting& quoting) {
  std::string text;
  if (options.format != Format::Xlsx) {
    // This reader ends with the block, before write() opens its own. On the threaded path it is
    // held until the text is complete.
    const RowsReader rows = rs.rows();
    std::vector<std::size_t> all;
    if (!options.columns) {
      all.resize(rows->cols().size());
      for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
    }
    const std::uint64_t count = options.rows ? options.rows->size() : rows->count();
    const std::size_t estimate =
        rows->estimated_bytes(options.columns ? *options.columns : std::span<const std::size_t>(all), count);
    const bool delimited = options.format == Format::Csv || options.format == Format::Tsv;
    // A set still filling is followed by write() to its final count.
    if (delimited && count >= kThreadedRows && (options.rows || !rs.running()))
      return delimited_text(rs, options, quoting, rows, count, estimate).value_or(std::string());
    text.reserve(estimate + 4096);
  }
  (void)write(rs, options, quoting, [&text](std::string_view b) -> Status {
    text.append(b);
    return {};
  });
  if (!chars::is_valid_utf8(text)) return {};
  return text;
}

// Quotes a field only if it holds the delimiter, the quote or a line break; quotes inside are
// doubled. With a comma and a double quote, a"b becomes "a""b".
std::string csv_field(std::string_view text, char32_t delimiter, char32_t quote) {
  std::string d, q;
  chars::append_utf8(d, delimiter);
  chars::append_utf8(q, quote);
  const bool needs = text.find(d) != std::string_view::npos || text.find(q) != std::string_view::npos ||
                     text.find_first_of("\n\r") != std::string_view::npos;
  if (!needs) return std::string(text);
  std::string out = q;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(q, from)) != std::string_view::npos; from = at + q.size()) {
    // The piece copied includes the quote just found, and the next line adds the second one.
    out.append(text.substr(from, at + q.size() - from));
    out += q;
  }
  out.append(text.substr(from));
  out += q;
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  detail::append_html(out, text);
  return out;
}

// Removes a closing LIMIT clause: "select * from t limit 10 offset 5;" becomes "select * from t".
// If anything but whole numbers, commas and "offset" follows the last "limit", the statement is
// kept, though still trimmed of outer space and closing semicolons.
std::string strip_limit(std::string_view statement) {
  std::string_view base = chars::trim_space(statement);
  while (!base.empty() && base.back() == ';') base.remove_suffix(1);
  base = chars::trim_space(base);
  const std::string lowered = chars::lowered(base);
  // The position is found in the lowered copy but used in base, so lowering must not change the
  // length. The last match is taken, as an earlier one may belong to a subquery.
  const std::size_t at = lowered.rfind("limit");
  if (at == std::string::npos) return std::string(base);
  const std::string_view rest = chars::trim_space(base.substr(at + 5));
  if (rest.empty()) return std::string(base);
  std::size_t i = 0;
  while (i < rest.size()) {
    const char c = rest[i];
    if (chars::is_space(c) || c == ',') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < rest.size() && !chars::is_space(rest[j]) && rest[j] != ',') ++j;
    const std::string_view token = rest.substr(i, j - i);
    bool digits = true;
    for (char t : token) digits = digits && chars::is_digit(t);
    // In "select * from (select 1 limit 5) x" the first token is "5)", so the inner limit stays.
    if (!digits && !chars::iequals(token, "offset")) return std::string(base);
    i = j;
  }
  // Without space on both sides it is part of a longer word, as in "tlimit 10", or runs into its
  // number, as in "limit5".
  const bool space_before = at == 0 || chars::is_space(base[at - 1]);
  const bool space_after = at + 5 < base.size() && chars::is_space(base[at + 5]);
  if (!space_before || !space_after) return std::string(base);
  return std::string(chars::trim_space(base.substr(0, at)));
}

}  // namespace tavix_core::export_
