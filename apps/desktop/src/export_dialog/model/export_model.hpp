#pragma once
// The export dialog's model: the request, the remembered options, the
// column list, scope and row limit, the preview and its status line, the
// option clicks, Copy and what a save takes. A plain class: tests drive it
// without a window; the view only draws it. UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export_dialog/model/job.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/export/options.hpp"
#include "tavix/export/request.hpp"
#include "tavix/export/writer.hpp"

namespace tavix::grid::export_dialog {

using tavix_core::Driver;
using tavix_core::export_::CsvOptions;
using tavix_core::export_::ExportOptions;
using tavix_core::export_::ExportPrefs;
using tavix_core::export_::ExportRequest;
using tavix_core::export_::ExportScope;
using tavix_core::export_::Format;
using tavix_core::export_::InsertMode;
using tavix_core::export_::LineEnding;

/// The format chips, in the order the Format row shows them.
inline constexpr Format kFormatChips[] = {Format::Csv,       Format::Tsv,      Format::Xlsx, Format::Json,
                                          Format::JsonLines, Format::Markdown, Format::Html, Format::Insert,
                                          Format::Update,    Format::Delete};

/// One statement kind of the "Copy as SQL" variant.
struct StatementKind {
  std::string_view label;
  Format format;
  std::optional<InsertMode> mode;
};
inline constexpr StatementKind kStatementKinds[] = {
    {"INSERT", Format::Insert, InsertMode::Insert},   {"IGNORE", Format::Insert, InsertMode::InsertIgnore},
    {"REPLACE", Format::Insert, InsertMode::Replace}, {"UPSERT", Format::Insert, InsertMode::Upsert},
    {"UPDATE", Format::Update, std::nullopt},         {"DELETE", Format::Delete, std::nullopt}};

/// "CSV" ... "Excel", and "INSERT", "UPDATE", "DELETE" for the SQL formats.
std::string_view short_label(Format f);

/// The row-limit text as a limit: ",", "_" and " " dropped, an optional
/// leading "+", decimal digits; zero, overflow or anything else is none.
std::optional<std::uint64_t> parse_limit(std::string_view text);

/// The re-run of All rows: the stripped statement, with a row limit in the
/// engine's form (SQL Server's TOP where it applies, else "\nLIMIT n").
std::string rerun_statement(std::string_view stripped, std::optional<std::uint64_t> limit, Driver engine);

/// Writer options with the lists and texts they borrow.
struct OwnedOptions {
  ExportOptions base;
  std::optional<std::vector<std::uint32_t>> rows;
  std::vector<std::size_t> columns;
  std::vector<std::size_t> keys;
  std::string table;
  std::string database;
  std::optional<std::string> ddl;
  std::vector<std::size_t> generated;

  /// The record for one writer call; valid while this object is.
  ExportOptions view() const;
};

/// What Copy did: refused (Excel) with the notice, or the text and notice.
struct CopyOutcome {
  bool refused = false;
  std::string text;
  std::string notice;
};

/// What a save takes at the click, so later edits leave it alone.
struct SaveRequest {
  OwnedOptions options;
  std::shared_ptr<tavix_core::ResultSet> result;
  std::shared_ptr<tavix_core::Session> session;
  ExportScope scope = ExportScope::Loaded;
  /// The All rows statement, limit applied; empty for the other scopes.
  std::string statement;
  std::optional<std::uint64_t> total;
};

class ExportDialog {
 public:
  using SavePrefs = std::function<void(const ExportPrefs&)>;

  /// `prefs` as loaded from "export.json"; `save_prefs` writes them (the
  /// data folder's files when not given).
  ExportDialog(ExportRequest request, ExportPrefs prefs, SavePrefs save_prefs = {});

  // Fields the view reads.
  ExportRequest request;
  ExportPrefs prefs;
  std::vector<std::pair<std::size_t, bool>> columns;
  std::optional<std::uint64_t> limit;
  ExportScope scope = ExportScope::Loaded;
  std::string status;
  std::optional<std::string> ddl;
  /// The target table's catalog columns, once read: the result columns
  /// the server computes, and whether an identity column is among them.
  std::optional<std::vector<std::size_t>> generated;
  bool identity = false;
  std::optional<Job> job;
  std::string name_text;
  std::string null_text;
  std::string limit_text;
  std::string preview;
  std::string preview_language;

  /// The three inputs changed: stores the NULL text of the current family
  /// and the row limit, then refreshes the preview.
  void on_input(std::string name, std::string null_text, std::string limit_text);

  std::vector<std::uint32_t> rows_for_scope() const;
  std::vector<std::size_t> cols() const;
  /// (database, table) handed to the writer.
  std::pair<std::string, std::string> target() const;
  Driver engine() const;
  std::uint64_t loaded_count() const;
  std::size_t included() const;

  /// The CSV options of the family of `f` (TSV's for tsv).
  CsvOptions& csv_of(Format f) { return f == Format::Tsv ? prefs.tsv : prefs.csv; }
  const CsvOptions& csv_of(Format f) const { return f == Format::Tsv ? prefs.tsv : prefs.csv; }

  OwnedOptions writer_options(std::vector<std::uint32_t> rows) const;
  void refresh_preview();

  /// Whether "All rows" is offered: a session and a statement that is read-safe
  /// once its limit is stripped (re-running must never write again).
  bool whole_offered() const;
  /// Whether a CREATE text should be fetched now.
  bool ddl_wanted() const;
  void set_ddl(std::optional<std::string> text);
  /// True while a SQL format is chosen for a table whose columns are not read yet.
  bool table_columns_wanted() const;
  /// Takes the target table's catalog columns (matched to the result's by
  /// their underlying names) and refreshes the preview.
  void set_table_columns(const std::vector<tavix_core::ColumnInfo>& table_columns);
  /// "Rows are matched by {}." filled.
  std::string key_hint() const;

  // Option clicks: true when the model changed (the caller then runs `changed`).
  bool choose_format(Format f);
  bool choose_statement(std::size_t index);
  bool choose_scope(ExportScope s, std::uint64_t drawn_selected);
  bool set_delimiter(Format drawn_for, char32_t delimiter);
  bool set_quote(Format drawn_for, char32_t quote);
  bool set_line_ending(Format drawn_for, LineEnding ending);
  bool toggle_bom(Format drawn_for);
  bool toggle_header();
  bool set_mode(InsertMode mode);
  bool set_batch(std::uint64_t batch);
  bool toggle_database();
  bool toggle_auto_increment();
  bool toggle_structure();
  bool toggle_all_columns(std::size_t drawn_included, std::size_t drawn_total);
  bool toggle_column(std::size_t position);
  bool move_up(std::size_t position);
  bool move_down(std::size_t position, std::size_t drawn_total);

  /// The tail of an effective change: prefs saved, preview rebuilt (the view
  /// starts the CREATE fetch in between).
  void save_prefs() const;

  CopyOutcome copy();

  /// A save is writing.
  bool saving() const { return job && job->running(); }
  /// "{stem}.{extension}".
  std::string suggested_name() const;
  SaveRequest save_request() const;

 private:
  SavePrefs save_prefs_;
};

}  // namespace tavix::grid::export_dialog
