/*
 * Rewrites editor text as pure functions over byte offsets, and caches where the statement at the
 * cursor lies. The edits return new text and leave it to the caller to put it in the editor.
 * StatementBox::update runs the statement finder only when the revision or cursor moved, then
 * turns the offsets it finds into lines through line_start and lines_before.
 */
#include "query/model/editor_actions.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tavix/sql/format.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::query::model {

namespace {

// Searches back from the byte before `at`, so an offset that sits on a line feed still belongs to
// the line it ends. In "ab\ncd" offset 2 gives 0 and offset 4 gives 3.
std::size_t line_start(std::string_view text, std::size_t at) {
  const auto lf = text.rfind('\n', at == 0 ? std::string_view::npos : at - 1);
  return at == 0 || lf == std::string_view::npos ? 0 : lf + 1;
}

// Line feeds in [from, to).
std::size_t lines_before(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t n = 0;
  const char* p = text.data() + from;
  const char* const end = text.data() + to;
  while (p < end) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!lf) break;
    ++n;
    p = static_cast<const char*>(lf) + 1;
  }
  return n;
}

}  // namespace

TextEdit toggle_comment(std::string_view text, std::size_t from, std::size_t to, std::size_t cursor) {
  cursor = std::min(cursor, text.size());
  std::size_t s = cursor, e = cursor;
  if (to > from) {
    s = std::min(from, text.size());
    e = std::min(to, text.size());
  }
  // Widens the range to whole lines, so a selection that begins or ends inside a line changes all
  // of it.
  const std::size_t block_start = line_start(text, s);
  std::size_t block_end = text.find('\n', e);
  if (block_end == std::string_view::npos) block_end = text.size();
  const std::string_view block = text.substr(block_start, block_end - block_start);

  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const auto lf = block.find('\n', at);
    pieces.push_back(block.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  // Holds unless some non-blank line lacks the mark. Blank lines have no vote, and a block of only
  // blank lines comes out unchanged.
  bool uncomment = true;
  for (auto piece : pieces) {
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    const auto t = tavix_core::chars::trim_white_space(piece);
    if (t.empty()) continue;
    if (t.substr(0, 2) != "--") uncomment = false;
  }
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += '\n';
    const std::string_view piece = pieces[i];
    if (!uncomment) {
      // The mark goes in front of the indentation, and blank lines stay bare.
      if (!tavix_core::chars::trim_white_space(piece).empty()) joined += "-- ";
      joined += piece;
      continue;
    }
    // Every non-blank line is known to begin with the mark here, so the first match is that mark
    // and not one later in the line.
    const auto mark = piece.find("--");
    if (mark == std::string_view::npos) {
      joined += piece;
      continue;
    }
    std::size_t rest = mark + 2;
    // Drops one space at most, which exactly undoes what adding put in; deeper indentation after
    // the mark survives.
    if (rest < piece.size() && piece[rest] == ' ') ++rest;
    joined += piece.substr(0, mark);
    joined += piece.substr(rest);
  }
  TextEdit out;
  out.text.reserve(text.size() + joined.size() - block.size());
  out.text.append(text.substr(0, block_start)).append(joined).append(text.substr(block_end));
  const auto old_len = static_cast<std::int64_t>(text.size());
  const auto new_len = static_cast<std::int64_t>(out.text.size());
  // Shifts the cursor by one line's mark, however many lines changed. Uncommenting "--a" with the
  // cursor at 3 shortens the text by 2, so the cursor goes to 1; "-- a" at 4 loses 3 and also
  // gives 1.
  const std::int64_t moved = !uncomment ? 3 : std::max<std::int64_t>(new_len - old_len, -3);
  out.cursor =
      static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(cursor) + moved, 0, new_len));
  return out;
}

std::string format_text(std::string_view text, std::size_t from, std::size_t to, tavix_core::Driver dialect) {
  // An empty, reversed or overlong range means the whole text.
  if (to <= from || to > text.size()) return tavix_core::sql::format_impl(text, dialect);
  std::string out(text.substr(0, from));
  out += tavix_core::sql::format_impl(text.substr(from, to - from), dialect);
  out += text.substr(to);
  return out;
}

float drag_split(float from_split, float dy, float height) {
  // A drag of 60 over a height of 600 moves 0.5 to 0.6. The floor of 1 avoids dividing by zero
  // before the body has a height.
  return std::clamp(from_split + dy / std::max(height, 1.0F), 0.12F, 0.85F);
}

bool StatementBox::update(std::uint64_t rev, std::size_t at, const std::function<std::string_view()>& text,
                          const LineOf& line_of) {
  // A fresh box already matches revision 0 and cursor 0, so without this test the first call would
  // return without computing.
  const bool initial = revision == 0 && cursor == 0 && !valid && computed == 0;
  if (!initial && revision == rev && cursor == at) return valid;
  revision = rev;
  cursor = at;
  ++computed;
  // Cleared before the early returns, so a failure is cached too. The line fields then keep older
  // values and mean something only while valid is true.
  valid = false;
  const std::string_view t = text();
  if (t.size() > 2'000'000) return false;
  const auto st = tavix_core::sql::statement_at_for(t, at, dialect);
  if (!st) return false;
  // Steps back from the end to the statement's last byte, so an end at the start of the next line
  // does not count that line. It never goes before the start, nor past the text.
  const std::size_t last = std::min(std::max(st->end == 0 ? 0 : st->end - 1, st->start), t.size());
  const std::size_t c = std::min(at, t.size());
  if (line_of) {
    first_line = line_of(st->start);
    last_line = line_of(last);
    cursor_line = line_of(c);
  } else {
    // One count from the start; the statement's end and the cursor are near it.
    first_line = lines_before(t, 0, st->start);
    last_line = first_line + lines_before(t, st->start, last);
    cursor_line = c >= st->start ? first_line + lines_before(t, st->start, c) : lines_before(t, 0, c);
  }
  first_line_start = line_start(t, st->start);
  last_line_start = line_start(t, last);
  cursor_line_start = line_start(t, c);
  valid = true;
  return true;
}

}  // namespace tavix::query::model
