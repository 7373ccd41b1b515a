#pragma once
// The background half of an assistant request: the schema of the tab's
// database, the plan of an Optimize request, a few sample rows of the
// tables it names, the system prompt and the privacy line.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/ai/prompt.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::ai::context {

/// What `prepare` is given, by value.
struct PrepareInput {
  Task task;
  std::string database;
  /// Sample rows may be read (never on Production connections).
  bool samples = false;
  std::string server_version;
  /// The provider's host, for the privacy line.
  std::string host;
  std::shared_ptr<Session> session;
};

/// A prepared request.
struct Prepared {
  Task task;  // for Optimize, now with its plan when one was read
  std::string system;
  SchemaSummary summary;
  std::string privacy;
};

/// Prepared, or the sentence of why not.
using PrepareResult = std::variant<Prepared, std::string>;

/// Tables read for samples, rows per table, characters per value.
inline constexpr std::size_t kSampleTables = 4;
inline constexpr std::size_t kSampleRows = 3;
inline constexpr std::size_t kSampleValueChars = 80;

/// Schema, plan (tree form, then plain, else none), samples, prompt and
/// privacy line, one after another. Runs on the runtime.
asio::awaitable<PrepareResult> prepare(PrepareInput input);

/// "{table}:\n" and "  col=value, ...\n" per row for the first four tables
/// that give rows; values cut to 80 characters, line feeds as blanks, NULL
/// as "NULL"; a table that fails or takes over 10 s is left out.
asio::awaitable<std::string> sample_rows(std::shared_ptr<Session> session, std::string database,
                                         std::vector<std::string> tables, std::size_t rows_per_table);

/// The server's version text without the engine's name in front.
std::string version_without(std::string_view version, std::string_view engine);

}  // namespace tavix_core::ai::context
