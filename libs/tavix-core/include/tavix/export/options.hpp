#pragma once
// Export formats and their settings, and the two preference files in which
// the export dialog remembers its last choices ("export.json" and
// "sql-export.json" in the data folder). Plain values; any thread.
// The namespace is export_ because export is a C++ keyword.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavix_core::export_ {

/// Output formats, in stored order (the order indexes the name tables).
enum class Format : std::uint8_t { Csv, Tsv, Json, JsonLines, Markdown, Html, Xlsx, Insert, Update, Delete };
enum class InsertMode : std::uint8_t { Insert, InsertIgnore, Replace, Upsert };
enum class LineEnding : std::uint8_t { Lf, Crlf };

/// "csv", "tsv", "json", "jsonlines", "markdown", "html", "xlsx", "insert", "update", "delete".
std::string_view format_name(Format f);
/// "CSV", "TSV", "JSON", "NDJSON", "Markdown", "HTML", "Excel", "SQL INSERT", ...
std::string_view format_label(Format f);
/// "csv", "tsv", "json", "ndjson", "md", "html", "xlsx", "sql".
std::string_view format_extension(Format f);
/// True for insert, update and delete.
constexpr bool is_sql_format(Format f) { return f >= Format::Insert; }

/// Settings of CSV and TSV output.
struct CsvOptions {
  /// None: "," for CSV, a tab for TSV.
  std::optional<char32_t> delimiter;
  char32_t quote = U'"';
  LineEnding line_ending = LineEnding::Lf;
  bool bom = false;
  /// Written as it is, never quoted, for a NULL cell.
  std::string null_text;

  friend bool operator==(const CsvOptions&, const CsvOptions&) = default;
};

/// Settings of the SQL statement formats.
struct SqlOptions {
  InsertMode mode = InsertMode::Insert;
  bool include_database = false;
  bool include_auto_increment = true;
  bool structure = false;
  /// Rows per INSERT; 0 counts as 500, 1 gives one statement per line.
  std::uint64_t batch = 500;

  /// Reads "sql-export.json" in the data folder; any problem gives the
  /// defaults. What it returns is noted as this process's base of the file.
  static SqlOptions load();
  /// Writes "sql-export.json" atomically under its lock, merged key by key
  /// with another process's change since this one loaded it; a failure is
  /// ignored.
  void save() const;

  /// The record a file text describes; none for anything malformed.
  static std::optional<SqlOptions> parse(std::string_view text);
  /// Pretty JSON with two-space indentation, keys in field order.
  std::string to_json() const;

  friend bool operator==(const SqlOptions&, const SqlOptions&) = default;
};

/// The export dialog's remembered state.
struct ExportPrefs {
  Format format = Format::Csv;
  bool header = true;
  CsvOptions csv;
  CsvOptions tsv;
  SqlOptions sql;

  /// Reads "export.json" (any problem gives the defaults), then takes `sql`
  /// from SqlOptions::load, whatever "export.json" holds. What it returns is
  /// noted as this process's base of each file.
  static ExportPrefs load();
  /// Writes "export.json", then `sql.save()`, each merged as SqlOptions::save
  /// does; failures are ignored.
  void save() const;

  /// Both files in `folder` instead of the data folder.
  static ExportPrefs load_from(const std::filesystem::path& folder);
  void save_to(const std::filesystem::path& folder) const;

  /// The record "export.json" text describes (its own `sql` member
  /// included); none for anything malformed.
  static std::optional<ExportPrefs> parse(std::string_view text);
  std::string to_json() const;

  friend bool operator==(const ExportPrefs&, const ExportPrefs&) = default;
};

inline constexpr std::string_view kPrefsFile = "export.json";
inline constexpr std::string_view kSqlPrefsFile = "sql-export.json";

}  // namespace tavix_core::export_
