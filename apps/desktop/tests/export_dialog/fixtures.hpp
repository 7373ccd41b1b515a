/*
 * Builds the export dialog's inputs in memory: people() fills a result set from column() metadata,
 * request() wraps it, and engine_only() supplies a session where a test needs an engine. Tests
 * then set the scope, selection or target on the returned request themselves.
 */
#pragma once
// Result sets and poolless sessions for the export dialog's tests.

#include <memory>
#include <string>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/export/request.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/session.hpp"

namespace export_fixtures {

inline tavix_core::ColumnMeta column(std::string name, bool key = false) {
  tavix_core::ColumnMeta m;
  m.name = std::move(name);
  m.org_table = "people";
  m.schema = "shop";
  m.primary_key = key;
  return m;
}

/// `n` rows of (id, name) under `sql`.
inline std::shared_ptr<tavix_core::ResultSet> people(std::size_t n, std::string sql = "SELECT id, name FROM people",
                                                     std::vector<tavix_core::ColumnMeta> cols = {}) {
  // An empty list stands for the two default columns, so a result without columns cannot be made
  // here.
  if (cols.empty()) cols = {column("id"), column("name")};
  auto rs = tavix_core::ResultSet::create(std::move(sql), cols);
  tavix_core::RowBatch batch(cols.size());
  // The first column holds the zero-based row number and the others "p" plus that number, so the
  // fifth default row is 4,p4.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < cols.size(); ++c) batch.add(c == 0 ? std::to_string(i) : "p" + std::to_string(i));
  rs->append(batch);
  // A writer keeps waiting for rows until the result is marked done.
  rs->complete(tavix_core::kStatusDone);
  return rs;
}

/// A session that only names its engine (no pool behind it).
inline std::shared_ptr<tavix_core::Session> engine_only(tavix_core::Driver engine) {
  tavix_core::config::ConnectionConfig config;
  config.driver = engine;
  return tavix_core::Session::create(config, "test", std::shared_ptr<tavix_core::driver::postgres::Pools>(), nullptr);
}

inline tavix_core::export_::ExportRequest request(std::shared_ptr<tavix_core::ResultSet> rs) {
  tavix_core::export_::ExportRequest r;
  r.result = std::move(rs);
  return r;
}

}  // namespace export_fixtures
