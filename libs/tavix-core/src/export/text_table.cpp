/*
 * Draws a result set as a bordered text table, the kind a database console prints. A first pass
 * over the rows measures how wide the columns must be, and a second draws the rows at those
 * widths, cutting longer text and filling shorter text with spaces. Both passes turn a cell into
 * text through the same function, so measured and drawn lengths agree. The table goes to a sink in
 * chunks, or is gathered into one string for a copy.
 */
#include "tavix/export/text_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/result/cell_text.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::export_ {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// A cell's one-line text and its characters: NULL for absent and NULL cells.
struct Line {
  std::string_view text;
  std::size_t chars;
};

// The returned view points into the row's own bytes or into buf, so it must be used before buf is
// passed in again. Short plain ASCII is returned without a copy: there one byte is one character,
// so the size is also the count.
Line line_text(const Rows& rows, std::uint64_t r, std::size_t c, std::uint8_t kind, std::string& buf) {
  const CellRef cell = rows.cell(r, c);
  if (!cell.has_value()) return {"NULL", 4};
  const std::string_view b = cell.bytes();
  // Bit values are numbers whatever their bytes.
  if (kind != kKindBit && b.size() <= TextTable::kMaxWidth && chars::is_ascii_without(b, "\t\n\r"))
    return {b, b.size()};
  buf = display_cell(b, kind, TextTable::kMaxWidth);
  return {buf, chars::count_chars(buf)};
}

// The most characters a cell of the column can show: its text never has
// more characters than bytes, except binary shown as hex and bit numbers.
std::size_t widest_line(const ColumnData& col, std::uint8_t kind) {
  if (kind == kKindBinary || kind == kKindGeometry || kind == kKindBit) return TextTable::kMaxWidth;
  // NULL takes four characters, so a column whose longest value has 2 bytes still counts as 4
  // wide.
  return std::min<std::size_t>(std::max<std::size_t>(col.widest(), 4), TextTable::kMaxWidth);
}

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

}  // namespace

// Text that is too long keeps w - 1 characters and gives the last place to the ellipsis: "abcdef"
// at width 4 becomes "abc" and the ellipsis. The cut goes by whole UTF-8 characters, so none is
// split.
std::string fit_text(std::string_view text, std::size_t w) {
  if (chars::count_chars(text) <= w) return std::string(text);
  std::string out;
  std::size_t n = 0;
  chars::for_each_utf8(text, [&](std::string_view ch) {
    if (n + 1 >= w) return false;
    out += ch;
    ++n;
    return true;
  });
  if (w == 0) out.clear();
  out += kEllipsis;
  return out;
}

TextTable TextTable::measure(const ResultSet& rs, std::optional<std::uint64_t> limit) {
  TextTable t;
  const auto& meta = rs.columns();
  for (const auto& m : meta) {
    t.headers.push_back(m.name);
    t.widths.push_back(std::min(chars::count_chars(m.name), kMaxWidth));
    t.numeric.push_back(is_numeric_kind(m.kind));
  }
  const RowsReader rows = rs.rows();
  std::uint64_t n = rows->count();
  // With a limit, only the first rows are measured; a longer cell further down is cut when it is
  // drawn.
  if (limit && n > *limit) n = *limit;
  std::string buf;
  for (std::size_t c = 0; c < meta.size(); ++c) {
    std::size_t w = t.widths[c];
    // Past the widest a cell can be, the rest cannot widen the column.
    const std::size_t most = c < rows->cols().size() ? widest_line(rows->cols()[c], meta[c].kind) : kMaxWidth;
    // The scan can end early: under the header "name", with plain values of at most 3 bytes, w and
    // most are both 4 and no cell is read.
    for (std::uint64_t r = 0; r < n && w < most; ++r)
      w = std::max(w, std::min(line_text(*rows, r, c, meta[c].kind, buf).chars, kMaxWidth));
    t.widths[c] = w;
  }
  return t;
}

std::string TextTable::border() const {
  std::string out = "+";
  for (std::size_t w : widths) {
    out.append(w + 2, '-');
    out += '+';
  }
  return out;
}

