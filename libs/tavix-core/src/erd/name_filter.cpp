/*
 * Decides whether a table name passes a filter typed as terms parted by commas or spaces, where
 * one matching term is enough. Both sides are lowered first; a term without a star may occur
 * anywhere in the name, and one with a star goes to pattern_matches, which must fit the whole
 * name.
 */
#include <string>
#include <string_view>
#include <vector>

#include "tavix/erd/model.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::erd {

namespace {

// A whole-name pattern in which "*" stands for any run of characters.
bool pattern_matches(std::string_view name, std::string_view term) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    auto star = term.find('*', start);
    pieces.push_back(term.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
  std::size_t pos = 0;
  const auto& first = pieces.front();
  if (!first.empty()) {
    if (!name.starts_with(first)) return false;
    pos = first.size();
  }
  // Taking the earliest place for each middle piece leaves the most room for the pieces after it.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    auto at = name.find(pieces[i], pos);
    if (at == std::string_view::npos) return false;
    pos = at + pieces[i].size();
  }
  const auto& last = pieces.back();
  // The size check stops the last piece from reusing matched characters: "ab*ba" must not match
  // "aba", where 3 is less than 2 + 2.
  if (pieces.size() > 1 && !last.empty()) return name.size() >= pos + last.size() && name.ends_with(last);
  return true;
}

}  // namespace

bool name_matches(std::string_view name, std::string_view filter) {
  const auto trimmed = chars::trim_white_space(filter);
  if (trimmed.empty()) return true;
  const std::string f = chars::lowered(trimmed);
  const std::string n = chars::lowered(name);
  std::size_t start = 0;
  while (start <= f.size()) {
    auto end = f.find_first_of(", ", start);
    if (end == std::string::npos) end = f.size();
    std::string_view term(f.data() + start, end - start);
    if (!term.empty()) {
      if (term.find('*') == std::string_view::npos ? n.find(term) != std::string::npos : pattern_matches(n, term))
        return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace tavix_core::erd
