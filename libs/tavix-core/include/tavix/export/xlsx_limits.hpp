#pragma once
// The sizes an Excel workbook can hold, and write_progress with other limits
// (tests use small ones).

#include <cstdint>

#include "tavix/export/writer.hpp"

namespace tavix_core::export_ {

struct XlsxLimits {
  /// Sheet rows, the header row (or the empty row 1) included.
  std::uint64_t rows = 1'048'576;
  std::uint64_t columns = 16'384;
  /// Largest part and archive: 32-bit ZIP sizes and offsets, no ZIP64.
  std::uint64_t bytes = 0xFFFF'FFFFull;
};

/// write_progress whose XLSX output is checked against `limits`.
Result<std::uint64_t> write_progress(const ResultSet& rs, const ExportOptions& options,
                                     const sql::ValueQuoting& quoting, const Sink& sink, const Progress& progress,
                                     const XlsxLimits& limits);

}  // namespace tavix_core::export_
