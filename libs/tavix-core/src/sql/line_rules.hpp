#pragma once
// Whether a new line may begin a statement, beyond its first word (internal).

#include <string_view>

#include "tavix/sql/lex.hpp"

namespace tavix_core::sql::detail {

/// Index past the blanks and comments that start at `i`.
std::size_t skip_blanks_and_comments(std::string_view text, std::size_t i, const LexConfig& cfg);

/// `text` begins with WITH that opens a common table expression:
/// WITH [RECURSIVE] name [(columns)] AS [[NOT] MATERIALIZED] "(", with
/// comments and quoted names allowed between the words. Every other WITH
/// (table options, START WITH, WITH CHECK OPTION, hints) belongs to the
/// statement above.
bool opens_cte(std::string_view text, const LexConfig& cfg);

/// A SQL Server statement so far whose last IF, ELSE or WHILE has no body
/// yet (IF OBJECT_ID('t') IS NOT NULL, then a blank line, then DROP TABLE t):
/// it must not end there.
bool awaits_body(std::string_view so_far, const LexConfig& cfg);

/// `awaits_body` read piece by piece: each piece must start and end outside
/// literals and comments, at a line start or the text's end.
class AwaitsBody {
 public:
  explicit AwaitsBody(const LexConfig& cfg) : cfg_(cfg) {}
  void feed(std::string_view piece);
  bool waiting() const { return waiting_; }

 private:
  LexConfig cfg_;
  bool waiting_ = false;
  long long depth_ = 0;
  long long cases_ = 0;  // an ELSE inside CASE ... END is no statement's
};

}  // namespace tavix_core::sql::detail
