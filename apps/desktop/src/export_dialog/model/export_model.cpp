/*
 * Turns an export request and the remembered options into the text, status line and save data of
 * an export. The constructor settles format, table name, scope and columns, then builds the first
 * preview. Preview, Copy and the row-list saves take the same path: rows_for_scope() picks the row
 * indexes, writer_options() packs them with the current choices, and OwnedOptions::view() lends
 * them to the writer. Option clicks only change state and report whether they did, so the caller
 * must save the prefs and call refresh_preview() afterwards; on_input(), set_ddl() and
 * set_table_columns() refresh it themselves.
 */
#include "export_dialog/model/export_model.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/limit.hpp"

namespace tavix::grid::export_dialog {

namespace ex = tavix_core::export_;
namespace tfmt = tavix_core::fmt;

namespace {

// Caps only the rows rendered for the preview; Copy and save_request() work from the full row
// list.
constexpr std::size_t kPreviewRows = 200;

// The result points into the caller's text, so it must not outlive it. Blank text gives an empty
// view.
std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

}  // namespace

std::string_view short_label(Format f) {
  switch (f) {
    case Format::Insert:
      return "INSERT";
    case Format::Update:
      return "UPDATE";
    case Format::Delete:
      return "DELETE";
    default:
      return ex::format_label(f);
  }
}

// "1,000" and "1_000" both give 1000, and "+5" gives 5. "-5" and "1e3" give none.
std::optional<std::uint64_t> parse_limit(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != ',' && c != '_' && c != ' ') digits += c;
  std::string_view d = digits;
  if (!d.empty() && d.front() == '+') d.remove_prefix(1);
  if (d.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
  // from_chars stops quietly at the first non-digit, so the end check is what rejects "12x";
  // overflow arrives through ec instead.
  if (ec != std::errc() || end != d.data() + d.size() || n == 0) return std::nullopt;
  return n;
}

// Without a limit the statement comes back unchanged. With 50, "SELECT * FROM t" becomes "SELECT *
// FROM t\nLIMIT 50"; the line break keeps LIMIT out of a trailing "--" comment.
std::string rerun_statement(std::string_view stripped, std::optional<std::uint64_t> limit, Driver engine) {
  if (!limit) return std::string(stripped);
  if (engine == Driver::Mssql)
    if (auto top = tavix_core::sql::with_auto_limit_for(stripped, *limit, Driver::Mssql)) return *top;
  return fmt::format("{}\nLIMIT {}", stripped, *limit);
}

// Copies the plain options and points the spans and string views at this object's own members, so
// nothing is duplicated per writer call. Empty keys and generated lists are left unset, while
// columns is handed over even when empty, and an empty but present rows list stays distinct from
// no list.
ExportOptions OwnedOptions::view() const {
  ExportOptions o = base;
  if (rows) o.rows = std::span<const std::uint32_t>(*rows);
  o.columns = std::span<const std::size_t>(columns);
  if (!keys.empty()) o.keys = std::span<const std::size_t>(keys);
  o.table = table;
  o.database = database;
  if (ddl) o.ddl = std::string_view(*ddl);
  if (!generated.empty()) o.generated = std::span<const std::size_t>(generated);
  return o;
}

ExportDialog::ExportDialog(ExportRequest req, ExportPrefs loaded, SavePrefs save)
    : request(std::move(req)), prefs(std::move(loaded)), save_prefs_(std::move(save)) {
  // A format named by the request beats the remembered one. An SQL-only request then accepts
  // Update and Delete and turns any other format into Insert.
  if (request.format) prefs.format = *request.format;
  if (request.sql_only && prefs.format != Format::Update && prefs.format != Format::Delete)
    prefs.format = Format::Insert;
  // Null when there are no columns, which keeps the front() call below within bounds.
  const auto* meta = request.result && !request.result->columns().empty() ? &request.result->columns() : nullptr;
  if (request.target)
    name_text = request.target->second;
  else if (meta)
    name_text = meta->front().org_table;
  // Read only after the format is settled, because TSV keeps its own NULL text apart from the
  // other formats.
  null_text = csv_of(prefs.format).null_text;
  scope = request.scope;
  if (scope == ExportScope::Selected && request.selected.empty()) scope = ExportScope::Loaded;
  // An offered scope can be impossible for this request, so it falls back to Loaded instead of
  // opening on a choice that choose_scope() would refuse.
  if (scope == ExportScope::AllRows && !whole_offered()) scope = ExportScope::Loaded;
  if (request.result)
    for (std::size_t i = 0; i < request.result->columns().size(); ++i) columns.emplace_back(i, true);
  refresh_preview();
}

void ExportDialog::on_input(std::string name, std::string null, std::string limit_input) {
  name_text = std::move(name);
  null_text = std::move(null);
  // Stored in the prefs in memory only; save_prefs() is what writes it out.
  csv_of(prefs.format).null_text = null_text;
  limit_text = std::move(limit_input);
  limit = parse_limit(limit_text);
  refresh_preview();
}

// AllRows has no row list of its own here and takes the same rows as Loaded, which is what its
// preview shows.
std::vector<std::uint32_t> ExportDialog::rows_for_scope() const {
  std::vector<std::uint32_t> rows;
  if (scope == ExportScope::Selected) {
    rows = request.selected;
  } else if (!request.view_rows.empty()) {
    rows = request.view_rows;
  } else {
    // With no view_rows the indexes run from 0 to loaded_count() - 1 in result order.
    rows.resize(loaded_count());
    std::iota(rows.begin(), rows.end(), 0u);
  }
  // Keeps the first rows in the order chosen above: 500 rows with a limit of 100 leave the first
  // 100. The size test matters because resize() would otherwise pad a shorter list with zeros,
  // repeating row 0.
  if (limit && rows.size() > *limit) rows.resize(*limit);
  return rows;
}

// Follows the order of the list, not of the result, so move_up() and move_down() reorder the
// output. The values are result column indexes.
std::vector<std::size_t> ExportDialog::cols() const {
  std::vector<std::size_t> out;
  for (auto [c, on] : columns)
    if (on) out.push_back(c);
  return out;
}

std::size_t ExportDialog::included() const {
  return static_cast<std::size_t>(std::count_if(columns.begin(), columns.end(), [](auto& c) { return c.second; }));
}

// The table is whatever the name input holds now, while the database still comes from the
// request's target or, failing that, the first result column's schema.
std::pair<std::string, std::string> ExportDialog::target() const {
  std::string db;
  if (request.target)
    db = request.target->first;
  else if (request.result && !request.result->columns().empty())
    db = request.result->columns().front().schema;
  return {db, name_text};
}

// Without a session the MySQL dialect is assumed.
Driver ExportDialog::engine() const { return request.session ? request.session->driver() : Driver::Mysql; }

std::uint64_t ExportDialog::loaded_count() const { return request.result ? request.result->row_count() : 0; }

OwnedOptions ExportDialog::writer_options(std::vector<std::uint32_t> rows) const {
  OwnedOptions o;
  o.base.format = prefs.format;
  o.base.header = prefs.header;
  o.base.csv = csv_of(prefs.format);
  o.base.sql = prefs.sql;
  o.base.driver = engine();
  o.base.script_settings = true;
  o.rows = std::move(rows);
  o.columns = cols();
  o.keys.assign(request.key_columns.begin(), request.key_columns.end());
  auto [db, table] = target();
  o.database = std::move(db);
  o.table = std::move(table);
  o.ddl = ddl;
  if (generated) o.generated = *generated;
  // Identity values are written as they are, ALWAYS identities included.
  o.base.overriding_system_value = identity && engine() == Driver::Postgres;
  return o;
}

void ExportDialog::refresh_preview() {
  auto rows = rows_for_scope();
  // Counted before the cut to the preview size, so the status reports the whole export. With 1500
  // rows, c is 1500 and n is 200.
  const std::size_t c = rows.size();
  const std::size_t n = std::min(c, kPreviewRows);
  rows.resize(n);
  auto o = writer_options(std::move(rows));
  // A workbook has no text form, so the preview is rendered as TSV with default CSV options. Only
  // the local copy changes; the chosen format and the user's TSV settings stay as they are.
  if (prefs.format == Format::Xlsx) {
    o.base.format = Format::Tsv;
    o.base.csv = CsvOptions{};
  }
  if (request.result && request.session)
    preview = ex::to_string(*request.result, o.view(), request.session->value_quoting());
  else if (request.result)
    preview = ex::to_string(*request.result, o.view(), tavix_core::sql::ValueQuoting{});
  else
    preview.clear();

  std::string label = scope == ExportScope::AllRows ? std::string("all rows (query re-run)")
                                                    : fmt::format("{} row{}", tfmt::count(c), c == 1 ? "" : "s");
  // The byte size is shown only when the preview holds the complete output. AllRows never gets it,
  // since the re-run's row count is unknown here.
  const std::size_t k = included();
  if (prefs.format == Format::Xlsx)
    status = fmt::format("{} · {} columns · Excel workbook (preview shown as a table)", label, k);
  else if (n < c || scope == ExportScope::AllRows)
    status = fmt::format("{} · {} columns · previewing the first {}", label, k, n);
  else
    status = fmt::format("{} · {} columns · {}", label, k, tfmt::bytes(preview.size()));

  if (ex::is_sql_format(prefs.format))
    preview_language = "sql";
  else if (prefs.format == Format::Json || prefs.format == Format::JsonLines)
    preview_language = "json";
  else
    preview_language = "text";
}

bool ExportDialog::whole_offered() const {
  if (!request.session || !request.result) return false;
  // The check runs on the text without its limit because that is the form save_request() re-runs.
  auto stripped = ex::strip_limit(trim(request.result->sql()));
  if (trim(stripped).empty()) return false;
  return tavix_core::sql::classify_for(stripped, request.session->driver()).read_safe;
}

bool ExportDialog::ddl_wanted() const {
  return !ddl && ex::is_sql_format(prefs.format) && prefs.sql.structure && request.target && request.session;
}

// The first text wins and later ones are ignored. An absent text changes nothing, so ddl_wanted()
// can still be true afterwards.
void ExportDialog::set_ddl(std::optional<std::string> text) {
  if (ddl || !text) return;
  ddl = std::move(text);
  refresh_preview();
}

bool ExportDialog::table_columns_wanted() const {
  return !generated && ex::is_sql_format(prefs.format) && request.target && request.session && request.result;
}

void ExportDialog::set_table_columns(const std::vector<tavix_core::ColumnInfo>& table_columns) {
  if (generated || !request.result) return;
  const Driver d = engine();
  std::vector<std::size_t> out;
  const auto& meta = request.result->columns();
  for (std::size_t i = 0; i < meta.size(); ++i) {
    // Catalog names are matched against the underlying column, so "price AS p" is found as
    // "price"; the shown name serves when no underlying one is known.
    const std::string& name = meta[i].org_name.empty() ? meta[i].name : meta[i].org_name;
    for (const auto& c : table_columns) {
      if (c.name != name) continue;
      // Records the result column index, which stays right when the user reorders the export list.
      if (ex::generated_column(d, c.extra, c.data_type)) out.push_back(i);
      if (d != Driver::Mysql && c.extra == "IDENTITY") identity = true;
    }
  }
  // Set even when no column matched, because a present list is what makes table_columns_wanted()
  // stop asking.
  generated = std::move(out);
  refresh_preview();
}

// Tries the request's key columns first, then the result's primary key columns, then the exported
// columns.
std::string ExportDialog::key_hint() const {
  std::vector<std::string> names;
  // The conditional yields a temporary copy, and binding it to a const reference keeps it alive to
  // the end of the function.
  const auto& meta = request.result ? request.result->columns() : std::vector<tavix_core::ColumnMeta>{};
  if (!request.key_columns.empty()) {
    for (auto k : request.key_columns)
      if (k < meta.size()) names.push_back(meta[k].name);
  } else {
    for (const auto& m : meta)
      if (m.primary_key) names.push_back(m.name);
  }
  if (names.empty()) {
    // The writer then matches on the exported columns.
    if (included() == columns.size()) return "Rows are matched by every column.";
    // Indexing meta is in range here: the export list is built from the result's columns, and with
    // no result it is empty and the line above has already returned.
    for (auto c : cols()) names.push_back(meta[c].name);
    if (names.empty()) return "Rows are matched by no column.";
  }
  return fmt::format("Rows are matched by {}.", join(names));
}

// The NULL text is reloaded because the new format may belong to the other family. Choosing the
// current format again still counts as a change.
bool ExportDialog::choose_format(Format f) {
  prefs.format = f;
  null_text = csv_of(f).null_text;
  return true;
}

bool ExportDialog::choose_statement(std::size_t index) {
  if (index >= std::size(kStatementKinds)) return false;
  const auto& kind = kStatementKinds[index];
  prefs.format = kind.format;
  // UPDATE and DELETE carry no mode, so the last insert mode is kept for a later return to an
  // INSERT format.
  if (kind.mode) prefs.sql.mode = *kind.mode;
  return true;
}

// The count of selected rows is the one the control was drawn with. Loaded is always accepted.
bool ExportDialog::choose_scope(ExportScope s, std::uint64_t drawn_selected) {
  if (s == ExportScope::Selected && drawn_selected == 0) return false;
  if (s == ExportScope::AllRows && !whole_offered()) return false;
  scope = s;
  return true;
}

// Writes to the family the control was drawn for, which may differ from the current format; the
// quote, line-ending and BOM clicks work the same way.
bool ExportDialog::set_delimiter(Format drawn_for, char32_t delimiter) {
  csv_of(drawn_for).delimiter = delimiter;
  return true;
}

bool ExportDialog::set_quote(Format drawn_for, char32_t quote) {
  csv_of(drawn_for).quote = quote;
  return true;
}

bool ExportDialog::set_line_ending(Format drawn_for, LineEnding ending) {
  csv_of(drawn_for).line_ending = ending;
  return true;
}

bool ExportDialog::toggle_bom(Format drawn_for) {
  auto& o = csv_of(drawn_for);
  o.bom = !o.bom;
  return true;
}

bool ExportDialog::toggle_header() {
  prefs.header = !prefs.header;
  return true;
}

bool ExportDialog::set_mode(InsertMode mode) {
  prefs.sql.mode = mode;
  return true;
}

bool ExportDialog::set_batch(std::uint64_t batch) {
  prefs.sql.batch = batch;
  return true;
}

bool ExportDialog::toggle_database() {
  prefs.sql.include_database = !prefs.sql.include_database;
  return true;
}

bool ExportDialog::toggle_auto_increment() {
  prefs.sql.include_auto_increment = !prefs.sql.include_auto_increment;
  return true;
}

bool ExportDialog::toggle_structure() {
  prefs.sql.structure = !prefs.sql.structure;
  return true;
}

bool ExportDialog::toggle_all_columns(std::size_t drawn_included, std::size_t drawn_total) {
  // Works from the counts on screen: 3 of 5 turns every column on, 5 of 5 turns every column off.
  const bool on = drawn_included != drawn_total;
  for (auto& c : columns) c.second = on;
  return true;
}

// The position is a place in the export list, not a result column index.
bool ExportDialog::toggle_column(std::size_t position) {
  if (position >= columns.size()) return false;
  columns[position].second = !columns[position].second;
  return true;
}

bool ExportDialog::move_up(std::size_t position) {
  if (position == 0 || position >= columns.size()) return false;
  std::swap(columns[position - 1], columns[position]);
  return true;
}

bool ExportDialog::move_down(std::size_t position, std::size_t drawn_total) {
  // Checked against both the drawn total and the current list, so a click from an outdated drawing
  // cannot swap past the end.
  if (position + 1 >= drawn_total || position + 1 >= columns.size()) return false;
  std::swap(columns[position], columns[position + 1]);
  return true;
}

void ExportDialog::save_prefs() const {
  if (save_prefs_)
    save_prefs_(prefs);
  else
    prefs.save();
}

CopyOutcome ExportDialog::copy() {
  CopyOutcome out;
  // Refused before the prefs are saved, so this path leaves no side effects.
  if (prefs.format == Format::Xlsx) {
    out.refused = true;
    out.notice = "Excel can't go on the clipboard — use Save…";
    return out;
  }
  save_prefs();
  // All rows of the scope up to the limit, rendered afresh instead of reusing the capped preview.
  auto rows = rows_for_scope();
  const std::size_t count = rows.size();
  auto o = writer_options(std::move(rows));
  if (request.result)
    out.text = ex::to_string(*request.result, o.view(),
                             request.session ? request.session->value_quoting() : tavix_core::sql::ValueQuoting{});
  std::string kind = ex::is_sql_format(prefs.format)
                         ? fmt::format("{} statement{}", short_label(prefs.format), count == 1 ? "" : "s")
                         : std::string(short_label(prefs.format));
  out.notice = fmt::format("Copied {} · {} rows · {}", kind, tfmt::count(count), tfmt::bytes(out.text.size()));
  return out;
}

std::string ExportDialog::suggested_name() const {
  return fmt::format("{}.{}", name_text.empty() ? std::string("export") : name_text,
                     ex::format_extension(prefs.format));
}

// The options own their lists and texts, and the result and session are held by shared pointers,
// so the request stays usable after the dialog changes.
SaveRequest ExportDialog::save_request() const {
  SaveRequest r;
  r.scope = scope;
  r.result = request.result;
  r.session = request.session;
  if (scope == ExportScope::AllRows) {
    r.options = writer_options({});
    // Drops the list rather than leaving it empty, so view() sets no row list. The limit goes into
    // the statement instead, because the rows are not known yet.
    r.options.rows.reset();
    r.statement =
        rerun_statement(ex::strip_limit(request.result ? request.result->sql() : std::string()), limit, engine());
  } else {
    r.options = writer_options(rows_for_scope());
    // Known only when there is a row list; AllRows leaves the total unset.
    r.total = r.options.rows->size();
  }
  return r;
}

}  // namespace tavix::grid::export_dialog
