/*
 * Supplies the fixed vocabulary of completion: function names per dialect, words that cannot be
 * names, and tests against the dialect's keyword entries. Functions and stop words are
 * compile-time tables in this file, while the keyword tests read the lists kept in the sql
 * namespace. Words of multi-word keywords are collected once, on the first query, and only read
 * afterwards, so the functions can be called in any order.
 */
#include "lists.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "tavix/sql/format.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete::detail {
namespace {

// Each text holds more than the bare name: its parentheses, the star of COUNT(*), and for window
// functions the OVER clause. Code that compares an entry with a plain function name has to allow
// for that. Entries of one category stand together.
constexpr FunctionEntry kMysql[] = {
    {"COUNT(*)", "aggregate"},
    {"SUM()", "aggregate"},
    {"AVG()", "aggregate"},
    {"MIN()", "aggregate"},
    {"MAX()", "aggregate"},
    {"GROUP_CONCAT()", "aggregate"},
    {"COALESCE()", "null"},
    {"IFNULL()", "null"},
    {"NULLIF()", "null"},
    {"IF()", "flow"},
    {"CONCAT()", "string"},
    {"CONCAT_WS()", "string"},
    {"LOWER()", "string"},
    {"UPPER()", "string"},
    {"TRIM()", "string"},
    {"SUBSTRING()", "string"},
    {"REPLACE()", "string"},
    {"LENGTH()", "string"},
    {"CHAR_LENGTH()", "string"},
    {"LPAD()", "string"},
    {"NOW()", "date"},
    {"CURDATE()", "date"},
    {"DATE()", "date"},
    {"DATE_FORMAT()", "date"},
    {"DATE_ADD()", "date"},
    {"DATE_SUB()", "date"},
    {"DATEDIFF()", "date"},
    {"TIMESTAMPDIFF()", "date"},
    {"YEAR()", "date"},
    {"MONTH()", "date"},
    {"DAY()", "date"},
    {"UNIX_TIMESTAMP()", "date"},
    {"FROM_UNIXTIME()", "date"},
    {"ROUND()", "math"},
    {"FLOOR()", "math"},
    {"CEIL()", "math"},
    {"ABS()", "math"},
    {"JSON_EXTRACT()", "json"},
    {"JSON_UNQUOTE()", "json"},
    {"JSON_OBJECT()", "json"},
    {"JSON_ARRAY()", "json"},
    {"JSON_CONTAINS()", "json"},
    {"CAST()", "convert"},
    {"CONVERT()", "convert"},
    {"ROW_NUMBER() OVER ()", "window"},
    {"RANK() OVER ()", "window"},
    {"DENSE_RANK() OVER ()", "window"},
    {"LAG() OVER ()", "window"},
    {"LEAD() OVER ()", "window"},
};

// Names follow SQL Server where it differs from MySQL: LEN for LENGTH, CEILING for CEIL, GETDATE
// for NOW, and a two-argument ISNULL in the place of IFNULL.
constexpr FunctionEntry kMssql[] = {
    {"COUNT(*)", "aggregate"},
    {"COUNT_BIG(*)", "aggregate"},
    {"SUM()", "aggregate"},
    {"AVG()", "aggregate"},
    {"MIN()", "aggregate"},
    {"MAX()", "aggregate"},
    {"STRING_AGG()", "aggregate"},
    {"COALESCE()", "null"},
    {"ISNULL()", "null"},
    {"NULLIF()", "null"},
    {"IIF()", "flow"},
    {"CHOOSE()", "flow"},
    {"CONCAT()", "string"},
    {"CONCAT_WS()", "string"},
    {"LOWER()", "string"},
    {"UPPER()", "string"},
    {"TRIM()", "string"},
    {"LTRIM()", "string"},
    {"RTRIM()", "string"},
    {"SUBSTRING()", "string"},
    {"LEFT()", "string"},
    {"RIGHT()", "string"},
    {"REPLACE()", "string"},
    {"LEN()", "string"},
    {"DATALENGTH()", "string"},
    {"CHARINDEX()", "string"},
    {"PATINDEX()", "string"},
    {"FORMAT()", "string"},
    {"STRING_SPLIT()", "string"},
    {"GETDATE()", "date"},
    {"GETUTCDATE()", "date"},
    {"SYSDATETIME()", "date"},
    {"SYSUTCDATETIME()", "date"},
    {"SYSDATETIMEOFFSET()", "date"},
    {"DATEADD()", "date"},
    {"DATEDIFF()", "date"},
    {"DATEDIFF_BIG()", "date"},
    {"DATEPART()", "date"},
    {"DATENAME()", "date"},
    {"EOMONTH()", "date"},
    {"DATEFROMPARTS()", "date"},
    {"YEAR()", "date"},
    {"MONTH()", "date"},
    {"DAY()", "date"},
    {"ROUND()", "math"},
    {"FLOOR()", "math"},
    {"CEILING()", "math"},
    {"ABS()", "math"},
    {"POWER()", "math"},
    {"JSON_VALUE()", "json"},
    {"JSON_QUERY()", "json"},
    {"OPENJSON()", "json"},
    {"ISJSON()", "json"},
    {"CAST()", "convert"},
    {"CONVERT()", "convert"},
    {"TRY_CAST()", "convert"},
    {"TRY_CONVERT()", "convert"},
    {"NEWID()", "misc"},
    {"SCOPE_IDENTITY()", "misc"},
    {"OBJECT_ID()", "misc"},
    {"DB_NAME()", "misc"},
    {"ROW_NUMBER() OVER ()", "window"},
    {"RANK() OVER ()", "window"},
    {"DENSE_RANK() OVER ()", "window"},
    {"NTILE() OVER ()", "window"},
    {"LAG() OVER ()", "window"},
    {"LEAD() OVER ()", "window"},
};

// Written in lower case, unlike the other two tables. current_date and current_timestamp carry no
// parentheses because PostgreSQL rejects an empty pair after them, so not every entry contains
// "(".
constexpr FunctionEntry kPostgres[] = {
    {"count(*)", "aggregate"},
    {"sum()", "aggregate"},
    {"avg()", "aggregate"},
    {"min()", "aggregate"},
    {"max()", "aggregate"},
    {"string_agg()", "aggregate"},
    {"array_agg()", "aggregate"},
    {"jsonb_agg()", "aggregate"},
    {"json_agg()", "aggregate"},
    {"bool_and()", "aggregate"},
    {"coalesce()", "null"},
    {"nullif()", "null"},
    {"greatest()", "flow"},
    {"least()", "flow"},
    {"concat()", "string"},
    {"concat_ws()", "string"},
    {"lower()", "string"},
    {"upper()", "string"},
    {"trim()", "string"},
    {"substring()", "string"},
    {"left()", "string"},
    {"right()", "string"},
    {"replace()", "string"},
    {"length()", "string"},
    {"position()", "string"},
    {"split_part()", "string"},
    {"regexp_replace()", "string"},
    {"format()", "string"},
    {"now()", "date"},
    {"current_date", "date"},
    {"current_timestamp", "date"},
    {"date_trunc()", "date"},
    {"extract()", "date"},
    {"date_part()", "date"},
    {"age()", "date"},
    {"to_char()", "date"},
    {"to_date()", "date"},
    {"to_timestamp()", "date"},
    {"make_interval()", "date"},
    {"generate_series()", "set"},
    {"unnest()", "set"},
    {"round()", "math"},
    {"floor()", "math"},
    {"ceil()", "math"},
    {"abs()", "math"},
    {"random()", "math"},
    {"jsonb_build_object()", "json"},
    {"jsonb_extract_path_text()", "json"},
    {"jsonb_array_elements()", "json"},
    {"to_jsonb()", "json"},
    {"cast()", "convert"},
    {"gen_random_uuid()", "misc"},
    {"pg_size_pretty()", "misc"},
    {"pg_total_relation_size()", "misc"},
    {"row_number() over ()", "window"},
    {"rank() over ()", "window"},
    {"dense_rank() over ()", "window"},
    {"lag() over ()", "window"},
    {"lead() over ()", "window"},
};

// The counts pin the tables: adding or removing an entry stops the build until the number here is
// changed too.
static_assert(std::size(kMysql) == 49);
static_assert(std::size(kMssql) == 67);
static_assert(std::size(kPostgres) == 59);

// One list serves every dialect, so straight_join is a stop word for SQL Server and PostgreSQL as
// well. Entries must be lower case, since the lookup compares bytes exactly.
constexpr std::array<std::string_view, 40> kStopWords = {
    "select", "from",   "where",  "group",  "order", "by",    "having", "limit", "join",    "inner",
    "left",   "right",  "cross",  "outer",  "on",    "using", "union",  "set",   "values",  "into",
    "update", "delete", "insert", "and",    "or",    "not",   "as",     "with",  "natural", "straight_join",
    "window", "for",    "lock",   "offset", "case",  "when",  "then",   "else",  "end",     "full"};
// The array size is written by hand. A word too many fails to compile by itself, but a word too
// few would leave an empty view at the end, which would make the empty string a stop word; this
// check catches that.
static_assert(kStopWords.back() == "full");

}  // namespace

