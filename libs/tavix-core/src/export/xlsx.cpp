// The Excel workbook: one sheet "Export" in an uncompressed ZIP archive,
// written after the last row. The sheet rows are kept in 1 MiB blocks and
// the sheet part is written piece by piece
// (opening, blocks, closing) with its length and CRC taken over them.

#include "tavix/export/xlsx.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "frame.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::export_ {
namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
#define TAVIX_XLSX_MAIN "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define TAVIX_XLSX_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define TAVIX_XLSX_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"

struct Part {
  std::string_view name;
  std::string_view data;
};

constexpr std::array<Part, 5> kFixedParts{{
    {"[Content_Types].xml", TAVIX_XLSX_DECL
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
     "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
     "<Override PartName=\"/xl/styles.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>"},
    {"_rels/.rels",
     TAVIX_XLSX_DECL "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" TAVIX_XLSX_REL "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>"},
    {"xl/workbook.xml",
     TAVIX_XLSX_DECL "<workbook xmlns=\"" TAVIX_XLSX_MAIN "\" xmlns:r=\"" TAVIX_XLSX_REL
                     "\"><sheets><sheet name=\"Export\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
    {"xl/_rels/workbook.xml.rels", TAVIX_XLSX_DECL
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"" TAVIX_XLSX_REL "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
     "<Relationship Id=\"rId2\" Type=\"" TAVIX_XLSX_REL "/styles\" Target=\"styles.xml\"/></Relationships>"},
    {"xl/styles.xml", TAVIX_XLSX_DECL
     "<styleSheet xmlns=\"" TAVIX_XLSX_MAIN "\">"
     "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
     "<name val=\"Calibri\"/></font></fonts><fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
     "<fill><patternFill patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\">"
     "<fgColor rgb=\"FFE8EEF8\"/></patternFill></fill></fills><borders count=\"1\"><border/></borders>"
     "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"2\"><xf/>"
     "<xf fontId=\"1\" fillId=\"2\" applyFont=\"1\" applyFill=\"1\"/></cellXfs></styleSheet>"},
}};
constexpr std::string_view kSheetName = "xl/worksheets/sheet1.xml";

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The fields local headers and directory entries share, from "version
// needed" to the name length.
void common_fields(std::string& out, std::uint32_t crc, std::uint32_t size, std::size_t name_len) {
  put16(out, 20);      // version needed
  put16(out, 0);       // flags
  put16(out, 0);       // stored
  put16(out, 0);       // time 00:00
  put16(out, 0x0021);  // 1980-01-01
  put32(out, crc);
  put32(out, size);
  put32(out, size);
  put16(out, static_cast<std::uint32_t>(name_len));
}

std::uint32_t crc_of(std::uint32_t crc, std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

bool numeric_text(std::string_view s) {
  if (s.empty() || s.size() > 15) return false;
  return detail::is_number_literal(s);
}

class Xlsx final : public detail::FormatOut {
 public:
  Xlsx(const detail::Ctx& ctx, const XlsxLimits& limits) : ctx_(ctx), limits_(limits) {
    for (std::size_t c : ctx.cols) kinds_.push_back(detail::kind_of(ctx.rs, c));
    // Bit values are numbers too.
    for (std::uint8_t k : kinds_) numeric_.push_back(is_numeric_kind(k) || k == kKindBit);
    for (std::size_t j = 0; j < ctx.cols.size() && j < limits.columns; ++j) letters_.push_back(col_letter(j));
  }

  Status open(std::string&) override {
    if (ctx_.cols.size() > limits_.columns)
      return Error::message(::fmt::format("An Excel sheet holds at most {} columns; this export has {}.",
                                          tavix_core::fmt::count(limits_.columns),
                                          tavix_core::fmt::count(ctx_.cols.size())));
    if (ctx_.o.header) {
      blocks_.emplace_back();
      std::string& sheet = blocks_.back();
      sheet += "<row r=\"1\">";
      for (std::size_t j = 0; j < ctx_.names.size(); ++j) {
        sheet += "<c r=\"";
        sheet += letters_[j];
        sheet += "1\" s=\"1\" t=\"inlineStr\"><is><t>";
        sheet += xml_escape(ctx_.names[j]);
        sheet += "</t></is></c>";
      }
      sheet += "</row>";
    }
    return {};
  }

  void row(std::string&, const Rows& rows, std::uint64_t r, std::uint64_t k) override {
    // The rows are kept in blocks of about 1 MiB: no block is ever copied
    // to grow, so the sheet costs its own size in memory and no more.
    if (blocks_.empty() || blocks_.back().size() >= kBlock) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock + std::size_t{64} * 1024);
    }
    std::string& sheet = blocks_.back();
    std::string num;
    detail::append_uint(num, k + 2);
    sheet += "<row r=\"";
    sheet += num;
    sheet += "\">";
    for (std::size_t j = 0; j < ctx_.cols.size(); ++j) {
      const CellRef cell = rows.cell(r, ctx_.cols[j]);
      if (!cell.has_value()) continue;
      const std::string_view text = detail::export_text(ctx_.o.driver, cell.bytes(), kinds_[j], scratch_);
      sheet += "<c r=\"";
      sheet += letters_[j];
      sheet += num;
      if (numeric_[j] && numeric_text(text)) {
        sheet += "\"><v>";
        sheet += text;
        sheet += "</v></c>";
      } else {
        sheet += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        append_xml(sheet, text);
        sheet += "</t></is></c>";
      }
    }
    sheet += "</row>";
  }

  std::uint64_t row_limit() const override { return limits_.rows == 0 ? 0 : limits_.rows - 1; }
  Error limit_error() const override {
    return Error::message(::fmt::format("An Excel sheet holds at most {} rows; this export has more.",
                                        tavix_core::fmt::count(limits_.rows)));
  }

  Status close(std::string&, std::uint64_t, bool, const Sink& sink) override {
    std::string head(kDecl);
    head += "<worksheet xmlns=\"" TAVIX_XLSX_MAIN "\">";
    if (ctx_.o.header)
      head +=
          "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
          "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>";
    head += "<cols>";
    for (std::size_t j = 0; j < ctx_.names.size(); ++j) {
      const std::size_t width = std::clamp<std::size_t>(chars::count_chars(ctx_.names[j]) + 4, 10, 40);
      head += ::fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1}\" customWidth=\"1\"/>", j + 1, width);
    }
    head += "</cols><sheetData>";
    std::string tail = "</sheetData>";
    if (ctx_.o.header) tail += ::fmt::format("<autoFilter ref=\"A1:{}1\"/>", ctx_.cols.empty() ? "A" : letters_.back());
    tail += "</worksheet>";

    std::uint64_t rows_size = 0;
    for (const auto& b : blocks_) rows_size += b.size();
    const std::uint64_t sheet_size = head.size() + rows_size + tail.size();
    std::uint64_t archive = 22;
    for (const Part& p : kFixedParts) archive += 30 + 46 + 2 * p.name.size() + p.data.size();
    archive += 30 + 46 + 2 * kSheetName.size() + sheet_size;
    if (sheet_size > limits_.bytes || archive > limits_.bytes)
      return Error::message(::fmt::format("An Excel workbook holds at most {} per part and in all; this one needs {}.",
                                          tavix_core::fmt::bytes(limits_.bytes + 1),
                                          tavix_core::fmt::bytes(std::max(sheet_size, archive))));

    std::string directory;
    std::uint32_t offset = 0;
    auto entry = [&](std::string_view name, std::uint32_t crc, std::uint32_t size) -> Status {
      std::string local;
      put32(local, 0x04034b50);
      common_fields(local, crc, size, name.size());
      put16(local, 0);  // extra length
      local += name;
      put32(directory, 0x02014b50);
      put16(directory, 20);  // made by
      common_fields(directory, crc, size, name.size());
      put16(directory, 0);  // extra length
      put16(directory, 0);  // comment length
      put16(directory, 0);  // disk number start
      put16(directory, 0);  // internal attributes
      put32(directory, 0);  // external attributes
      put32(directory, offset);
      directory += name;
      offset += static_cast<std::uint32_t>(local.size()) + size;
      return sink(local);
    };
    for (const Part& p : kFixedParts) {
      if (auto s = entry(p.name, crc_of(0, p.data), static_cast<std::uint32_t>(p.data.size())); !s) return s;
      if (auto s = sink(p.data); !s) return s;
    }
    std::uint32_t crc = crc_of(0, head);
    for (const auto& b : blocks_) crc = crc_of(crc, b);
    crc = crc_of(crc, tail);
    if (auto s = entry(kSheetName, crc, static_cast<std::uint32_t>(sheet_size)); !s) return s;
    if (auto s = sink(head); !s) return s;
    for (const auto& b : blocks_)
      if (auto s = sink(b); !s) return s;
    if (auto s = sink(tail); !s) return s;
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, 6);
    put16(end, 6);
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, offset);
    put16(end, 0);
    directory += end;
    return sink(directory);
  }

 private:
  const detail::Ctx& ctx_;
  XlsxLimits limits_;
  std::vector<std::uint8_t> kinds_;
  std::vector<bool> numeric_;
  std::vector<std::string> letters_;
  static constexpr std::size_t kBlock = 1u << 20;
  std::vector<std::string> blocks_;
  std::string scratch_;
};

}  // namespace

