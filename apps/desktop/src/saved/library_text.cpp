/*
 * Turns history entries and SQL into the strings, colour ranges and yes/no answers the History
 * list and the editor work with, keeping nothing between calls. history_entries picks the entries
 * for a scope, and the label, preview and tooltip functions then format them one at a time.
 * Lengths are counted in characters but cut at byte offsets through first_chars, so a shortened
 * text doesn't end inside a multi-byte character.
 */
#include "saved/library_text.hpp"

#include "saved/model/highlight.hpp"

#include <fmt/format.h>
#include <array>

#include "tavix/fmt/fmt.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved::library {

namespace chars = tavix_core::chars;
using tavix_core::history::HistoryEntry;
using theme::PaletteEntry;

namespace {

// The first `count` characters of the text, and whether anything was left.
std::pair<std::string_view, bool> first_chars(std::string_view text, std::size_t count) {
  // `i` is a byte offset that next_code_point moves on, while `n` counts characters: "aéb" with a
  // count of 2 gives 3 bytes and true. The view points into `text`.
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) chars::next_code_point(text, i);
  return {text.substr(0, i), i < text.size()};
}

// Trims on both sides of removing the semicolons, so "SELECT 1 ; " shrinks to "SELECT 1". The
// result is a view into `sql` and lives no longer than it.
std::string_view normalised(std::string_view sql) {
  std::string_view t = chars::trim_white_space(sql);
  while (!t.empty() && t.back() == ';') t.remove_suffix(1);
  return chars::trim_white_space(t);
}

}  // namespace

// Collects words into `out` and cuts afterwards, so `max` counts the collapsed text, and the "…"
// comes on top of it: "a  b\nc" with 3 gives "a b…".
std::string one_line(std::string_view text, std::size_t max) {
  std::string out;
  std::size_t i = 0;
  // npos means the scan is between words.
  std::size_t start = std::string_view::npos;
  auto flush = [&](std::size_t end) {
    // Without an open word there is nothing to add, so leading and repeated white space leaves no
    // extra blanks.
    if (start == std::string_view::npos) return;
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, end - start));
    start = std::string_view::npos;
  };
  while (i < text.size()) {
    // The offset before the character is read: a word ends there, which leaves out the white space
    // even when it takes several bytes.
    const std::size_t at = i;
    if (chars::is_white_space(chars::next_code_point(text, i)))
      flush(at);
    else if (start == std::string_view::npos)
      start = at;
  }
  // The last word has no white space after it to close it.
  flush(text.size());
  auto [head, more] = first_chars(out, max);
  return more ? std::string(head) + "…" : out;
}

std::vector<ColoredSpan> colored(std::string_view text) {
  std::vector<ColoredSpan> out;
  for (const Span& sp : highlight(text)) {
    const PaletteEntry color = sp.color == SqlColor::String    ? PaletteEntry::SqlString
                               : sp.color == SqlColor::Comment ? PaletteEntry::SqlComment
                               : sp.color == SqlColor::Number  ? PaletteEntry::SqlNumber
                                                               : PaletteEntry::SqlKeyword;
    out.push_back({sp.start, sp.end, color});
  }
  return out;
}

// Filters in two stages: the store matches search text and connection, then the loop drops entries
// by origin and tab. Any scope other than "all" is limited to `conn_id`, "tab" included.
std::vector<HistoryEntry> history_entries(const tavix_core::history::History& history, std::string_view search,
                                          std::string_view scope, const std::string& conn_id,
                                          const std::vector<std::string>* tab_runs) {
  std::optional<std::string> filter;
  if (scope != "all") filter = conn_id;
  // Asks for more than the 300 shown, because the loop below still drops entries.
  auto found = history.search(filter, chars::trim_white_space(search), 1000);
  std::vector<HistoryEntry> out;
  for (auto& e : found) {
    if (out.size() == 300) break;
    if (e.origin != "editor") continue;
    if (scope == "tab") {
      // For "tab", a null list of runs leaves the result empty instead of showing the whole
      // connection.
      if (!tab_runs) continue;
      const std::string_view sql = normalised(e.sql);
      bool ran = false;
      // An entry counts when it begins with a statement the tab ran, so "SELECT 1 LIMIT 100"
      // matches the run "SELECT 1". Only the entry is normalised here; the runs are compared as
      // they stand.
      for (const auto& r : *tab_runs)
        if (sql.substr(0, r.size()) == r) {
          ran = true;
          break;
        }
      if (!ran) continue;
    }
    // `sql` above is a view into this entry, so the move must come after its last use.
    out.push_back(std::move(e));
  }
  return out;
}

