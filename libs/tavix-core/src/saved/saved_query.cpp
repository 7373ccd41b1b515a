/*
 * Creates and searches saved queries in memory and converts them to and from JSON. Writing has two
 * routes meant to give the same layout: saved_file_text streams a whole SavedFile, while
 * saved_query_fragment and saved_file_pieces join ready-made query texts around an empty shell, so
 * unchanged queries need no new serialization. Reading goes through salvage_saved_file, which
 * collects unreadable queries instead of failing on them; read_saved_file is the strict form on
 * top of it.
 */
#include "tavix/saved/saved_query.hpp"

#include <limits>

#include "tavix/config/uuid.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::saved {

// Whole seconds only, so two changes within the same second carry equal stamps.
std::string now() { return timefmt::rfc3339_local(timefmt::now(), timefmt::Fraction::None); }

std::string fold_case(std::string_view text) { return chars::unicode_lower(text); }

SavedQuery SavedQuery::blank() {
  SavedQuery q;
  q.id = config::random_uuid();
  q.created = now();
  q.updated = q.created;
  return q;
}

SavedQuery SavedQuery::create(std::string_view name, std::string sql, std::string_view folder) {
  SavedQuery q = blank();
  q.name = std::string(chars::trim_white_space(name));
  q.sql = std::move(sql);
  q.folder = normalize(folder);
  return q;
}

// Returns the first line that is not blank, trimmed, or an empty string if there is none. For
// "\r\n  select 1\r\n" the first line shrinks to nothing and is skipped, and the second gives
// "select 1".
std::string SavedQuery::first_line() const {
  const std::string_view text = sql;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = chars::trim_white_space(line);
    if (!trimmed.empty()) return std::string(trimmed);
    if (nl == std::string_view::npos) return {};
    // After a final newline start equals text.size(), which substr still accepts; the next round
    // then sees an empty last line and ends.
    start = nl + 1;
  }
}

// The text is one needle, not a list of words: "a b" needs exactly that sequence within a single
// field. Connection and database names are not searched.
bool SavedQuery::matches(std::string_view text) const {
  if (text.empty()) return true;
  const std::string needle = fold_case(text);
  auto has = [&](std::string_view field) { return fold_case(field).find(needle) != std::string::npos; };
  if (has(name) || has(sql) || has(folder) || has(description)) return true;
  for (const auto& tag : tags)
    if (has(tag)) return true;
  return false;
}

// The keys must match those read in saved_query_from; a field written here but not read there
// would be lost at the next load and rewrite.
void write_json(json::Writer& w, const SavedQuery& q) {
  w.begin_object();
  w.key("id").string(q.id);
  w.key("name").string(q.name);
  w.key("sql").string(q.sql);
  w.key("folder").string(q.folder);
  w.key("connection_id").optional_string(q.connection_id);
  w.key("connection_name").optional_string(q.connection_name);
  w.key("database").optional_string(q.database);
  w.key("description").string(q.description);
  w.key("tags").begin_array();
  for (const auto& t : q.tags) w.string(t);
  w.end_array();
  w.key("created").string(q.created);
  w.key("updated").string(q.updated);
  w.key("last_run").optional_string(q.last_run);
  w.key("run_count").uint(q.run_count);
  w.key("favorite").boolean(q.favorite);
  w.end_object();
}

namespace {

Result<std::vector<std::string>> texts(const json::Fields& f, std::string_view key) {
  TAVIX_TRY_ASSIGN(array, f.array(key));
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const auto& v : *array) {
    // One element that is not accepted fails the whole list: for tags that costs the query, for
    // folders the whole file.
    TAVIX_TRY_ASSIGN(text, json::string_of(v, key));
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

Result<SavedQuery> saved_query_from(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "a saved query object"));
  // The fresh id and stamps of a query stored without them; made only then,
  // as the clock and the random source cost more than reading the rest.
  SavedQuery q;
  if (!f.find("id")) q.id = config::random_uuid();
  // If either stamp is absent both defaults are made, but each is used only for its own missing
  // key: a stored created survives when just updated is absent.
  if (!f.find("created") || !f.find("updated")) q.updated = q.created = now();
  TAVIX_TRY_ASSIGN(id, f.string("id", std::move(q.id)));
  TAVIX_TRY_ASSIGN(name, f.string("name", ""));
  TAVIX_TRY_ASSIGN(sql, f.string("sql", ""));
  TAVIX_TRY_ASSIGN(folder, f.string("folder", ""));
  TAVIX_TRY_ASSIGN(connection_id, f.optional_string("connection_id"));
  TAVIX_TRY_ASSIGN(connection_name, f.optional_string("connection_name"));
  TAVIX_TRY_ASSIGN(database, f.optional_string("database"));
  TAVIX_TRY_ASSIGN(description, f.string("description", ""));
  TAVIX_TRY_ASSIGN(tags, texts(f, "tags"));
  TAVIX_TRY_ASSIGN(created, f.string("created", q.created));
  TAVIX_TRY_ASSIGN(updated, f.string("updated", q.updated));
  TAVIX_TRY_ASSIGN(last_run, f.optional_string("last_run"));
  TAVIX_TRY_ASSIGN(run_count, f.uint("run_count", 0));
  TAVIX_TRY_ASSIGN(favorite, f.boolean("favorite", false));
  q.id = std::move(id);
  q.name = std::move(name);
  q.sql = std::move(sql);
  q.folder = std::move(folder);
  q.connection_id = std::move(connection_id);
  q.connection_name = std::move(connection_name);
  q.database = std::move(database);
  q.description = std::move(description);
  q.tags = std::move(tags);
  q.created = std::move(created);
  q.updated = std::move(updated);
  q.last_run = std::move(last_run);
  q.run_count = run_count;
  q.favorite = favorite;
  return q;
}

