#include "tavix/json/reindent.hpp"

#include "tavix/json/parse.hpp"

namespace tavix_core::json {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string reindent(std::string_view text, int indent) {
  auto parsed = parse(text);
  if (!parsed.ok() || !(parsed->is_object() || parsed->is_array())) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  int depth = 0;
  auto newline = [&] {
    out += '\n';
    out.append(static_cast<std::size_t>(depth * indent), ' ');
  };
  auto next_solid = [&](std::size_t i) {
    while (i < text.size() && blank(text[i])) ++i;
    return i;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (blank(c)) continue;
    switch (c) {
      case '"': {
        std::size_t start = i++;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        out.append(text.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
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
        out.append(text.substr(start, i - start + 1));
        break;
      }
    }
  }
  return out;
}

}  // namespace tavix_core::json