// Cuts by fixed byte positions: "2024-03-14 09:05:33" gives bytes 11 to 16, "09:05", when `today`
// is "2024-03-14", and bytes 5 to 16, "03-14 09:05", otherwise.
std::string time_label(std::string_view at, std::string_view today) {
  auto cut = [&](std::size_t from, std::size_t to) -> std::string {
    if (at.size() < 16) return std::string(at);
    // A UTF-8 continuation byte has the top bits 10, and a cut before one would split a character.
    // The test for the end comes first because a 16-byte `at` has no byte at 16.
    auto boundary = [&](std::size_t p) { return p == at.size() || (static_cast<unsigned char>(at[p]) & 0xC0) != 0x80; };
    if (!boundary(from) || !boundary(to)) return std::string(at);
    return std::string(at.substr(from, to - from));
  };
  // An empty `today` is a prefix of every text, so it must be ruled out first.
  if (!today.empty() && at.substr(0, today.size()) == today) return cut(11, 16);
  return cut(5, 16);
}

std::string meta_text(const HistoryEntry& e, std::string_view today, bool all) {
  std::vector<std::string> parts{time_label(e.at, today)};
  const double us = e.ms * 1000.0;
  // The range test keeps the cast defined: NaN, negative and too large values become 0, since
  // 1.8e19 is still below 2^64.
  const auto micros = us > 0 && us < 1.8e19 ? static_cast<std::uint64_t>(us) : 0;
  // Splits into whole seconds and the rest times 1000: 1500.5 ms is 1500500 micros, passed as 1
  // and 500500000. The second value stays below 10^9, so it fits 32 bits.
  parts.push_back(tavix_core::fmt::duration(micros / 1000000, static_cast<std::uint32_t>((micros % 1000000) * 1000)));
  // A failed entry shows no counts. Otherwise a row count wins over the affected count, and zero
  // affected is left out.
  if (!e.error) {
    if (e.rows)
      parts.push_back(tavix_core::fmt::compact(*e.rows) + " rows");
    else if (e.affected && *e.affected != 0)
      parts.push_back(std::to_string(*e.affected) + " affected");
  }
  if (all) parts.push_back(e.connection);
  if (!e.database.empty()) parts.push_back(e.database);
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

std::string preview_text(std::string_view sql) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  bool more = false;
  while (at <= sql.size()) {
    std::size_t end = sql.find('\n', at);
    if (end == std::string_view::npos) end = sql.size();
    std::string_view line = chars::trim_white_space_end(sql.substr(at, end - at));
    if (!line.empty()) {
      // Only a fourth non-blank line sets `more`; blank lines at the end don't.
      if (lines.size() == 3) {
        more = true;
        break;
      }
      lines.push_back(line);
    }
    at = end + 1;
  }
  std::string out;
  for (auto l : lines) {
    if (!out.empty()) out += '\n';
    out += first_chars(l, 200).first;
  }
  if (more) out += " …";
  return out;
}

std::string tooltip_text(const HistoryEntry& e) {
  std::string text(first_chars(e.sql, 800).first);
  if (e.error) return fmt::format("{}\n\nError: {}", text, *e.error);
  return text;
}

std::string empty_text(std::string_view search, std::string_view scope) {
  const std::string_view s = chars::trim_white_space(search);
  // A search that found nothing is reported first, whatever the scope.
  if (!s.empty()) return fmt::format("Nothing in history matches “{}”", s);
  if (scope == "tab") return "Nothing run in this tab yet. Every statement you run is recorded here automatically.";
  return "No history yet. Every statement you run is recorded here automatically.";
}

std::string insertion(std::string_view text, std::size_t caret, std::string_view sql) {
  // A caret beyond the end would make the read of text[caret - 1] run out of range.
  caret = std::min(caret, text.size());
  std::string out;
  // Starts a new line unless the caret is already at the start of one. With "SELECT 1", caret 8
  // and "SELECT 2 " the result is "\nSELECT 2;\n".
  if (caret > 0 && text[caret - 1] != '\n') out += '\n';
  std::string_view body = chars::trim_white_space_end(sql);
  out += body;
  if (body.empty() || body.back() != ';') out += ';';
  out += '\n';
  return out;
}

// White space at either end is ignored in each comparison. Without a linked SQL only the first two
// tests can hold.
bool reuse_tab(std::string_view editor, std::string_view query_sql, const std::optional<std::string>& linked_sql) {
  const std::string_view e = chars::trim_white_space(editor);
  return e.empty() || e == chars::trim_white_space(query_sql) ||
         (linked_sql && chars::trim_white_space(*linked_sql) == e);
}

}  // namespace tavix::saved::library