std::string saved_file_text(const SavedFile& file) {
  // Streamed: the store rewrites the whole file on every change.
  std::size_t estimate = 64;
  for (const auto& q : file.queries) estimate += 420 + q.sql.size() + q.name.size() + q.description.size();
  json::Writer w(2);
  w.reserve(estimate);
  w.begin_object();
  w.key("version").uint(file.version);
  w.key("queries").begin_array();
  for (const auto& q : file.queries) write_json(w, q);
  w.end_array();
  w.key("folders").begin_array();
  for (const auto& f : file.folders) w.string(f);
  w.end_array();
  w.end_object();
  return w.take();
}

namespace {

// These must match, byte for byte, what json::Writer emits at indent 2. saved_query_fragment cuts
// by their lengths alone, 21 bytes of head and 6 of tail, so a change in the writer's layout would
// cut into the query's object.
constexpr std::string_view kListHead = "{\n  \"queries\": [\n    ";
constexpr std::string_view kListTail = "\n  ]\n}";
constexpr std::string_view kQueriesKey = "\"queries\": [";
constexpr std::string_view kSeparator = kQuerySeparator;

}  // namespace

// The query is written inside a list within an object, so that its lines get the same indentation
// as in the full file; the wrapping is then cut off. The result starts with the separator and can
// be appended directly after another fragment.
std::string saved_query_fragment(const SavedQuery& query) {
  json::Writer w(2);
  w.reserve(kListHead.size() + kListTail.size() + 420 + query.sql.size() + query.name.size() +
            query.description.size());
  w.begin_object();
  w.key("queries").begin_array();
  write_json(w, query);
  w.end_array();
  w.end_object();
  // The head's last bytes are those of the separator: kept in its place.
  std::string text = w.take();
  text.resize(text.size() - kListTail.size());
  // As many bytes of the head stay as the separator needs, so the replace below overwrites them
  // without shifting the object a second time.
  text.erase(0, kListHead.size() - kSeparator.size());
  text.replace(0, kSeparator.size(), kSeparator);
  return text;
}

// The returned views point into outer and into the fragments' own memory, so both must outlive the
// result and stay unchanged. A fragment may hold several queries in a row, as the store's blocks
// do, provided it begins with the separator.
std::vector<std::string_view> saved_file_pieces(std::uint32_t version, std::span<const std::string_view> fragments,
                                                const std::vector<std::string>& folders, std::string& outer) {
  SavedFile shell;
  shell.version = version;
  shell.folders = folders;
  outer = saved_file_text(shell);
  if (fragments.empty()) return {outer};
  // The empty list of the shell ("queries": []) opened up for the fragments.
  const std::string_view text = outer;
  // The first hit is the real key, as only the version is written before it. at lies just behind
  // the opening bracket, so the second part of the shell starts with the closing one.
  const std::size_t at = text.find(kQueriesKey) + kQueriesKey.size();
  std::vector<std::string_view> out;
  // Four pieces surround the fragments: the shell's start, the opening line break, the closing one
  // and the shell's end. Two fragments thus make six pieces.
  out.reserve(fragments.size() + 4);
  out.push_back(text.substr(0, at));
  // The first query's object stands after the list's opening line instead.
  out.push_back("\n    ");
  // Only the first fragment loses its separator, since nothing precedes it in the list.
  out.push_back(fragments[0].substr(kSeparator.size()));
  out.insert(out.end(), fragments.begin() + 1, fragments.end());
  out.push_back("\n  ");
  out.push_back(text.substr(at));
  return out;
}

// The pointers must not be null. The pieces refer to outer and to the pointed-to strings, so they
// are joined here into one string that owns its bytes.
std::string saved_file_text(std::uint32_t version, const std::vector<const std::string*>& fragments,
                            const std::vector<std::string>& folders) {
  std::vector<std::string_view> views;
  views.reserve(fragments.size());
  for (const auto* f : fragments) views.emplace_back(*f);
  std::string outer;
  const std::vector<std::string_view> pieces = saved_file_pieces(version, views, folders, outer);
  std::size_t size = 0;
  for (const auto p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (const auto p : pieces) out += p;
  return out;
}

Result<SavedFile> read_saved_file(std::string_view text) {
  TAVIX_TRY_ASSIGN(read, salvage_saved_file(text));
  // A single unreadable query fails the whole read, with the first one's reason.
  if (!read.dropped.empty()) return Error::message(read.dropped.front().reason);
  return std::move(read.file);
}

// Damage is tolerated only inside the queries list. Invalid JSON, a wrong root, or an unreadable
// version or folders list fails the whole call, and queries already read are discarded.
Result<SalvagedFile> salvage_saved_file(std::string_view text) {
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "a saved-queries object"));
  SalvagedFile out;
  // A file without a version reads as 0. The upper bound keeps the cast below from cutting off
  // bits.
  TAVIX_TRY_ASSIGN(version, f.uint("version", 0, std::numeric_limits<std::uint32_t>::max()));
  out.file.version = static_cast<std::uint32_t>(version);
  TAVIX_TRY_ASSIGN(queries, f.array("queries"));
  // Queries that saved_query_from rejects go to out.dropped, so a caller must check that list
  // before treating the file as complete.
  out.file.queries = salvage_records<SavedQuery>(*queries, saved_query_from, out.dropped);
  TAVIX_TRY_ASSIGN(folders, texts(f, "folders"));
  out.file.folders = std::move(folders);
  return out;
}

}  // namespace tavix_core::saved
