/*
 * Reads and writes the export settings as JSON and keeps the tables that tie each format to its
 * names. Parsing is all or nothing: one malformed field makes the whole text fail, and the load
 * functions then fall back to defaults. Loading reads a file, parses it and records the result
 * with note_seen; saving goes through save_merged, which takes in changes another process made in
 * between. The SQL options have a file of their own, and on loading that file wins over the copy
 * inside the general preferences.
 */
#include "tavix/export/options.hpp"

#include <array>

#include "tavix/config/data_dir.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/merge_write.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/text/utf8.hpp"

#include <fstream>

namespace tavix_core::export_ {
namespace {

struct FormatRow {
  std::string_view name, label, extension;
};
// Indexed by the numeric value of Format, so the rows must stay in the enumerators' order.
constexpr std::array<FormatRow, 10> kFormats{{
    {"csv", "CSV", "csv"},
    {"tsv", "TSV", "tsv"},
    {"json", "JSON", "json"},
    {"jsonlines", "NDJSON", "ndjson"},
    {"markdown", "Markdown", "md"},
    {"html", "HTML", "html"},
    {"xlsx", "Excel", "xlsx"},
    {"insert", "SQL INSERT", "sql"},
    {"update", "SQL UPDATE", "sql"},
    {"delete", "SQL DELETE", "sql"},
}};

// Used for reading, while to_json writes the name from kFormats. The two spellings of a format
// must agree, or a saved file would no longer parse.
constexpr std::array<json::EnumText<Format>, 10> kFormatTexts{{
    {"csv", Format::Csv},
    {"tsv", Format::Tsv},
    {"json", Format::Json},
    {"jsonlines", Format::JsonLines},
    {"markdown", Format::Markdown},
    {"html", Format::Html},
    {"xlsx", Format::Xlsx},
    {"insert", Format::Insert},
    {"update", Format::Update},
    {"delete", Format::Delete},
}};
constexpr std::array<json::EnumText<InsertMode>, 4> kModeTexts{{
    {"insert", InsertMode::Insert},
    {"insert_ignore", InsertMode::InsertIgnore},
    {"replace", InsertMode::Replace},
    {"upsert", InsertMode::Upsert},
}};
constexpr std::array<json::EnumText<LineEnding>, 2> kLineTexts{{
    {"lf", LineEnding::Lf},
    {"crlf", LineEnding::Crlf},
}};

// A one-character string; anything else is malformed.
std::optional<char32_t> one_char(const json::Value& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.as_string();
  if (s.empty()) return std::nullopt;
  // Decodes one character and requires that it used up the whole string: "é" takes 2 of 2 bytes
  // and passes, "ab" takes 1 of 2 and fails.
  std::size_t len = 0;
  const char32_t cp = chars::decode_utf8(s, 0, len);
  if (len != s.size()) return std::nullopt;
  return cp;
}

std::string char_text(char32_t c) {
  std::string s;
  chars::append_utf8(s, c);
  return s;
}

std::optional<CsvOptions> csv_from(const json::Fields& f) {
  CsvOptions o;
  // Absent or null leaves the delimiter as CsvOptions initializes it. csv_value writes null for an
  // unset one, and the writer then picks comma or tab by format.
  if (const json::Value* d = f.find("delimiter"); d && !d->is_null()) {
    auto c = one_char(*d);
    if (!c) return std::nullopt;
    o.delimiter = *c;
  }
  // Unlike the delimiter, a null here is malformed: one_char refuses it and the whole block fails.
  if (const json::Value* q = f.find("quote")) {
    auto c = one_char(*q);
    if (!c) return std::nullopt;
    o.quote = *c;
  }
  auto le = f.enumeration<LineEnding>("line_ending", LineEnding::Lf, kLineTexts);
  auto bom = f.boolean("bom", false);
  auto null_text = f.string("null_text", "");
  if (!le || !bom || !null_text) return std::nullopt;
  o.line_ending = *le;
  o.bom = *bom;
  o.null_text = std::move(*null_text);
  return o;
}

std::optional<SqlOptions> sql_from(const json::Fields& f) {
  auto mode = f.enumeration<InsertMode>("mode", InsertMode::Insert, kModeTexts);
  auto db = f.boolean("include_database", false);
  auto ai = f.boolean("include_auto_increment", true);
  auto st = f.boolean("structure", false);
  auto batch = f.uint("batch", 500);
  if (!mode || !db || !ai || !st || !batch) return std::nullopt;
  // Positional: the order must follow the members of SqlOptions. The three booleans in the middle
  // could be swapped without a compile error. A batch of 0 passes here; SqlRows turns it into 500.
  return SqlOptions{*mode, *db, *ai, *st, *batch};
}

std::optional<json::Fields> sub_fields(const json::Fields& f, std::string_view key) {
  auto sub = f.fields(key);
  if (!sub) return std::nullopt;
  return *sub;
}

json::Value csv_value(const CsvOptions& o) {
  json::Object obj;
  obj.add("delimiter", o.delimiter ? json::Value(char_text(*o.delimiter)) : json::Value(nullptr));
  obj.add("quote", char_text(o.quote));
  obj.add("line_ending", json::enum_text<LineEnding>(kLineTexts, o.line_ending));
  obj.add("bom", o.bom);
  obj.add("null_text", o.null_text);
  return obj;
}

json::Value sql_value(const SqlOptions& o) {
  json::Object obj;
  obj.add("mode", json::enum_text<InsertMode>(kModeTexts, o.mode));
  obj.add("include_database", o.include_database);
  obj.add("include_auto_increment", o.include_auto_increment);
  obj.add("structure", o.structure);
  obj.add("batch", o.batch);
  return obj;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  saved::remove_stale_temporaries_once(path);
  return saved::read_data_text(path);
}

std::optional<json::Fields> top_fields(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  auto f = json::Fields::of(v);
  if (!f) return std::nullopt;
  return *f;
}

SqlOptions load_sql(const std::filesystem::path& folder) {
  SqlOptions out;
  if (auto text = read_file(folder / kSqlPrefsFile)) out = SqlOptions::parse(*text).value_or(SqlOptions{});
  // Records to_json's text, not the file's own, so it has the same form as the text save_merged
  // hands over later.
  saved::note_seen(folder / kSqlPrefsFile, out.to_json());
  return out;
}

// Writes the store's text under the file's lock, merged with another
// process's change since this one loaded it; failures are ignored.
template <class Prefs>
void save_merged(const std::filesystem::path& path, const Prefs& prefs) {
  (void)saved::write_json_merged(path, prefs.to_json(), [](std::string_view merged) -> std::optional<std::string> {
    // The merged text must parse as Prefs again and is then written in to_json's form; nullopt
    // reports a merge that does not give valid settings.
    auto read = Prefs::parse(merged);
    return read ? std::optional<std::string>(read->to_json()) : std::nullopt;
  });
}

}  // namespace

// The modulo keeps a value outside the enumeration inside the table: 12 would give row 2, "json".
std::string_view format_name(Format f) { return kFormats[static_cast<std::size_t>(f) % kFormats.size()].name; }
std::string_view format_label(Format f) { return kFormats[static_cast<std::size_t>(f) % kFormats.size()].label; }
std::string_view format_extension(Format f) {
  return kFormats[static_cast<std::size_t>(f) % kFormats.size()].extension;
}

std::optional<SqlOptions> SqlOptions::parse(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  auto f = top_fields(*v);
  if (!f) return std::nullopt;
  return sql_from(*f);
}

std::string SqlOptions::to_json() const { return json::to_pretty(sql_value(*this), 2); }

SqlOptions SqlOptions::load() { return load_sql(config::data_dir()); }

// Leaves the copy in the general preferences file as it was, which does no harm because load_from
// replaces that copy.
void SqlOptions::save() const { save_merged(config::data_dir() / kSqlPrefsFile, *this); }

std::optional<ExportPrefs> ExportPrefs::parse(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  auto f = top_fields(*v);
  if (!f) return std::nullopt;
  ExportPrefs p;
  auto format = f->enumeration<Format>("format", Format::Csv, kFormatTexts);
  auto header = f->boolean("header", true);
  if (!format || !header) return std::nullopt;
  p.format = *format;
  p.header = *header;
  auto csv = sub_fields(*f, "csv");
  auto tsv = sub_fields(*f, "tsv");
  auto sql = sub_fields(*f, "sql");
  // A bad block takes the others with it, so a malformed "tsv" also loses the chosen format and
  // header.
  if (!csv || !tsv || !sql) return std::nullopt;
  auto c = csv_from(*csv);
  auto t = csv_from(*tsv);
  auto s = sql_from(*sql);
  if (!c || !t || !s) return std::nullopt;
  p.csv = std::move(*c);
  p.tsv = std::move(*t);
  p.sql = *s;
  return p;
}

std::string ExportPrefs::to_json() const {
  json::Object obj;
  obj.add("format", format_name(format));
  obj.add("header", header);
  obj.add("csv", csv_value(csv));
  obj.add("tsv", csv_value(tsv));
  obj.add("sql", sql_value(sql));
  return json::to_pretty(obj, 2);
}

ExportPrefs ExportPrefs::load_from(const std::filesystem::path& folder) {
  ExportPrefs p;
  if (auto text = read_file(folder / kPrefsFile)) p = parse(*text).value_or(ExportPrefs{});
  // Replaces the "sql" block just parsed, even when the SQL file is absent and load_sql returns
  // defaults. It has to come before note_seen, so that the recorded text holds the options really
  // in use.
  p.sql = load_sql(folder);
  saved::note_seen(folder / kPrefsFile, p.to_json());
  return p;
}

void ExportPrefs::save_to(const std::filesystem::path& folder) const {
  save_merged(folder / kPrefsFile, *this);
  // Needed as well as the copy inside the first file: load_from takes the SQL options from here
  // alone, so without this write a change to them would be gone at the next load.
  save_merged(folder / kSqlPrefsFile, sql);
}

ExportPrefs ExportPrefs::load() { return load_from(config::data_dir()); }

void ExportPrefs::save() const { save_to(config::data_dir()); }

}  // namespace tavix_core::export_
