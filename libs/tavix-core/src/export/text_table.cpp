#include "tavix/export/text_table.hpp"

#include <fmt/format.h>

#include "tavix/result/cell_text.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::export_ {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// A cell's one-line text: NULL for absent and NULL cells.
std::string_view line_text(const Rows& rows, std::uint64_t r, std::size_t c, std::uint8_t kind, std::string& buf) {
  const CellRef cell = rows.cell(r, c);
  if (!cell.has_value()) return "NULL";
  const std::string_view b = cell.bytes();
  bool plain = true;
  for (unsigned char ch : b) {
    if (ch >= 0x80 || ch == '\t' || ch == '\n' || ch == '\r') {
      plain = false;
      break;
    }
  }
  if (plain && b.size() <= TextTable::kMaxWidth) return b;
  buf = display_cell(b, kind, TextTable::kMaxWidth);
  return buf;
}

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

}  // namespace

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
  if (limit && n > *limit) n = *limit;
  std::string buf;
  for (std::size_t c = 0; c < meta.size(); ++c) {
    std::size_t w = t.widths[c];
    for (std::uint64_t r = 0; r < n && w < kMaxWidth; ++r) {
      const std::string_view s = line_text(*rows, r, c, meta[c].kind, buf);
      const std::size_t cw = s.data() == buf.data() ? chars::count_chars(s) : s.size();
      w = std::max(w, std::min(cw, kMaxWidth));
    }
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
  std::size_t room = 1;
  for (std::size_t w : widths) room += w + 3;
  std::string out;
  out.reserve(room);
  out += '|';
  const auto& meta = rs.columns();
  std::string buf;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const std::uint8_t kind = i < meta.size() ? meta[i].kind : kKindPlain;
    const std::string s = fit_text(line_text(rows, r, i, kind, buf), widths[i]);
    const std::size_t n = chars::count_chars(s);
    const std::size_t fill = n < widths[i] ? widths[i] - n : 0;
    out += ' ';
    if (numeric[i]) pad(out, fill);
    out += s;
    if (!numeric[i]) pad(out, fill);
    out += " |";
  }
  return out;
}

Result<std::uint64_t> write_text(const ResultSet& rs, std::optional<std::span<const std::uint32_t>> order,
                                 const Sink& sink) {
  const TextTable t = TextTable::measure(rs);
  const std::string border = t.border();
  if (auto s = sink(fmt::format("{}\n{}\n{}\n", border, t.header(), border)); !s) return s.error();
  std::uint64_t count = 0;
  {
    const RowsReader rows = rs.rows();
    const std::uint64_t n = order ? order->size() : rows->count();
    std::string chunk;
    for (std::uint64_t k = 0; k < n; ++k) {
      chunk += t.row(rs, *rows, order ? (*order)[k] : k);
      chunk += '\n';
      ++count;
      if (chunk.size() >= (1u << 16) || k + 1 == n) {
        if (auto s = sink(chunk); !s) return s.error();
        chunk.clear();
      }
    }
  }
  if (auto s = sink(fmt::format("{}\n{} row{} in set\n", border, count, count == 1 ? "" : "s")); !s) return s.error();
  return count;
}

}  // namespace tavix_core::export_
