// The Excel workbook: one sheet "Export" in a ZIP archive, written after the
// last row. The fixed parts are stored; the sheet is deflated as its rows
// come, in 1 MiB blocks on threads, into an unnamed temporary file, with its
// length and CRC taken on the way, and copied into the archive at the end:
// memory stays a few blocks whatever the row count.

#include "tavix/export/xlsx.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "frame.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/lib/threads.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::export_ {
namespace {

// The same text as the macro below. The macro is needed where literals are joined at compile time;
// this one is appended while the sheet is built.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
#define TAVIX_XLSX_MAIN "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define TAVIX_XLSX_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define TAVIX_XLSX_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"

// Both views point at string literals, so a part owns nothing and can be sent to the sink as it
// is.
struct Part {
  std::string_view name;
  std::string_view data;
};

// The parts name one another: the root relationship leads to the workbook, and the workbook's own
// relationships to the sheet and the styles. A path changed in one must be changed in the others.
// The number of parts is also written, as 5 + 1 for the sheet, in the archive's end record.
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
// Must agree with the content type override and the relationship target in the fixed parts, or a
// reader won't find the sheet.
constexpr std::string_view kSheetName = "xl/worksheets/sheet1.xml";

// ZIP fields are little-endian, so the low byte goes first: 0x04034b50 written by put32 gives the
// bytes 50 4B 03 04, which begin with "PK".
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
void common_fields(std::string& out, bool deflated, std::uint32_t crc, std::uint32_t packed, std::uint32_t size,
                   std::size_t name_len) {
  put16(out, 20);                // version needed
  put16(out, 0);                 // flags
  put16(out, deflated ? 8 : 0);  // deflated or stored
  put16(out, 0);                 // time 00:00
  // A DOS date packs years since 1980, month and day as year * 512 + month * 32 + day: 0 + 32 + 1
  // = 0x21. A zero here would mean month 0 and day 0.
  put16(out, 0x0021);            // 1980-01-01
  put32(out, crc);
  put32(out, packed);
  put32(out, size);
  put16(out, static_cast<std::uint32_t>(name_len));
}

// Continues a running CRC; start with 0. The length is passed to zlib as an unsigned int, so one
// call must stay below that range.
std::uint32_t crc_of(std::uint32_t crc, std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Spreadsheet numbers keep about 15 significant digits, so longer text stays text and loses none:
// "1234567890123456" has 16 characters and is not taken as a number. Sign, point and exponent
// count towards the 15 as well.
bool numeric_text(std::string_view s) {
  if (s.empty() || s.size() > 15) return false;
  return detail::is_number_literal(s);
}

// An unnamed file in $TMPDIR (else /tmp), gone with its descriptor; -1 and
// errno on failure.
int open_temp_file() {
  const char* env = std::getenv("TMPDIR");
  const std::string dir = env && *env ? env : "/tmp";
#ifdef O_TMPFILE
  // Not every file system supports this flag, so a failure here is not final; the named file below
  // is tried next.
  if (int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) return fd;
#endif
  std::string path = dir + "/tavix-sheet-XXXXXX";
  // mkstemp puts the chosen name into path itself, so the unlink that follows removes the right
  // file. The open descriptor keeps the data reachable without a name.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// One block of the sheet deflated on its own: a raw deflate stream ended by
// a sync flush (byte-aligned, not final), or by the final block for the
// last. Such streams concatenate into one.
struct Packed {
  std::unique_ptr<Bytef[]> data;
  std::size_t size = 0;
  bool ok = false;
};

Packed deflate_block(std::string_view in, bool last) {
  Packed p;
  z_stream z{};
  // Level 1: a sheet's markup repeats itself, and deflates about sixfold
  // even so.
  if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return p;
  // The bound holds one finished stream; a flush adds a few bytes.
  const std::size_t room = deflateBound(&z, static_cast<uLong>(in.size())) + 64;
  p.data.reset(new Bytef[room]);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = p.data.get();
  z.avail_out = static_cast<uInt>(room);
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  // All input must be taken. The last block must reach the end of the stream; for the others,
  // spare output room shows that the flush was complete, since a full buffer may mean that bytes
  // are still waiting.
  p.ok = z.avail_in == 0 && (last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_out > 0);
  // Read before deflateEnd, while the stream's counters still describe the output.
  p.size = room - z.avail_out;
  deflateEnd(&z);
  return p;
}

// The sheet part as a raw deflate stream in a temporary file, its blocks
// deflated on threads, a few at a time, and written in order. The first
// failure is kept and every later call does nothing.
class SheetFile {
 public:
  SheetFile() = default;
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;
  ~SheetFile() {
    flights_.clear();  // joins
    if (fd_ >= 0) ::close(fd_);
  }

  // Must succeed before blocks are added, since it provides the file they go into. Twice as many
  // blocks as threads may be under way, so workers have a next block waiting while memory stays
  // bounded.
  Status open() {
    fd_ = open_temp_file();
    if (fd_ < 0) return Error::io(with_os_error("Couldn't create the sheet's temporary file", errno));
    depth_ = 2 * work_threads();
    return {};
  }

  /// Takes the block's text (leaving `block` an empty buffer to fill again)
  /// and deflates it beside the caller.
  void add(std::string& block, bool last = false) {
    size_ += block.size();
    // After a failure the text is dropped, so the caller's buffer doesn't go on growing.
    if (failure_) {
      block.clear();
      return;
    }
    // With the queue full, the caller waits for the oldest block. This holds a fast producer back
    // to the speed of compression and disk.
    if (flights_.size() >= depth_) land();
    auto f = std::make_unique<Flight>();
    f->in = std::move(block);
    block = spare();
    // The task keeps a plain pointer to the flight. That stays valid when the owning pointer moves
    // into the queue, because the flight itself does not move.
    auto pack = [f = f.get(), last] {
      f->crc = crc_of(0, f->in);
      f->out = deflate_block(f->in, last);
    };
    try {
      f->worker = std::jthread(pack);
    } catch (const std::system_error&) {
      pack();  // no thread to be had: here, then
    }
    flights_.push_back(std::move(f));
  }

  /// Deflates the last block and waits for every block; the failure so
  /// far, if any.
  Status finish(std::string& last) {
    // Added even when the text is empty, because the final block is what ends the deflate stream.
    // Nothing may be added after it.
    add(last, true);
    while (!flights_.empty()) land();
    return failure_ ? Status(*failure_) : Status();
  }

  /// Sends the compressed bytes to the sink, in pieces of 256 KiB.
  Status copy_to(const Sink& sink) {
    std::string buf(std::size_t{256} * 1024, '\0');
    for (std::uint64_t at = 0; at < packed_;) {
      // pread takes its own offset, so the file position, left at the end by the writes, doesn't
      // matter. With 600 KiB packed, the pieces are 256, 256 and 88 KiB.
      const ssize_t got = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      // Reaching the end of the file before packed_ bytes is an error too. errno says nothing
      // about it, so EIO stands in.
      if (got <= 0) return Error::io(with_os_error("Couldn't read the sheet's temporary file", got < 0 ? errno : EIO));
      if (auto s = sink(std::string_view(buf.data(), static_cast<std::size_t>(got))); !s) return s;
      at += static_cast<std::uint64_t>(got);
    }
    return {};
  }

  std::uint64_t size() const { return size_; }
  std::uint64_t packed() const { return packed_; }
  std::uint32_t crc() const { return crc_; }

  /// The text gathered for a block before it is added.
  static constexpr std::size_t kBlock = 1u << 20;
  /// An empty buffer of a block's size.
  std::string spare() {
    if (spares_.empty()) {
      std::string s;
      // A block is handed over after the row that takes it past 1 MiB; the extra 64 KiB lets that
      // row fit, as a rule, without a reallocation.
      s.reserve(kBlock + std::size_t{64} * 1024);
      return s;
    }
    std::string s = std::move(spares_.back());
    spares_.pop_back();
    return s;
  }

 private:
  struct Flight {
    std::string in;
    std::uint32_t crc = 0;
    Packed out;
    // Declared last, so it is destroyed first: the thread is joined before the text and output it
    // works on go away.
    std::jthread worker;
  };

  // The oldest block: its bytes into the file, its CRC into the part's.
  void land() {
    // Blocks leave in the order they were added, whichever finishes first. Both the joined deflate
    // stream and the combined CRC depend on that order.
    std::unique_ptr<Flight> f = std::move(flights_.front());
    flights_.pop_front();
    if (f->worker.joinable()) f->worker.join();
    // Joins two CRCs without reading the text again. It needs the length of the second piece, so
    // this must run before the text is cleared.
    crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, f->crc, static_cast<z_off_t>(f->in.size())));
    if (!f->out.ok && !failure_) failure_ = Error::message("Couldn't compress the sheet.");
    if (!failure_) write_out(f->out.data.get(), f->out.size);
    f->in.clear();
    // clear() keeps the memory, so the buffer returns to spare() and later blocks needn't
    // allocate.
    spares_.push_back(std::move(f->in));
  }

  void write_out(const Bytef* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
      const ssize_t put = ::write(fd_, data + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        failure_ = Error::io(with_os_error("Couldn't write the sheet's temporary file", errno));
        return;
      }
      done += static_cast<std::size_t>(put);
    }
    // Counted only when the whole block is in the file; copy_to() relies on this as the number of
    // bytes it can read.
    packed_ += n;
  }

