/*
 * Turns a text and a cursor offset into a ranked list of completions and the byte range they
 * replace. complete_impl finds the statement around the cursor, gives up inside strings and
 * comments, then reads backwards for the typed word and up to two names before it. These go into a
 * Request, from which detail::candidates fills a Candidates object; take empties that object and
 * rank sorts and cuts the result. Offsets are absolute positions in the whole text, and lo, the
 * statement's start, is the limit no backward scan may cross.
 */
#include "tavix/complete/complete.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine.hpp"
#include "lists.hpp"
#include "tavix/complete/fuzzy.hpp"
#include "tavix/join/query.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core::complete {
using detail::iequals;

std::string quote_if_needed(std::string_view name) {
  if (name.empty()) return {};
  return join::ident(DIALECT, name);
}

// Splits at the first dot only, so "a.b.c" is quoted as "a" and "b.c". Under MySQL, or when the
// dot is the first or last byte, the whole name is quoted as one identifier.
std::string quote_name(std::string_view name) {
  if (DIALECT != Driver::Mysql) {
    auto dot = name.find('.');
    if (dot != std::string_view::npos && dot != 0 && dot + 1 != name.size())
      return ::fmt::format("{}.{}", quote_if_needed(name.substr(0, dot)), quote_if_needed(name.substr(dot + 1)));
  }
  return quote_if_needed(name);
}

void add(std::vector<Completion>& list, std::string_view label, std::string insert, CompletionKind kind,
         std::string detail, std::int32_t bonus, std::string_view typed) {
  // No fuzzy match means the candidate is dropped; otherwise the match score is added to the
  // caller's bonus.
  auto s = fuzzy(label, typed);
  if (!s) return;
  list.push_back({std::string(label), std::move(insert), std::move(detail), bonus + *s, kind});
}

namespace {

bool is_word_byte(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$' ||
         static_cast<unsigned char>(ch) >= 0x80;
}

// Narrower than is_word_byte: bytes of 0x80 and above end an unquoted qualifier.
bool is_qualifier_byte(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$';
}

// Also leaves out "$", so the replaced range stops before one that follows the cursor.
bool is_range_end_byte(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// The scan of the text before the cursor ends inside a string or a comment.
bool ends_in_literal(std::string_view s, Driver d) {
  enum class St { Normal, Single, Double, Backtick, Line, Block, Bracket } st = St::Normal;
  const bool mysql = d == Driver::Mysql;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    switch (st) {
      case St::Normal:
        if (c == '\'')
          st = St::Single;
        else if (c == '"')
          st = St::Double;
        else if (c == '`' && mysql)
          st = St::Backtick;
        else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
          st = St::Line;
          ++i;
        } else if (c == '#' && mysql)
          st = St::Line;
        else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
          st = St::Block;
          ++i;
        } else if (c == '[' && d == Driver::Mssql)
          st = St::Bracket;
        break;
      case St::Single:
      case St::Double:
        // In MySQL a backslash escapes the next byte, so the quote in 'it\'s does not close the
        // string. A doubled quote needs no case of its own: the first closes the string and the
        // second opens it again.
        if (mysql && c == '\\')
          ++i;
        else if (c == (st == St::Single ? '\'' : '"'))
          st = St::Normal;
        break;
      case St::Backtick:
        if (c == '`') st = St::Normal;
        break;
      case St::Line:
        if (c == '\n') st = St::Normal;
        break;
      case St::Block:
        if (c == '*' && i + 1 < n && s[i + 1] == '/') {
          st = St::Normal;
          ++i;
        }
        break;
      case St::Bracket:
        if (c == ']') st = St::Normal;
        break;
    }
  }
  // An open backtick, bracket or, outside MySQL, double quote holds an identifier rather than a
  // string, so completion goes on there.
  return st == St::Single || st == St::Line || st == St::Block || (st == St::Double && mysql);
}

// The name before a dot at `dot` (absolute), within [lo, dot); `start` gets
// where it begins (its opening quote when quoted).
std::optional<std::string> qualifier_before(std::string_view text, std::size_t lo, std::size_t dot, Driver d,
                                            std::size_t& start) {
  // start is written only when a name is found; on nullopt the caller's value stands.
  if (dot == lo) return std::nullopt;
  const char prev = text[dot - 1];
  // The text between the nearest `open` before the closing quote and it.
  auto quoted = [&](char open) -> std::optional<std::string> {
    // For "[my table]." the dot is at 10 and the closing bracket at 9; the search finds "[" at 0,
    // which gives the name "my table" and start 0.
    std::size_t closing = dot - 1;
    if (closing == lo) return std::nullopt;
    auto at = text.substr(lo, closing - lo).rfind(open);
    if (at == std::string_view::npos) return std::nullopt;
    start = lo + at;
    return std::string(text.substr(lo + at + 1, closing - lo - at - 1));
  };
  if (prev == ']' && d == Driver::Mssql) return quoted('[');
  if (prev == '`') return quoted('`');
  if (prev == '"' && d != Driver::Mysql) return quoted('"');
  std::size_t i = dot;
  while (i > lo && is_qualifier_byte(text[i - 1])) --i;
  if (i == dot) return std::nullopt;
  start = i;
  return std::string(text.substr(i, dot - i));
}

