#include "tavix/ddl/common.hpp"

#include "tavix/ddl/types.hpp"

namespace tavix_core::ddl {

std::string_view family_label(Family f) {
  switch (f) {
    case Family::Integer: return "Integer";
    case Family::FixedPoint: return "Fixed point";
    case Family::FloatingPoint: return "Floating point";
    case Family::Bit: return "Bit";
    case Family::String: return "String";
    case Family::Text: return "Text";
    case Family::Binary: return "Binary";
    case Family::Blob: return "Blob";
    case Family::DateTime: return "Date & time";
    case Family::EnumSet: return "Enum & set";
    case Family::Json: return "JSON";
    case Family::Spatial: return "Spatial";
    case Family::Other: return "Other";
  }
  return "Other";
}

}  // namespace tavix_core::ddl

namespace tavix_core::ddl::common {

namespace {

// Length of the UTF-8 White_Space code point at the start of `s`, or 0.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  const unsigned c1 = b(1), c2 = b(2);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;
  if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;
  return 0;
}

std::size_t space_at_end(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (space_at_start(s.substr(s.size() - n)) == n) return n;
  return 0;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view trim(std::string_view s) {
  while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string norm_rule(std::string_view rule) {
  std::string out = to_upper(trim(rule));
  if (out.empty()) return "NO ACTION";
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::optional<std::string> string_literal(std::string_view text) {
  std::string_view t = trim(text);
  if (t.size() >= 2 && (t[0] == 'N' || t[0] == 'n' || t[0] == 'E') && t[1] == '\'')
    t.remove_prefix(2);
  else if (!t.empty() && t[0] == '\'')
    t.remove_prefix(1);
  else
    return std::nullopt;
  if (t.empty() || t.back() != '\'') return std::nullopt;
  t.remove_suffix(1);
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\'') {
      if (i + 1 >= t.size() || t[i + 1] != '\'') return std::nullopt;
      out += '\'';
      ++i;
      continue;
    }
    out += t[i];
  }
  return out;
}

bool is_number(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return false;
  while (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  if (t.empty()) return false;
  int dots = 0;
  for (char c : t) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::string_view t = trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace tavix_core::ddl::common
