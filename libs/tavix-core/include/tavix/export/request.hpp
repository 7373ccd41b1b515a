#pragma once
// What the result grid or the whole-table export hands to the export dialog.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavix/export/options.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::export_ {

/// The rows an export covers.
enum class ExportScope : std::uint8_t {
  /// The grid's selected rows.
  Selected = 0,
  /// The rows loaded in the grid, in its displayed order.
  Loaded = 1,
  /// Save runs the statement again and writes every row it returns.
  AllRows = 2,
};

/// Built by the opener and moved into the export dialog, which owns it.
struct ExportRequest {
  /// Source rows of the selection, each once, in displayed order.
  std::vector<std::uint32_t> selected;
  /// Source rows in displayed order when the grid is sorted or filtered;
  /// empty when it shows source order.
  std::vector<std::uint32_t> view_rows;
  /// Columns that identify a row, as the grid knows them.
  std::vector<std::uint64_t> key_columns;
  /// The (database, table) the result belongs to; none for a free query.
  std::optional<std::pair<std::string, std::string>> target;
  /// The result to export; may still be filling.
  std::shared_ptr<ResultSet> result;
  /// The connection: engine, CREATE text, and the re-run of AllRows.
  std::shared_ptr<Session> session;
  /// Opened as "Copy as SQL".
  bool sql_only = false;
  ExportScope scope = ExportScope::Loaded;
  /// A preset format.
  std::optional<Format> format;
};

}  // namespace tavix_core::export_
