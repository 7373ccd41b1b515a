#pragma once
// SQL completion for the editor: what is being typed at the cursor, in which
// clause, over which tables, and a ranked list of candidates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/config/driver.hpp"

namespace tavix_core::complete {

/// The dialect of completion on this thread; MySQL until first set. The
/// caller sets it around each `complete_impl` call (see `DialectGuard`).
inline thread_local Driver DIALECT = Driver::Mysql;

/// Sets `DIALECT` for its lifetime and restores the previous value after.
class DialectGuard {
 public:
  explicit DialectGuard(Driver dialect) : previous_(DIALECT) { DIALECT = dialect; }
  ~DialectGuard() { DIALECT = previous_; }
  DialectGuard(const DialectGuard&) = delete;
  DialectGuard& operator=(const DialectGuard&) = delete;

 private:
  Driver previous_;
};

/// One token of the completion tokenizer.
struct Tok {
  enum class Kind : std::uint8_t {
    Word,    ///< names, numbers, variables, as written
    Quoted,  ///< the text of a quoted name, without its quotes
    Sym,     ///< one ASCII character
  };
  Kind kind = Kind::Sym;
  std::string_view text;
  /// Byte offset of the first character in the tokenized text.
  std::size_t start = 0;

  bool is_word() const { return kind == Kind::Word; }
  bool is_quoted() const { return kind == Kind::Quoted; }
  bool is_sym(char ch) const { return kind == Kind::Sym && text.size() == 1 && text[0] == ch; }
};

/// A table that the current statement names.
struct TableRef {
  /// The table key, as the catalog writes its keys.
  std::string name;
  std::optional<std::string> alias;
  /// Offset from the statement's start of the name's first token.
  std::size_t pos = 0;
  /// The display name as SQL text, quoted where the statement quotes it, so
  /// that inserted qualifiers read the same table.
  std::string qualifier;
  /// The output column names of a derived table or of the CTE it reads;
  /// empty for a catalog table.
  std::vector<std::string> columns = {};

  /// The alias when there is one, else the name.
  const std::string& display() const { return alias ? *alias : name; }
  /// The display name as SQL: `qualifier`, or the display name when no
  /// qualifier was recorded.
  const std::string& sql_name() const { return qualifier.empty() ? display() : qualifier; }
};

/// The kind of a candidate; the editor maps it to its item kinds.
enum class CompletionKind : std::uint8_t { Join, Column, Table, Alias, Database, Function, Keyword };

/// One candidate.
struct Completion {
  /// Shown in the list; the typed word is matched against it.
  std::string label;
  /// Replaces the range.
  std::string insert;
  /// Shown beside the label; empty for none.
  std::string detail;
  std::int32_t score = 0;
  CompletionKind kind = CompletionKind::Keyword;

  friend bool operator==(const Completion&, const Completion&) = default;
};

/// The ranked candidates and the byte range an accepted one replaces.
struct CompletionResult {
  std::vector<Completion> completions;
  std::size_t start = 0;
  std::size_t end = 0;
};

/// Completions for `text` at byte offset `cursor` (past the end counts as the
/// end). At most 200, best first. Reads `DIALECT`; never fails. Splits the
/// editor text once and tokenizes only the statement under the cursor.
CompletionResult complete_impl(std::string_view text, std::size_t cursor, const Catalog* catalog,
                               const std::vector<std::string>& databases);

/// Builds every lookup table of `catalog` now, so that the first request on
/// it builds none. For the runtime, as a catalog loads and before anyone is
/// given it: a request on the catalog meanwhile would wait for the build.
/// Any thread.
void prepare_catalog(const Catalog& catalog);

/// Appends a candidate scored by `fuzzy(label, typed) + bonus`, or drops it
/// when the label does not match.
void add(std::vector<Completion>& list, std::string_view label, std::string insert, CompletionKind kind,
         std::string detail, std::int32_t bonus, std::string_view typed);

/// The completion tokens of `text` in the current dialect. Token texts point
/// into `text`.
std::vector<Tok> tokenize(std::string_view text);

/// The name as SQL, quoted unless it is a plain identifier that is no
/// reserved word (on PostgreSQL also without upper-case letters). Empty stays
/// empty.
std::string quote_if_needed(std::string_view name);

/// Like `quote_if_needed`, but on SQL Server and PostgreSQL a schema part
/// before the first inner "." is quoted apart.
std::string quote_name(std::string_view name);

}  // namespace tavix_core::complete
