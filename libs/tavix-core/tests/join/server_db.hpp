#pragma once
// A scratch database on one of the test servers, for the join and completion
// tests: created with a unique name, dropped on destruction.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavix/config/driver.hpp"

namespace tavix_test {

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

class ServerDb {
 public:
  /// Creates the database `prefix_<unique>` on the server at `url` (a
  /// postgres:// or mysql:// URL) and connects to it; none on failure, with
  /// the reason in `error`.
  static std::unique_ptr<ServerDb> open(tavix_core::Driver driver, const std::string& url, const std::string& prefix,
                                        std::string& error);
  virtual ~ServerDb() = default;

  /// Runs one statement; the server's error text, or none on success.
  virtual std::optional<std::string> exec(const std::string& sql) = 0;
  /// Runs one query and returns its rows; the error text goes to `error`.
  virtual Rows query(const std::string& sql, std::string& error) = 0;

  const std::string& name() const { return name_; }

 protected:
  std::string name_;
};

}  // namespace tavix_test
