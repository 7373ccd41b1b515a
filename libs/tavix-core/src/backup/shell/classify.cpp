/*
 * Picks the most useful error from MySQL Shell output, recognises a few kinds of failure by their
 * wording, and removes terminal escape sequences. The functions work on text alone and keep no
 * state between calls.
 */
#include "tavix/backup/shell/classify.hpp"

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {

namespace {

// Markers with these phrases say only that the operation failed, so best_error prefers a more
// specific log line when there is one.
constexpr std::string_view kGenericFailures[] = {
    "Fatal error during dump", "Error loading dump", "Fatal error during import", "Dump failed", "Load failed",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <std::size_t N>
bool contains_any(std::string_view text, const std::string_view (&parts)[N]) {
  for (std::string_view p : parts)
    if (contains(text, p)) return true;
  return false;
}

// "ERROR: [Worker001]: Error loading ..." gives "Error loading ...".
std::string cleaned(std::string_view line) {
  while (line.starts_with("ERROR:")) line.remove_prefix(6);
  line = chars::trim_white_space(line);
  if (line.starts_with("[Worker")) {
    // Without a closing "]:" the worker tag is left in place.
    size_t close = line.find("]:");
    if (close != std::string_view::npos) line = chars::trim_white_space(line.substr(close + 2));
  }
  return std::string(line);
}

}  // namespace

// A specific marker wins outright. A generic one gives way to the latest line with "MySQL Error"
// or "Error while": marker "Dump failed" with the line "ERROR: [Worker001]: MySQL Error 1044:
// denied" returns "MySQL Error 1044: denied". With no marker and no such line, the last line is
// returned as it stands.
std::optional<std::string> best_error(const std::optional<std::string>& marker, const std::vector<std::string>& lines) {
  std::optional<std::string> candidate;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (contains(*it, "MySQL Error") || contains(*it, "Error while")) {
      candidate = cleaned(*it);
      break;
    }
  }
  if (marker && !marker->empty()) {
    if (!contains_any(*marker, kGenericFailures)) return marker;
    return candidate ? candidate : marker;
  }
  if (candidate) return candidate;
  if (!lines.empty()) return lines.back();
  return std::nullopt;
}

bool is_connection_loss(std::string_view text) {
  // Phrases must be written in lower case, because the text is lowered before the comparison.
  constexpr std::string_view kPhrases[] = {
      "error 2013", "error 2006", "lost connection to mysql server", "server has gone away", "error 2055",
  };
  return contains_any(chars::lowered(text), kPhrases);
}

bool is_consistency_failure(std::string_view text) {
  constexpr std::string_view kPhrases[] = {
      "consistency check has failed",
      "unable to lock tables",
      "user has no privileges to run flush tables with read lock",
      "reload privilege",
  };
  return contains_any(chars::lowered(text), kPhrases);
}

// The variable's name is enough by itself, but only in lower case. Code 1227 covers other missing
// privileges too, so it counts only together with VARIABLES_ADMIN, in any case.
bool is_binlog_privilege_error(std::string_view text) {
  if (contains(text, "sql_log_bin")) return true;
  if (!contains(text, "1227")) return false;
  std::string upper(text);
  for (char& c : upper) c = chars::upper(c);
  return contains(upper, "VARIABLES_ADMIN");
}

// Turns "\x1b[31mfailed\x1b[0m" into "failed". An escape character not followed by "[" is dropped
// alone, and a sequence with no final letter swallows the rest of the text.
std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && !chars::is_alpha(static_cast<unsigned char>(text[j]))) ++j;
      i = j;  // the final letter (or the end) is dropped too
    }
  }
  return out;
}

}  // namespace tavix_core::backup::shell
