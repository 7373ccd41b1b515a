/*
 * Picks the keyword list of a dialect and answers whether a word is in it, whatever its case,
 * through lower-cased hash sets that are built once and then only read.
 */
#include <string>
#include <unordered_set>

#include "keywords.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::sql {

std::span<const std::string_view> keywords_for(Driver dialect) {
  switch (dialect) {
    case Driver::Mysql:
      return detail::kMysqlKeywords;
    case Driver::Mssql:
      return detail::kMssqlKeywords;
    case Driver::Postgres:
      return detail::kPostgresKeywords;
  }
  return detail::kMysqlKeywords;
}

namespace {

struct LowerSet {
  std::unordered_set<std::string> words;
  explicit LowerSet(std::span<const std::string_view> list) {
    for (std::string_view w : list) words.insert(chars::lowered(w));
  }
};

const LowerSet& lower_set(Driver dialect) {
  // All three sets are built on the first call, whichever dialect asks; C++ makes that
  // initialisation thread-safe, and later calls only choose a reference.
  static const LowerSet mysql(detail::kMysqlKeywords);
  static const LowerSet mssql(detail::kMssqlKeywords);
  static const LowerSet postgres(detail::kPostgresKeywords);
  switch (dialect) {
    case Driver::Mssql:
      return mssql;
    case Driver::Postgres:
      return postgres;
    default:
      return mysql;
  }
}

}  // namespace

bool is_keyword_entry(Driver dialect, std::string_view word) {
  // Over-long words are turned away before a lower-case copy is made.
  if (word.empty() || word.size() > 40) return false;
  return lower_set(dialect).words.count(chars::lowered(word)) != 0;
}

}  // namespace tavix_core::sql