  int fd_ = -1;
  std::size_t depth_ = 1;
  std::deque<std::unique_ptr<Flight>> flights_;
  std::vector<std::string> spares_;
  // The length of the sheet's text before compression; packed_ is the length after it. The
  // archive's headers need both.
  std::uint64_t size_ = 0;
  std::uint64_t packed_ = 0;
  std::uint32_t crc_ = 0;
  std::optional<Error> failure_;
};

class Xlsx final : public detail::FormatOut {
 public:
  Xlsx(const detail::Ctx& ctx, const XlsxLimits& limits) : ctx_(ctx), limits_(limits) {
    for (std::size_t c : ctx.cols) kinds_.push_back(detail::kind_of(ctx.rs, c));
    // Bit values are numbers too.
    for (std::uint8_t k : kinds_) numeric_.push_back(is_numeric_kind(k) || k == kKindBit);
    // Names stop at the column limit. open() refuses an export with more columns, so after it
    // succeeds letters_[j] exists for every exported column.
    for (std::size_t j = 0; j < ctx.cols.size() && j < limits.columns; ++j) letters_.push_back(col_letter(j));
  }

  Status open(std::string&) override {
    if (ctx_.cols.size() > limits_.columns)
      return Error::message(::fmt::format("An Excel sheet holds at most {} columns; this export has {}.",
                                          tavix_core::fmt::count(limits_.columns),
                                          tavix_core::fmt::count(ctx_.cols.size())));
    if (auto s = sheet_.open(); !s) return s;
    // Sheet text gathers here and not in the buffer passed in, which stays empty: the archive's
    // headers need the sheet's sizes and CRC, known only at the end.
    pending_ = sheet_.spare();
    pending_ += kDecl;
    pending_ += "<worksheet xmlns=\"" TAVIX_XLSX_MAIN "\">";
    if (ctx_.o.header)
      pending_ +=
          "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
          "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>";
    pending_ += "<cols>";
    for (std::size_t j = 0; j < ctx_.names.size(); ++j) {
      // Widths come from the names alone, as no row has been seen yet: "id" gives 2 + 4 = 6,
      // raised to 10, and "created_at" gives 14. Long names stop at 40.
      const std::size_t width = std::clamp<std::size_t>(chars::count_chars(ctx_.names[j]) + 4, 10, 40);
      pending_ += ::fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1}\" customWidth=\"1\"/>", j + 1, width);
    }
    pending_ += "</cols><sheetData>";
    if (ctx_.o.header) {
      pending_ += "<row r=\"1\">";
      for (std::size_t j = 0; j < ctx_.names.size(); ++j) {
        pending_ += "<c r=\"";
        pending_ += letters_[j];
        // Style 1 is the second entry of cellXfs in the styles part: bold on a filled background.
        pending_ += "1\" s=\"1\" t=\"inlineStr\"><is><t>";
        pending_ += xml_escape(ctx_.names[j]);
        pending_ += "</t></is></c>";
      }
      pending_ += "</row>";
    }
    return {};
  }

  void row(std::string&, const Rows& rows, std::uint64_t r, std::uint64_t k) override {
    std::string& sheet = pending_;
    std::string num;
    // k counts from 0 and sheet rows from 1, with row 1 set aside for the header, so the first
    // data row is row 2. This numbering doesn't depend on whether a header is written.
    detail::append_uint(num, k + 2);
    sheet += "<row r=\"";
    sheet += num;
    sheet += "\">";
    for (std::size_t j = 0; j < ctx_.cols.size(); ++j) {
      const CellRef cell = rows.cell(r, ctx_.cols[j]);
      // A NULL cell is left out altogether. The others carry their full address, such as "C2", so
      // the gap shifts nothing.
      if (!cell.has_value()) continue;
      const std::string_view text = detail::export_text(ctx_.o.driver, cell.bytes(), kinds_[j], scratch_);
      sheet += "<c r=\"";
      sheet += letters_[j];
      sheet += num;
      // A numeric column alone is not enough: a value such as "NaN" or one of more than 15
      // characters goes out as a string.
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
    // Tested after a complete row. add() takes the text and leaves an empty buffer in pending_,
    // which the next row fills.
    if (sheet.size() >= SheetFile::kBlock) sheet_.add(pending_);
  }

  // One row is kept for the header. The test for 0 prevents the subtraction from wrapping to a
  // huge number.
  std::uint64_t row_limit() const override { return limits_.rows == 0 ? 0 : limits_.rows - 1; }
  Error limit_error() const override {
    return Error::message(::fmt::format("An Excel sheet holds at most {} rows; this export has more.",
                                        tavix_core::fmt::count(limits_.rows)));
  }

  // Ends the sheet and then writes the whole archive to the sink. The row count and the early-stop
  // flag aren't used: a stopped export becomes a well-formed workbook of the rows that came.
  Status close(std::string&, std::uint64_t, bool, const Sink& sink) override {
    pending_ += "</sheetData>";
    if (ctx_.o.header)
      pending_ += ::fmt::format("<autoFilter ref=\"A1:{}1\"/>", ctx_.cols.empty() ? "A" : letters_.back());
    pending_ += "</worksheet>";
    // Waits for all blocks; the sizes and the CRC read below are final only after this.
    if (auto s = sheet_.finish(pending_); !s) return s;

    // Text that doesn't compress can come out longer than it went in, so the larger of the two is
    // held against the limit.
    const std::uint64_t sheet_size = std::max(sheet_.size(), sheet_.packed());
    // The exact size in advance: 22 bytes for the end record, and per part 30 for the local
    // header, 46 for the directory entry, the name in both, and the data. Checking it here means
    // an oversized workbook fails before the sink gets a byte. It also comes before the sizes are
    // narrowed to 32 bits.
    std::uint64_t archive = 22;
    for (const Part& p : kFixedParts) archive += 30 + 46 + 2 * p.name.size() + p.data.size();
    archive += 30 + 46 + 2 * kSheetName.size() + sheet_.packed();
    if (sheet_size > limits_.bytes || archive > limits_.bytes)
      return Error::message(::fmt::format("An Excel workbook holds at most {} per part and in all; this one needs {}.",
                                          tavix_core::fmt::bytes(limits_.bytes + 1),
                                          tavix_core::fmt::bytes(std::max(sheet_size, archive))));

    std::string directory;
    std::uint32_t offset = 0;
    auto entry = [&](std::string_view name, bool deflated, std::uint32_t crc, std::uint32_t packed,
                     std::uint32_t size) -> Status {
      std::string local;
      put32(local, 0x04034b50);
      common_fields(local, deflated, crc, packed, size, name.size());
      put16(local, 0);  // extra length
      local += name;
      put32(directory, 0x02014b50);
      put16(directory, 20);  // made by
      common_fields(directory, deflated, crc, packed, size, name.size());
      put16(directory, 0);  // extra length
      put16(directory, 0);  // comment length
      put16(directory, 0);  // disk number start
      put16(directory, 0);  // internal attributes
      put32(directory, 0);  // external attributes
      // The place where this entry's local header starts, so it must be written before offset
      // moves on.
      put32(directory, offset);
      directory += name;
      // The data is counted here although the caller sends it afterwards, so exactly packed bytes
      // must follow each header. The first name has 19 characters, so the second entry starts at
      // 30 + 19 + the first part's data size.
      offset += static_cast<std::uint32_t>(local.size()) + packed;
      return sink(local);
    };
    for (const Part& p : kFixedParts) {
      const auto size = static_cast<std::uint32_t>(p.data.size());
      if (auto s = entry(p.name, false, crc_of(0, p.data), size, size); !s) return s;
      if (auto s = sink(p.data); !s) return s;
    }
    if (auto s = entry(kSheetName, true, sheet_.crc(), static_cast<std::uint32_t>(sheet_.packed()),
                       static_cast<std::uint32_t>(sheet_.size()));
        !s)
      return s;
    if (auto s = sheet_.copy_to(sink); !s) return s;
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // Five fixed parts and the sheet: the entries on this disk, then the entries in all. Both must
    // follow a change to the list of parts.
    put16(end, 6);
    put16(end, 6);
    put32(end, static_cast<std::uint32_t>(directory.size()));
    // By now offset is the end of the last entry's data, which is where the directory begins.
    put32(end, offset);
    put16(end, 0);
    directory += end;
    return sink(directory);
  }

 private:
  // A reference, so the context must outlive this object.
  const detail::Ctx& ctx_;
  XlsxLimits limits_;
  std::vector<std::uint8_t> kinds_;
  std::vector<bool> numeric_;
  std::vector<std::string> letters_;
  SheetFile sheet_;
  std::string pending_;
  // Holds a cell's converted text; the view from export_text may point into it until the next cell
  // is converted.
  std::string scratch_;
};

}  // namespace

// Column names have no digit for zero, hence the - 1 on each carry: 25 is "Z", 26 is "AA", 701 is
// "ZZ" and 702 is "AAA". Letters come out last first, so 27 gives "B", then "A", and is returned
// reversed as "AB".
std::string col_letter(std::size_t j) {
  std::string out;
  for (;;) {
    out.push_back(static_cast<char>('A' + j % 26));
    if (j < 26) break;
    j = j / 26 - 1;
  }
  return {out.rbegin(), out.rend()};
}

// Expects UTF-8. Characters that XML 1.0 forbids are dropped, because an escaped form of them
// would be refused as well; tab and line feed pass unchanged.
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
    // The next run starts after what was replaced. For a three-byte character, i moves on by 2 and
    // the loop adds the third step.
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

// The kind alone doesn't decide: in a numeric column "12.5" is a number, while "NaN" is not.
bool xlsx_number(std::uint8_t kind, std::string_view text) { return is_numeric_kind(kind) && numeric_text(text); }

namespace detail {
std::unique_ptr<FormatOut> make_xlsx_format(const Ctx& ctx, const XlsxLimits& limits) {
  return std::make_unique<Xlsx>(ctx, limits);
}
}  // namespace detail

}  // namespace tavix_core::export_
