#pragma once
// What the assistant sends: request kinds and their messages, the system
// prompt, the schema text within a byte budget, the privacy line, and the
// SQL of a reply. Pure functions; no I/O, no failure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavix/config/driver.hpp"

namespace tavix_core {
struct Catalog;
}

namespace tavix_core::ai {

/// Row estimates by table name.
using RowCounts = std::map<std::string, std::uint64_t, std::less<>>;

/// The kind of one request.
struct Task {
  struct Ask {
    std::string question;
  };
  struct Explain {
    std::string sql;
  };
  struct Fix {
    std::string sql;
    std::string error;
  };
  struct Optimize {
    std::string sql;
    std::optional<std::string> plan;
  };
  std::variant<Ask, Explain, Fix, Optimize> kind;

  /// The user message.
  std::string prompt() const;
  /// The text searched for table names.
  std::string focus() const;
};

/// What schema_context wrote.
struct SchemaSummary {
  std::string database;
  std::uint64_t tables = 0;
  std::uint64_t columns = 0;
  std::uint64_t omitted = 0;
  std::uint64_t chars = 0;
  friend bool operator==(const SchemaSummary&, const SchemaSummary&) = default;
};

/// The budget the callers pass to schema_context, in bytes.
inline constexpr std::uint64_t kSchemaBudget = 24000;

/// The system prompt. `dialect` is "MySQL", "SQL Server" or "PostgreSQL".
std::string system(std::string_view dialect, std::string_view version, std::string_view database,
                   std::string_view schema, const std::optional<std::string>& samples);

/// The schema text, mentioned tables first, lines kept within `budget`
/// bytes; tables that do not fit are listed by name on a last line.
std::pair<std::string, SchemaSummary> schema_context(const Catalog& catalog, const RowCounts& rows,
                                                     std::string_view focus, std::uint64_t budget);

/// The notice of what leaves the machine.
std::string privacy_line(const Task& task, const SchemaSummary& summary, bool samples, std::string_view destination);

/// The SQL of the first usable fenced block (untagged, sql, tsql, mysql).
std::optional<std::string> extract_sql(std::string_view reply);

/// True for exactly one plain reading statement that starts with SELECT,
/// WITH or "(", by MySQL's rules and by the rules of `dialect`. On
/// PostgreSQL a text starting with "(" must open a SELECT, WITH or VALUES.
bool is_checkable(std::string_view sql, Driver dialect = Driver::Mysql);

}  // namespace tavix_core::ai
