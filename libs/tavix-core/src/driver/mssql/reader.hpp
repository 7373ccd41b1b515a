#pragma once
// A batch and its reply as a sequence of steps: column descriptions, rows,
// the end of a result set, errors and the end of the reply. Blocking: call
// it on the blocking pool, one thread at a time per client.

#include <optional>
#include <string>
#include <vector>

#include "dblib.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix_core::driver::mssql::detail {

enum class Step {
  Columns,    ///< a result set with columns begins: columns() and money() describe it
  Row,        ///< a row of it is ready: write_row / text_row
  ResultEnd,  ///< its last row was read
  Error,      ///< the server or the library reported a failure: take_error()
  End,        ///< the reply is over; the client is idle
};

class Reader {
 public:
  explicit Reader(Client& client) : impl_(client.impl()) {}

  /// Reads and discards what an earlier request left unread, sends `sql` as
  /// one batch and waits until its reply begins. The converted error when
  /// the send fails or the server rejects the batch before any result.
  Status send(const std::string& sql);

  /// The next step of the reply. Errors leave the rest of the reply unread
  /// (the next send discards it).
  Step next();

  const std::vector<ColumnMeta>& columns() const { return columns_; }
  const std::vector<bool>& money() const { return money_; }

  /// Adds the current row's cells to `batch`, one per described column.
  void write_row(RowBatch& batch);
  /// The current row's cells as text (U+FFFD for invalid UTF-8).
  std::vector<std::optional<std::string>> text_row();

  /// The error of the last Error step.
  Error take_error() { return std::move(*error_); }

 private:
  void describe();
  Step fail(std::string_view fallback);
  // Appends the text of column c (1-based) to `out`; false for NULL.
  bool cell(int c, std::string& out);
  // The bytes of column c as db-lib holds them; none for NULL.
  std::optional<std::string_view> raw(int c) const;

  Client::Impl& impl_;
  std::vector<ColumnMeta> columns_;
  std::vector<bool> money_;
  std::vector<int> types_;  // db-lib's decoded type per column
  std::optional<Error> error_;
  std::string scratch_;
};

}  // namespace tavix_core::driver::mssql::detail