std::string col_letter(std::size_t j) {
  std::string out;
  for (;;) {
    out.push_back(static_cast<char>('A' + j % 26));
    if (j < 26) break;
    j = j / 26 - 1;
  }
  return {out.rbegin(), out.rend()};
}

void append_xml(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::string_view rep;
    std::size_t skip = 1;
    if (c == '&') {
      rep = "&amp;";
    } else if (c == '<') {
      rep = "&lt;";
    } else if (c == '>') {
      rep = "&gt;";
    } else if (c == '"') {
      rep = "&quot;";
    } else if (c == '\r') {
      rep = "&#13;";  // a reader turns a raw carriage return into a line feed
    } else if (c < 0x20 && c != '\t' && c != '\n') {
      rep = "";
    } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF)) {
      rep = "";  // U+FFFE and U+FFFF are not XML characters
      skip = 3;
    } else {
      continue;
    }
    out.append(s.data() + run, i - run);
    out += rep;
    run = i + skip;
    i += skip - 1;
  }
  out.append(s.data() + run, s.size() - run);
}

std::string xml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_xml(out, s);
  return out;
}

bool xlsx_number(std::uint8_t kind, std::string_view text) { return is_numeric_kind(kind) && numeric_text(text); }

namespace detail {
std::unique_ptr<FormatOut> make_xlsx_format(const Ctx& ctx, const XlsxLimits& limits) {
  return std::make_unique<Xlsx>(ctx, limits);
}
}  // namespace detail

}  // namespace tavix_core::export_
