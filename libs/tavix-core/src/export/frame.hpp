#pragma once
// What the writer's formats share: the per-run context and the interface
// each format implements. Internal to the export module.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/export/writer.hpp"
#include "tavix/export/xlsx_limits.hpp"

namespace tavix_core::export_::detail {

/// Prepared once per run.
struct Ctx {
  Ctx(const ResultSet& rs, const ExportOptions& options, const sql::ValueQuoting& quoting);

  const ResultSet& rs;
  const ExportOptions& o;
  const sql::ValueQuoting& quoting;
  /// Exported columns, in output order, and their names.
  std::vector<std::size_t> cols;
  std::vector<std::string> names;
  std::string_view eol;
  /// The delimiter and quote as UTF-8.
  std::string delimiter;
  std::string quote;
};

/// One output format. The frame calls open once, row per row (under the
/// read lock, appending to the chunk buffer) and close once at the end.
class FormatOut {
 public:
  virtual ~FormatOut() = default;
  /// The opening text, or a limit that the output cannot hold.
  virtual Status open(std::string& out) = 0;
  /// The k-th written row (from 0), result row r.
  virtual void row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t k) = 0;
  /// Closing text; `stopped_open` when the run stopped although more rows
  /// could follow. May write through the sink itself (XLSX).
  virtual Status close(std::string& out, std::uint64_t written, bool stopped_open, const Sink& sink) = 0;
  /// Rows this format can hold, and the error past it.
  virtual std::uint64_t row_limit() const { return UINT64_MAX; }
  virtual Error limit_error() const { return Error::message(""); }
};

std::unique_ptr<FormatOut> make_text_format(const Ctx& ctx);
std::unique_ptr<FormatOut> make_sql_format(const Ctx& ctx);
std::unique_ptr<FormatOut> make_xlsx_format(const Ctx& ctx, const XlsxLimits& limits);

/// The cell's text: its bytes when valid UTF-8 (ASCII checked eight bytes
/// at a time), else a lossy copy in `scratch`.
std::string_view cell_text(std::string_view bytes, std::string& scratch);

/// True for the kinds whose export text is not their bytes.
constexpr bool recoded_kind(std::uint8_t kind) {
  return kind == kKindBinary || kind == kKindBit || kind == kKindGeometry;
}

/// A cell's text as the text formats and XLSX write it: binary and
/// geometry as "0x" and upper-case hex (PostgreSQL's "\x" bytea text
/// recoded), bit values of up to 8 bytes as their number, anything else
/// as cell_text. May use `scratch`.
std::string_view export_text(Driver d, std::string_view bytes, std::uint8_t kind, std::string& scratch);

/// The kind of an exported column (text for one the result does not hold).
inline std::uint8_t kind_of(const ResultSet& rs, std::size_t col) {
  return col < rs.columns().size() ? rs.columns()[col].kind : kKindText;
}

/// True for an ASCII decimal number literal: sign, digits, fraction, exponent.
bool is_number_literal(std::string_view s);

/// Appends html_escape of the text.
void append_html(std::string& out, std::string_view s);

/// Appends the decimal digits of n.
void append_uint(std::string& out, std::uint64_t n);

}  // namespace tavix_core::export_::detail

namespace tavix_core::export_::detail {

/// A non-NULL cell as a SQL literal of the dialect: raw bytes as hex where
/// the kind is binary (MySQL X'..' for binary, bit and geometry; SQL Server
/// 0x.. for binary), number literals bare in numeric columns, everything
/// else through the session's value quoting.
void append_sql_literal(std::string& out, Driver d, std::string_view bytes, std::uint8_t kind,
                        const sql::ValueQuoting& q, std::string& scratch);

}  // namespace tavix_core::export_::detail
