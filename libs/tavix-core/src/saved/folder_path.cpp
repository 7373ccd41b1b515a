/*
 * Treats folder paths as text split by slashes, with the empty path as the top level; all but
 * normalize() compare their input as it stands, so it should be normalized first.
 */
#include "tavix/saved/folder_path.hpp"

#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

std::string normalize(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view piece = chars::trim_white_space(path.substr(start, slash - start));
    if (!piece.empty()) {
      if (!out.empty()) out += '/';
      out += piece;
    }
    start = slash + 1;
  }
  return out;
}

std::string_view parent_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool in_or_below(std::string_view path, std::string_view folder) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  // The next character decides: "a/bc" starts with "a/b" but isn't below it.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string rebase(std::string_view path, std::string_view from, std::string_view to) {
  if (!in_or_below(path, from)) return std::string(path);
  std::string moved(to);
  // Moving "a/b/c" from "a/b" to the top level gives "/c" here, which normalize() turns into "c".
  moved += path.substr(from.size());
  return normalize(moved);
}

}  // namespace tavix_core::saved