// Moves an offset inside a UTF-8 sequence back to the sequence's first byte.
std::size_t char_boundary(std::string_view text, std::size_t at, std::size_t lo) {
  while (at > lo && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

CompletionResult complete_impl(std::string_view text, std::size_t cursor, const Catalog* catalog,
                               const std::vector<std::string>& databases) {
  const Driver d = DIALECT;
  // Clamped first, so a cursor past the end counts as the end. In a two-byte character at 0,
  // offset 1 moves back to 0.
  const std::size_t c = char_boundary(text, std::min(cursor, text.size()), 0);

  // 1. The statement under the cursor, split once.
  std::size_t lo = 0;
  std::size_t hi = text.size();
  if (auto st = sql::statement_at_for(text, c, d)) {
    // Widened to take in the cursor even if the statement found lies wholly before or after it;
    // otherwise c - lo below could wrap around.
    lo = std::min(c, st->start);
    hi = std::min(text.size(), std::max(st->end, c));
  }

  // 2. Nothing to complete inside a string or a comment.
  if (ends_in_literal(text.substr(lo, c - lo), d)) return {};

  // 3. Typed word, qualifier and range.
  std::size_t ws = c;
  while (ws > lo && is_word_byte(text[ws - 1])) --ws;
  // The range runs past the cursor to the end of the word, but typed stops at the cursor. In
  // "SELECT u.name" with the cursor at 11, ws is 9, we is 13, typed is "na" and the qualifier is
  // "u".
  std::size_t we = c;
  while (we < text.size() && is_range_end_byte(text[we])) ++we;

  detail::Request rq;
  rq.dialect = d;
  rq.text = text;
  rq.lo = lo;
  rq.hi = hi;
  rq.cursor = c;
  rq.word_start = ws;
  rq.word_end = we;
  rq.catalog = catalog;
  rq.databases = &databases;
  rq.typed.assign(text.substr(ws, c - ws));
  for (char& ch : rq.typed) ch = chars::lower(ch);
  if (ws > lo && text[ws - 1] == '.' && ws - 1 != lo) {
    std::size_t start = ws - 1;
    rq.qualifier = qualifier_before(text, lo, ws - 1, d, start);
    std::size_t schema_start = start;
    // With "dbo.users.na" the first call returns "users" and start 4; the dot at 3 then leads to
    // "dbo". start > lo + 1 makes sure at least one byte of the statement precedes that dot.
    if (rq.qualifier && start > lo + 1 && text[start - 1] == '.')
      rq.qualifier_schema = qualifier_before(text, lo, start - 1, d, schema_start);
  }

  detail::Candidates found(rq.typed);
  detail::candidates(rq, found);
  return {detail::rank(found.take(), rq.typed), ws, we};
}

namespace detail {

// Moves the live items out in the order they were added, which rank uses as its last tie-break,
// and leaves the object empty.
std::vector<Completion> Candidates::take() {
  std::vector<Completion> out;
  out.reserve(live_);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!dead_[i]) out.push_back(std::move(items_[i]));
  items_.clear();
  dead_.clear();
  heap_.clear();
  index_.clear();
  live_ = 0;
  return out;
}

std::vector<Completion> rank(std::vector<Completion> list, std::string_view typed) {
  // A lone candidate that equals the typed word, ignoring case, would add nothing, so the list
  // comes back empty.
  if (list.size() == 1 && iequals(list.front().label, typed)) return {};
  // Only the first 200 are kept, so a partial sort over positions does; the
  // position is the last key, which makes it the stable order.
  std::vector<std::uint32_t> order(list.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto better = [&](std::uint32_t x, std::uint32_t y) {
    const Completion& a = list[x];
    const Completion& b = list[y];
    // Higher score first, then shorter label, then byte order: at equal scores "id" comes before
    // "uid", and "age" before "uid".
    if (a.score != b.score) return a.score > b.score;
    if (a.label.size() != b.label.size()) return a.label.size() < b.label.size();
    if (int c = a.label.compare(b.label)) return c < 0;
    return x < y;
  };
  const std::size_t keep = std::min(list.size(), kMaxCompletions);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(), better);
  std::vector<Completion> out;
  out.reserve(keep);
  // Items are moved only after sorting, because the comparison reads them in list. Each position
  // occurs once in order, so none is moved twice.
  for (std::size_t i = 0; i < keep; ++i) out.push_back(std::move(list[order[i]]));
  return out;
}

}  // namespace detail
}  // namespace tavix_core::complete
