/*
 * Rewrites JSON text without going through the value tree, so that numbers and string escapes keep
 * their spelling. Each public function first runs the parser as a check; the scanners then rely on
 * balanced brackets, closed strings and unique keys and do not test for them again. Two functions
 * change only the whitespace, and a third compares two texts through a canonical form.
 */
#include "tavix/json/reindent.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"

namespace tavix_core::json {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string reindent(std::string_view text, int indent) {
  auto parsed = parse(text);
  // Invalid text and bare scalars come back unchanged.
  if (!parsed.ok() || !(parsed->is_object() || parsed->is_array())) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  int depth = 0;
  auto newline = [&] {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent), ' ');
  };
  // Finds the next non-blank index, or the text's size if there is none.
  auto next_solid = [&](std::size_t i) {
    while (i < text.size() && blank(text[i])) ++i;
    return i;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (blank(c)) continue;
    switch (c) {
      case '"': {
        // A backslash skips two bytes, so an escaped quote does not end the string. i stops on the
        // closing quote, which the copy includes.
        std::size_t start = i++;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        out.append(text.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
        // An empty container stays on one line, even if blanks stood inside it: "[ ]" becomes
        // "[]". Moving i to the closing bracket keeps depth unchanged.
        std::size_t j = next_solid(i + 1);
        if (j < text.size() && text[j] == (c == '{' ? '}' : ']')) {
          out += c;
          out += text[j];
          i = j;
          break;
        }
        out += c;
        ++depth;
        newline();
        break;
      }
      case '}':
      case ']':
        // Lowered before the line break, so the bracket lines up with the line that opened it.
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += ',';
        newline();
        break;
      case ':':
        out += ": ";
        break;
      default: {
        // A number or literal: copied up to the next delimiter.
        std::size_t start = i;
        while (i + 1 < text.size() && !blank(text[i + 1]) && text[i + 1] != ',' && text[i + 1] != '}' &&
               text[i + 1] != ']' && text[i + 1] != ':')
          ++i;
        // i rests on the token's last character, because the outer loop steps past it.
        out.append(text.substr(start, i - start + 1));
        break;
      }
    }
  }
  return out;
}

// Dropping every blank outside strings cannot join two tokens, since valid JSON puts a delimiter
// between any two scalars. Invalid text is returned as it is.
std::string compact(std::string_view text) {
  if (!parse(text).ok()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (blank(c)) continue;
    if (c == '"') {
      const std::size_t start = i++;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      out.append(text.substr(start, i - start + 1));
      continue;
    }
    out += c;
  }
  return out;
}

namespace {

// A canonical text of one valid JSON value: members sorted by key, strings
// re-quoted from their decoded value, numbers and literals as written.
class Canonical {
 public:
  explicit Canonical(std::string_view text) : text_(text) {}

  // Consumes one value from the cursor and returns its canonical text. Recursion is bounded by the
  // depth limit of the parse that came before.
  std::string value() {
    skip();
    if (i_ >= text_.size()) return {};
    const char c = text_[i_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return string();
    const std::size_t start = i_;
    while (i_ < text_.size() && !blank(text_[i_]) && text_[i_] != ',' && text_[i_] != '}' && text_[i_] != ']' &&
           text_[i_] != ':')
      ++i_;
    return std::string(text_.substr(start, i_ - start));
  }

 private:
  void skip() {
    while (i_ < text_.size() && blank(text_[i_])) ++i_;
  }

  std::string string() {
    const std::size_t start = i_++;
    while (i_ < text_.size() && text_[i_] != '"') i_ += text_[i_] == '\\' ? 2 : 1;
    ++i_;
    const std::string_view token = text_.substr(start, i_ - start);
    auto decoded = parse(token);
    return decoded.ok() && decoded->is_string() ? quote(decoded->as_string()) : std::string(token);
  }

  std::string object() {
    ++i_;
    std::vector<std::pair<std::string, std::string>> members;
    for (;;) {
      skip();
      if (i_ >= text_.size() || text_[i_] == '}') break;
      std::string key = string();
      skip();
      ++i_;  // ':'
      members.emplace_back(std::move(key), value());
      skip();
      if (i_ < text_.size() && text_[i_] == ',') ++i_;
    }
    ++i_;
    // Order in the source no longer matters after this. Keys are unique, so the values do not
    // influence the sort.
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (const auto& [k, v] : members) {
      // More than the opening bracket in out means an earlier member was written.
      if (out.size() > 1) out += ',';
      out.append(k).append(1, ':').append(v);
    }
    return out + '}';
  }

  std::string array() {
    ++i_;
    std::string out = "[";
    for (;;) {
      skip();
      if (i_ >= text_.size() || text_[i_] == ']') break;
      if (out.size() > 1) out += ',';
      out += value();
      skip();
      if (i_ < text_.size() && text_[i_] == ',') ++i_;
    }
    ++i_;
    return out + ']';
  }

  std::string_view text_;
  std::size_t i_ = 0;
};

}  // namespace

// Text that does not parse equals nothing, not even itself. Numbers compare by spelling, so 1 and
// 1.0 differ, as do 100 and 1e2.
bool same_value(std::string_view a, std::string_view b) {
  if (!parse(a).ok() || !parse(b).ok()) return false;
  return Canonical(a).value() == Canonical(b).value();
}

}  // namespace tavix_core::json
