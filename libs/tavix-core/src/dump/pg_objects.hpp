#pragma once
// What a PostgreSQL dump writes around its tables and views: the schemas,
// extensions, types, domains, functions and sequences they need, read from
// the server's catalogs (pg_depend) because the object definitions cover
// tables and views only. Internal to the dump module.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/lib/error.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::dump::detail {

/// One sequence a dump sets after its rows.
struct PgSequence {
  std::string oid;
  /// The setval target: the quoted name as a literal, or for an identity
  /// pg_get_serial_sequence of its table and column.
  std::string target;
};

struct PgPlan {
  /// CREATE SCHEMA, CREATE EXTENSION, types and domains, functions and
  /// CREATE SEQUENCE, in dependency order; each created only when missing
  /// (functions are replaced).
  std::string prelude;
  /// Per dumped relation key: statements before its DROP, releasing the
  /// sequences it owns so that the drop keeps them.
  std::map<std::string, std::string> release;
  /// ALTER SEQUENCE ... OWNED BY, written after every table.
  std::string owned_by;
  /// The sequences whose source values are set after the rows.
  std::vector<PgSequence> sequences;
};

/// Reads what `relations` (object keys of the dumped tables and views)
/// need. With `whole`, every schema, extension and sequence of the
/// database is written too.
asio::awaitable<Result<PgPlan>> pg_plan(std::shared_ptr<Session> session, std::string database,
                                        std::vector<std::string> relations, bool whole);

/// "SELECT setval(...);" per planned sequence, from the values the source
/// sequences hold now (the start value, not called, for one never used).
asio::awaitable<Result<std::string>> pg_sequence_values(std::shared_ptr<Session> session, std::string database,
                                                        std::vector<PgSequence> sequences);

}  // namespace tavix_core::dump::detail
