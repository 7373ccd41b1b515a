/*
 * Turns a reply, which may still be growing, into segments of prose and code for display.
 * ReplyView::update() cuts the text at the fences and rebuilds segments only from the first
 * changed one, so that finished parts are kept while text streams in. make() then fills each new
 * segment through prose_lines() or code_text().
 */
#include "ai_panel/model/reply.hpp"

#include <algorithm>

namespace tavix::ai_panel {

namespace {

constexpr std::string_view kFence = "```";

// Compares plain characters, so bytes of multi-byte UTF-8 text never match; std::isspace would
// need a cast for negative char values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

void erase_all(std::string& s, std::string_view what) {
  // Searches from the start after each removal, so a match formed by joining the two sides goes
  // too. what must not be empty, or the loop would not end.
  for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

// The pieces are views into reply and valid only as long as it is. N fences give N + 1 pieces,
// empty ones included, so that the position tells prose from code.
std::vector<std::string_view> cut(std::string_view reply) {
  std::vector<std::string_view> out;
  for (std::size_t from = 0;;) {
    const std::size_t at = reply.find(kFence, from);
    out.push_back(reply.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + kFence.size();
  }
}

Segment make(std::string_view raw, bool code) {
  Segment s;
  s.code = code;
  s.raw = std::string(raw);
  if (code)
    s.text = code_text(raw);
  else
    s.lines = prose_lines(raw);
  return s;
}

}  // namespace

std::vector<ProseLine> prose_lines(std::string_view segment) {
  std::vector<ProseLine> out;
  for (std::size_t from = 0; from <= segment.size();) {
    std::size_t nl = segment.find('\n', from);
    if (nl == std::string_view::npos) nl = segment.size();
    std::string_view line = segment.substr(from, nl - from);
    // Advanced before the blank-line continue below, which would otherwise loop forever. After the
    // last line it passes the size and ends the loop.
    from = nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    std::string_view lead = line;
    while (!lead.empty() && is_space(lead.front())) lead.remove_prefix(1);
    ProseLine p;
    std::string text;
    // Trailing space is already gone, so a lone "- " has become "-" and is plain text. The line "-
    // **Use** `id`" becomes a bullet reading "Use id".
    if (lead.starts_with("- ") || lead.starts_with("* ")) {
      p.bullet = true;
      text = std::string(lead.substr(2));
    } else {
      text = std::string(line);
    }
    erase_all(text, "**");
    erase_all(text, "`");
    // A line of '#' only has no other character, and the min turns that npos into the full length.
    text.erase(0, std::min(text.find_first_not_of('#'), text.size()));
    p.text = std::string(trim(text));
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::string> code_text(std::string_view segment) {
  if (const std::size_t nl = segment.find('\n'); nl != std::string_view::npos) {
    const std::string_view tag = segment.substr(0, nl);
    // An empty first line counts as a tag as well. "sql\nSELECT 1\n" yields "SELECT 1", while a
    // first line such as "SELECT 1" has a space and is kept as code.
    const bool plain = std::all_of(tag.begin(), tag.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (plain) segment.remove_prefix(nl + 1);
  }
  while (!segment.empty() && segment.front() == '\n') segment.remove_prefix(1);
  while (!segment.empty() && segment.back() == '\n') segment.remove_suffix(1);
  if (trim(segment).empty()) return std::nullopt;
  return std::string(segment);
}

std::size_t ReplyView::update(std::string_view reply) {
  const auto pieces = cut(reply);
  std::size_t first = 0;
  while (first < pieces.size() && first < segments_.size() && segments_[first].raw == pieces[first]) ++first;
  // Both sizes are compared because a shorter reply can match all its pieces and still leave old
  // segments to remove.
  if (first == pieces.size() && first == segments_.size()) return first;
  segments_.resize(first);
  // Odd positions lie after an opening fence. A fence not closed yet therefore shows its text as
  // code while it streams.
  for (std::size_t i = first; i < pieces.size(); ++i) segments_.push_back(make(pieces[i], i % 2 == 1));
  return first;
}

}  // namespace tavix::ai_panel