std::string TextTable::header() const {
  std::string out = "|";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const std::string s = fit_text(headers[i], widths[i]);
    out += ' ';
    out += s;
    const std::size_t n = chars::count_chars(s);
    if (n < widths[i]) pad(out, widths[i] - n);
    out += " |";
  }
  return out;
}

std::string TextTable::row(const ResultSet& rs, const Rows& rows, std::uint64_t r) const {
  std::string out;
  out.reserve(line_room());
  append_row(out, rs, rows, r);
  return out;
}

// Widths 2 and 5 give 1 + 5 + 8 = 14, the length of a border line. It is a byte count only for
// ASCII cells; with other text the string grows past it.
std::size_t TextTable::line_room() const {
  std::size_t room = 1;
  for (std::size_t w : widths) room += w + 3;
  return room;
}

// Adds to out without clearing it and without a line break at the end, so a caller can collect
// many rows in one buffer.
void TextTable::append_row(std::string& out, const ResultSet& rs, const Rows& rows, std::uint64_t r) const {
  out += '|';
  const auto& meta = rs.columns();
  std::string buf, fitted;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const std::uint8_t kind = i < meta.size() ? meta[i].kind : kKindPlain;
    auto [s, n] = line_text(rows, r, i, kind, buf);
    if (n > widths[i]) {
      fitted = fit_text(s, widths[i]);
      s = fitted;
      n = chars::count_chars(fitted);
    }
    const std::size_t fill = n < widths[i] ? widths[i] - n : 0;
    out += ' ';
    // Numbers get their spaces in front and line up on the right; other values get them behind.
    if (numeric[i]) pad(out, fill);
    out += s;
    if (!numeric[i]) pad(out, fill);
    out += " |";
  }
}

namespace {

Result<std::uint64_t> write_measured(const TextTable& t, const ResultSet& rs,
                                     std::optional<std::span<const std::uint32_t>> order, const Sink& sink) {
  const std::string border = t.border();
  if (auto s = sink(fmt::format("{}\n{}\n{}\n", border, t.header(), border)); !s) return s.error();
  std::uint64_t count = 0;
  {
    // The reader lives in this block alone, so it is gone before the closing lines are sent.
    const RowsReader rows = rs.rows();
    const std::uint64_t n = order ? order->size() : rows->count();
    constexpr std::size_t kChunk = 1u << 16;
    std::string chunk;
    // A chunk is sent after the row that takes it to 64 KiB or beyond, hence the room for one more
    // line and its line break.
    chunk.reserve(kChunk + t.line_room() + 1);
    for (std::uint64_t k = 0; k < n; ++k) {
      t.append_row(chunk, rs, *rows, order ? (*order)[k] : k);
      chunk += '\n';
      ++count;
      if (chunk.size() >= kChunk || k + 1 == n) {
        if (auto s = sink(chunk); !s) return s.error();
        chunk.clear();
      }
    }
  }
  if (auto s = sink(fmt::format("{}\n{} row{} in set\n", border, count, count == 1 ? "" : "s")); !s) return s.error();
  return count;
}

}  // namespace

Result<std::uint64_t> write_text(const ResultSet& rs, std::optional<std::span<const std::uint32_t>> order,
                                 const Sink& sink) {
  return write_measured(TextTable::measure(rs), rs, order, sink);
}

TextCopy text_copy(const ResultSet& rs, std::optional<std::span<const std::uint32_t>> order) {
  const TextTable t = TextTable::measure(rs);
  TextCopy copy;
  // Every line is as long as the table is wide when the cells are ASCII.
  const std::uint64_t lines = (order ? order->size() : rs.row_count()) + 5;
  copy.text.reserve(static_cast<std::size_t>(lines) * (t.line_room() + 1) + 64);
  const auto written = write_measured(t, rs, order, [&copy](std::string_view s) {
    copy.text.append(s);
    return Status{};
  });
  copy.rows = written.ok() ? *written : 0;
  return copy;
}

}  // namespace tavix_core::export_
