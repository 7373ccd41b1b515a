#pragma once
// The saved-query record, the content of saved_queries.json, and the time
// text every saved-query stamp uses.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/json/value.hpp"
#include "tavix/json/write.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/salvage.hpp"

namespace tavix_core::saved {

/// A named piece of SQL kept in a folder of the library. Plain value; fields
/// in the key order of the file.
struct SavedQuery {
  std::string id;                              ///< random UUID v4; lookups compare it byte for byte
  std::string name;                            ///< shown in the library
  std::string sql;                             ///< exactly as saved
  std::string folder;                          ///< normalised folder path, "" for the top level
  std::optional<std::string> connection_id;    ///< the only profile it is offered with; none: every profile
  std::optional<std::string> connection_name;  ///< that profile's name when saved
  std::optional<std::string> database;         ///< selected first when opened
  std::string description;
  std::vector<std::string> tags;
  std::string created;  ///< `now()` when first saved
  std::string updated;  ///< `now()` when the content last changed
  std::optional<std::string> last_run;
  std::uint64_t run_count = 0;
  bool favorite = false;

  /// The default record: a fresh id, `created` and `updated` both one `now()`
  /// text, everything else empty. Readers fill missing keys from it.
  static SavedQuery blank();

  /// The default record with the name trimmed of Unicode white space, the SQL
  /// unchanged and the folder normalised.
  static SavedQuery create(std::string_view name, std::string sql, std::string_view folder);

  /// The first line of `sql` that is not blank, trimmed of white space
  /// (lines end at "\n"; a "\r" before it belongs to the ending); "" when
  /// every line is blank.
  std::string first_line() const;

  /// True for an empty text; else whether the lower-cased text (not trimmed)
  /// occurs in the lower-cased name, sql, folder, description or one tag.
  bool matches(std::string_view text) const;

  friend bool operator==(const SavedQuery&, const SavedQuery&) = default;
};

/// The content of saved_queries.json.
struct SavedFile {
  std::uint32_t version = 0;  ///< every write stores 1; read, never checked
  std::vector<SavedQuery> queries;
  std::vector<std::string> folders;  ///< listed folders, possibly empty ones

  friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

/// The current local time as RFC 3339 with whole seconds and a "+HH:MM"
/// offset (never "Z"), e.g. "2025-03-14T09:26:53+01:00"; the zone is TZ's,
/// read at each call. Any thread.
std::string now();

/// Full Unicode lower-case mapping (ICU root locale); ASCII takes a fast path.
/// Names, folders and search texts are compared in this form, by bytes.
std::string fold_case(std::string_view text);

/// The query as a JSON object with all fourteen keys in field order, absent
/// values as null.
void write_json(json::Writer& w, const SavedQuery& q);

/// One query object; missing keys (and null for the optional ones) take the
/// `blank()` values, unknown keys are skipped. Fails (variant Message) on a
/// wrong type anywhere, with its line and column.
Result<SavedQuery> saved_query_from(const json::Value& v);

/// Pretty JSON ("version", "queries", "folders"; two spaces, UTF-8 as it is,
/// no final newline), exactly as the store writes it.
std::string saved_file_text(const SavedFile& file);

/// What stands before each query's object in that file's "queries" list
/// but the first one's.
inline constexpr std::string_view kQuerySeparator = ",\n    ";

/// One query's object as it stands in that file's "queries" list after
/// another query's: kQuerySeparator, then the object from its opening to
/// its closing brace.
std::string saved_query_fragment(const SavedQuery& query);
/// saved_file_text's bytes from the queries' fragments (saved_query_fragment
/// of each, in order): a store that keeps them serialises only the queries
/// that changed.
std::string saved_file_text(std::uint32_t version, const std::vector<const std::string*>& fragments,
                            const std::vector<std::string>& folders);
/// The same bytes in pieces, to be written one after another: `outer` gets
/// the text around the queries, and the pieces point into it and into the
/// fragments, which must outlive them.
std::vector<std::string_view> saved_file_pieces(std::uint32_t version, std::span<const std::string_view> fragments,
                                                const std::vector<std::string>& folders, std::string& outer);

/// Reads the whole text strictly: invalid JSON, trailing characters, a key
/// twice in one object or a value of the wrong type anywhere make all of it
/// unreadable ("{what} at line L column C"). Any thread.
Result<SavedFile> read_saved_file(std::string_view text);

/// A saved-queries text read query by query. Plain value.
struct SalvagedFile {
  SavedFile file;
  std::vector<Dropped> dropped;  // the queries left out, by place in `queries`
};

/// Reads as read_saved_file does, except that a query it would refuse is
/// left out (noted in `dropped`) and the others are kept. Fails as
/// read_saved_file does when the JSON, its top-level object, `version`,
/// `queries` as a whole or `folders` is unreadable. Any thread.
Result<SalvagedFile> salvage_saved_file(std::string_view text);

}  // namespace tavix_core::saved
