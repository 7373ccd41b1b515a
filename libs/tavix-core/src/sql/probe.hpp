#pragma once
// What the splitter's line and semicolon rules ask of the statement so far,
// computed incrementally so that a statement is read once however many
// line starts it has (internal).

#include <cstddef>
#include <string>
#include <string_view>

#include "line_rules.hpp"
#include "mysql_strip.hpp"
#include "tavix/sql/lex.hpp"

namespace tavix_core::sql::detail {

class StatementProbe {
 public:
  StatementProbe(std::string_view script, const LexConfig& cfg);

  /// Reads from `script` from now on; it must equal the old script on every
  /// byte read so far.
  void rebind(std::string_view script) { script_ = script; }

  /// Starts a new statement at `start` when it is not the current one.
  void begin_at(std::size_t start);

  /// Reads the script up to `end` (never backwards). The splitter calls it at
  /// line starts and semicolons, where no literal or comment is open.
  void advance(std::size_t end);

  /// Passes over script[.., end) unread: a psql command inside the
  /// statement, which psql does not send. Call `advance` up to its start first.
  void skip_to(std::size_t end) {
    if (end > fed_) fed_ = end;
  }

  /// The statement so far holds something besides white space and comments.
  bool has_content() const { return content_; }

  /// `inside_routine_header` of the statement so far (raw text).
  bool routine_header() const { return raw_create_ && raw_routine_ && raw_begin_; }

  /// `is_mssql_module` of the statement up to `end` (SQL Server rules). Reads
  /// only up to its fourth word, apart from `advance`.
  bool mssql_module_to(std::size_t end);

  /// `awaits_body` of the statement so far (SQL Server rules).
  bool awaits_body() const { return awaits_.waiting(); }

  /// `adjacent_break` of the statement so far, for a new line `rest` with `indent`.
  bool adjacent_break(std::string_view rest, std::size_t indent) const;

 private:
  void take_stripped(std::string_view s);
  void take_raw(std::string_view s);
  void take_module_words(std::string_view text);

  std::string_view script_;
  LexConfig cfg_;
  bool mysql_;
  bool mssql_;
  std::size_t start_ = static_cast<std::size_t>(-1);
  std::size_t fed_ = 0;
  MysqlStripper stripper_;
  std::string stripped_;  // scratch
  AwaitsBody awaits_;

  // The stripped, trimmed statement so far (P').
  bool content_ = false;
  bool first_open_ = true;
  std::string first_word_;
  enum class Last { None, Complete, Paren, Incomplete } last_ = Last::None;
  std::string run_;  // current run of ASCII letters, digits and "_"
  bool run_long_ = false;
  std::string trailing_;  // run that ended at the last non-blank character
  bool trailing_long_ = false;
  bool trailing_is_run_ = false;
  bool track_query_ = false;  // P' is an INSERT or REPLACE
  bool query_ = false;        // and holds a word that gives it its rows
  bool track_create_ = false;
  bool create_hit_ = false;    // P' holds trigger, procedure, function, event or " view "
  bool view_pending_ = false;  // " view" and a blank seen, content must follow
  std::string window_;         // last bytes of P', lower-cased

  // Raw lower-cased substrings for the routine-header test.
  bool raw_create_ = false, raw_routine_ = false, raw_begin_ = false;
  std::string raw_tail_;

  // SQL Server module test.
  bool module_decided_ = false;
  bool module_ = false;
  std::size_t module_words_ = 0;
  std::size_t module_fed_ = 0;
  std::string module_first_, module_second_;
};

}  // namespace tavix_core::sql::detail