// The span views a constant table of static storage, so it stays valid for the whole run and
// callers may keep it or the texts in it. A driver without a case of its own gets the MySQL table.
std::span<const FunctionEntry> functions_for(Driver dialect) {
  switch (dialect) {
    case Driver::Mssql:
      return kMssql;
    case Driver::Postgres:
      return kPostgres;
    case Driver::Mysql:
      break;
  }
  return kMysql;
}

// Does no case folding: "from" is found, "FROM" is not, so the caller lowers the word first.
bool is_stop_word(std::string_view lower_word) {
  return std::find(kStopWords.begin(), kStopWords.end(), lower_word) != kStopWords.end();
}

bool is_list_keyword(Driver dialect, std::string_view word) { return sql::is_keyword_entry(dialect, word); }

// The views point into the text behind `entry`, which must outlive them. Splitting is on single
// spaces: two in a row give an empty word between them, and an empty entry gives one empty word.
std::vector<std::string_view> entry_words(std::string_view entry) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at <= entry.size();) {
    // For "LEFT JOIN" the first space is at 4, giving LEFT, and the next search starts at 5. It
    // finds none, so min turns npos into 9, giving JOIN, and `at` becomes 10, which ends the loop.
    // Without min, npos + 1 would wrap to 0 and the split would start over forever.
    const std::size_t space = std::min(entry.find(' ', at), entry.size());
    words.push_back(entry.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

bool is_keyword_part(Driver dialect, std::string_view word) {
  struct Parts {
    std::unordered_set<std::string> words;
    explicit Parts(Driver d) {
      for (std::string_view entry : sql::keywords_for(d)) {
        // One-word entries are left out, so a word that occurs only as an entry of its own is not
        // reported as a part.
        if (entry.find(' ') == std::string_view::npos) continue;
        for (std::string_view w : entry_words(entry)) words.insert(chars::lowered(w));
      }
    }
  };
  // All three sets are built on the first call, whichever dialect asks, and C++ makes that
  // initialisation happen once even with several threads. The words are stored as lower-cased
  // copies, so the sets do not depend on the entry texts.
  static const Parts mysql(Driver::Mysql), mssql(Driver::Mssql), postgres(Driver::Postgres);
  const Parts& parts = dialect == Driver::Mssql ? mssql : dialect == Driver::Postgres ? postgres : mysql;
  // The length test comes first, so a word above 40 bytes is answered with false before it is
  // lower-cased and hashed.
  return word.size() <= 40 && parts.words.count(chars::lowered(word)) != 0;
}

}  // namespace tavix_core::complete::detail
