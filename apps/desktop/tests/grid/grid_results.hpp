#pragma once
// Finished result sets for the grid's tests: columns by name and kind, rows
// of cells where a null pointer is NULL.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid::test {

inline std::shared_ptr<tavix_core::ResultSet> finished_result(std::vector<tavix_core::ColumnMeta> cols,
                                                              const std::vector<std::vector<const char*>>& rows) {
  const std::size_t n = cols.size();
  auto r = tavix_core::ResultSet::create("SELECT", std::move(cols));
  tavix_core::RowBatch b(n);
  for (const auto& row : rows)
    for (const char* v : row) {
      if (v) {
        b.add(v);
      } else {
        b.add_null();
      }
    }
  if (!rows.empty()) r->append(b);
  r->complete(tavix_core::kStatusDone);
  return r;
}

inline tavix_core::ColumnMeta column_meta(std::string name, std::uint8_t kind = tavix_core::kKindText) {
  tavix_core::ColumnMeta m;
  m.name = std::move(name);
  m.kind = kind;
  return m;
}

}  // namespace tavix::grid::test
