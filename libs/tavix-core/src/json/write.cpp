/*
 * Produces JSON text: shortest float forms, quoted strings, and whole values through a streaming
 * writer. The writer appends to one buffer and tracks, for each open container, whether it already
 * has an item, plus whether a key is waiting for its value. From these it places commas, line
 * breaks and indentation, so callers just issue begin, key, value and end calls in document order
 * and pair them properly.
 */
#include "tavix/json/write.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include "tavix/text/utf8.hpp"

namespace tavix_core::json {

namespace {

// The JSON text of to_chars' shortest scientific form ("-1.2345e+02").
std::string from_scientific(std::string_view sci) {
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  // atoi accepts the sign and the leading zero of "+02".
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int n = static_cast<int>(digits.size());
  int kk = exp10 + 1;  // position of the decimal point after the first digit
  // A whole number with up to 16 digits: 1e+02 has n = 1 and kk = 3, giving "100.0". The ".0"
  // makes the parser read it back as a double, not an integer.
  if (n <= kk && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += ::fmt::format("e{}", kk - 1);
  }
  return out;
}

template <class F>
std::string shortest_text(F value) {
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // The shortest digits that read back to the same F, so a float gets fewer than its widened
  // double would. The buffer is far larger than any such text.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return from_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace

std::string float_text(double d) { return shortest_text(d); }

std::string float_text(float f) { return shortest_text(f); }

namespace {

// Bytes that go out as they are: printable ASCII but the quote and backslash.
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  // 0x7F counts as plain too, as JSON does not require it to be escaped.
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return t;
}();

constexpr bool plain(unsigned char c) { return kPlain[c]; }

// Whether any of the eight bytes of `w` may need escaping: a control byte,
// a quote, a backslash or a byte past ASCII. Never false for one that does.
constexpr bool any_special(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  // Exact for bytes below 0x80; the others are caught by their high bit.
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return ((w & kHigh) | below_space | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) != 0;
}

// The end of the run of plain bytes from s[i], eight at a time where none
// of them needs escaping.
std::size_t plain_end(std::string_view s, std::size_t i) {
  // A marked word just ends the fast loop; the byte loop below finds the exact stop, so byte order
  // does not matter.
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (any_special(w)) break;
    i += 8;
  }
  while (i < s.size() && plain(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

// Copies plain runs in bulk and treats one stopping character per round. The output is valid UTF-8
// whatever s holds, because each malformed byte is replaced.
void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t run = plain_end(s, i);
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t len = chars::utf8_sequence(s, i);
      if (len == 0) {
        out += chars::kReplacementUtf8;
        ++i;
      } else {
        out.append(s.data() + i, len);
        i += len;
      }
      continue;
    }
    ++i;
    const auto escaped = [&](char letter) {
      const char two[2] = {'\\', letter};
      out.append(two, 2);
    };
    switch (c) {
      case '"':
        escaped('"');
        break;
      case '\\':
        escaped('\\');
        break;
      case '\b':
        escaped('b');
        break;
      case '\f':
        escaped('f');
        break;
      case '\n':
        escaped('n');
        break;
      case '\r':
        escaped('r');
        break;
      case '\t':
        escaped('t');
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out += '"';
}

std::string quote(std::string_view s) {
  std::string out;
  // Exact when nothing needs escaping: the text and its two quotes.
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

Writer::Writer(int indent) : indent_(indent) {}

void Writer::newline() {
  // A negative indent selects compact output, without line breaks.
  if (indent_ < 0) return;
  out_ += '\n';
  out_.append(static_cast<std::size_t>(indent_) * open_.size(), ' ');
}

// Must run once before each key, value or opening bracket. After a key it writes nothing, since
// the key already placed the comma and line break for the pair.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;
  // The flag is false until the first item, so no comma precedes that one.
  if (open_.back()) out_ += ',';
  open_.back() = true;
  newline();
}

Writer& Writer::begin(char bracket) {
  before_value();
  out_ += bracket;
  open_.push_back(false);
  return *this;
}

Writer& Writer::end(char bracket) {
  const bool had_items = open_.back();
  // Popped before the line break, so the closing bracket gets the parent's indentation. An empty
  // container skips the break and comes out as "[]" or "{}".
  open_.pop_back();
  if (had_items) newline();
  out_ += bracket;
  return *this;
}

Writer& Writer::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += indent_ < 0 ? ":" : ": ";
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::uint(std::uint64_t n) {
  before_value();
  ::fmt::format_to(std::back_inserter(out_), "{}", n);
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
  return *this;
}

Writer& Writer::optional_string(const std::optional<std::string>& s) { return s ? string(*s) : null(); }

Writer& Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      return null();
    case Value::Type::Bool:
      return boolean(v.as_bool());
    case Value::Type::Number:
      // Called directly for numbers alone: the other branches reach it through the methods they
      // call, and a second call would add a stray comma.
      before_value();
      if (v.is_uint())
        ::fmt::format_to(std::back_inserter(out_), "{}", v.as_uint());
      else if (v.is_int())
        ::fmt::format_to(std::back_inserter(out_), "{}", v.as_int());
      else if (v.is_f32())
        out_ += float_text(v.as_f32());
      else
        out_ += float_text(v.as_double());
      return *this;
    case Value::Type::String:
      return string(v.as_string());
    case Value::Type::Array:
      begin_array();
      for (const auto& item : v.as_array()) value(item);
      return end_array();
    case Value::Type::Object:
      begin_object();
      // key leaves its flag set, so the nested value follows on the same line.
      for (const auto& [k, item] : v.as_object()) key(k).value(item);
      return end_object();
  }
  return *this;
}

// A negative indent is raised to 0, which still breaks lines; passed on as it is, it would switch
// to compact output.
std::string to_pretty(const Value& v, int indent) { return Writer(indent < 0 ? 0 : indent).value(v).take(); }

std::string to_compact(const Value& v) { return Writer(-1).value(v).take(); }

}  // namespace tavix_core::json
