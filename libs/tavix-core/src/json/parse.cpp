/*
 * Parses strict JSON text into a tree of values by recursive descent, keeping the line and column
 * of each value and of the first error. One cursor and its position move forward through the text,
 * and a method that reads a token leaves the cursor just after it. Failure travels as a false
 * return, with the details stored in the parser, so callers must stop at the first false. Objects
 * being read share one member stack, and duplicate keys, trailing commas and deep nesting are
 * refused. The parser is used for a single run.
 */
#include "tavix/json/parse.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::json {

std::string ParseError::text() const { return ::fmt::format("{} at line {} column {}", message, line, column); }

std::string at(std::string_view message, Position pos) {
  if (pos.line == 0) return std::string(message);
  return ::fmt::format("{} at line {} column {}", message, pos.line, pos.column);
}

namespace {

// Arrays and objects count together: 128 nested ones parse and the 129th fails. This bounds the
// recursion, and so the stack that hostile or broken input can use.
constexpr int kMaxDepth = 128;
// Objects up to this size look for duplicate keys by a linear scan.
constexpr std::size_t kLinearKeys = 24;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  bool run(Value& out) {
    skip_ws();
    if (!value(out, 0)) return false;
    skip_ws();
    // Catches what a value leaves behind: "truex" reads as true and then fails at the x.
    if (!eof()) return fail("trailing characters");
    return true;
  }

  ParseError& error() { return err_; }

 private:
  bool eof() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  Position here() const { return {line_, col_}; }

  // Columns count code points, not bytes: UTF-8 continuation bytes (10xxxxxx) add nothing, so a
  // two-byte letter moves the column by one. The caller makes sure there is a byte left.
  void advance() {
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    if (c == '\n') {
      ++line_;
      col_ = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++col_;
    }
  }
  // Steps over n bytes known to hold no line feed.
  void advance_plain(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
      if ((static_cast<unsigned char>(s_[i_ + k]) & 0xC0) != 0x80) ++col_;
    i_ += n;
  }

  void skip_ws() {
    const std::size_t n = s_.size();
    while (i_ < n) {
      const char c = s_[i_];
      // Where char is signed, a non-ASCII byte is negative and passes this test; the final else
      // stops at it.
      if (c > ' ') break;
      if (c == '\n') {
        ++line_;
        col_ = 1;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++col_;
      } else {
        break;
      }
      ++i_;
    }
  }

  // The length of the run at `from` of bytes a string holds as they are:
  // none of '"', '\\', a control character or a non-ASCII byte. Eight bytes
  // at a time (little-endian loads: the first byte is the lowest).
  std::size_t plain_run(std::size_t from) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::size_t run = from;
    const std::size_t n = s_.size();
    // The mark arithmetic depends on byte order, so other machines use the byte loop alone.
    if constexpr (std::endian::native == std::endian::little) {
      while (n - run >= 8) {
        std::uint64_t w;
        std::memcpy(&w, s_.data() + run, 8);
        // A byte below 0x20 borrows when 0x20 is taken from it. A borrow can
        // mark bytes above a stopping one, never below: the lowest mark is
        // the first stop.
        const std::uint64_t stop =
            (has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\')) | ((w - kOnes * 0x20) & ~w) | w) & kHigh;
        // Each mark is the top bit of its byte. With a quote as the third byte, the lowest mark is
        // bit 23, and 23 / 8 gives 2 plain bytes before it.
        if (stop) return run - from + static_cast<std::size_t>(std::countr_zero(stop) / 8);
        run += 8;
      }
    }
    // Takes the last bytes, fewer than eight on little-endian machines.
    while (run < n) {
      const auto c = static_cast<unsigned char>(s_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    return run - from;
  }

  bool fail(std::string message) { return fail_at(std::move(message), here()); }
  // Returns false in every case, so that callers can record the error and leave in one statement.
  bool fail_at(std::string message, Position p) {
    err_ = ParseError{std::move(message), p.line, p.column};
    return false;
  }

  // Picks the reader from the first character, which the reader itself then consumes. depth is the
  // number of containers around this value; the container readers receive it raised by one.
  bool value(Value& out, int depth) {
    if (eof()) return fail("EOF while parsing a value");
    Position start = here();
    bool ok = true;
    switch (peek()) {
      case 'n':
        ok = literal("null");
        out = Value();
        break;
      case 't':
        ok = literal("true");
        out = Value(true);
        break;
      case 'f':
        ok = literal("false");
        out = Value(false);
        break;
      case '"': {
        std::string s;
        ok = string(s);
        out = Value(std::move(s));
        break;
      }
      case '[':
        ok = array(out, depth + 1);
        break;
      case '{':
        ok = object(out, depth + 1);
        break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
          ok = number(out);
        else
          return fail("expected value");
    }
    // Set after the switch because the readers assign a whole new Value to out, which would
    // replace a position stored earlier.
    out.set_position(start);
    return ok;
  }

  bool literal(std::string_view word) {
    // substr shortens at the end of the text, so a cut-off word such as "nul" compares unequal
    // instead of reading past the end.
    if (s_.substr(i_, word.size()) != word) return fail("expected value");
    advance_plain(word.size());
    return true;
  }

  // Appends the decoded text to out, alternating between plain runs copied in bulk and the single
  // bytes that stop them.
  bool string(std::string& out) {
    advance();  // opening quote
    for (;;) {
      const std::size_t run = plain_run(i_);
      out.append(s_.data() + i_, run);
      // A plain run is ASCII without line feeds, so each byte is one column.
      col_ += static_cast<std::uint32_t>(run);
      i_ += run;
      if (eof()) return fail("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        advance();
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        // Malformed UTF-8 is refused, so the strings of a parsed tree hold valid UTF-8.
        std::size_t len = chars::utf8_sequence(s_, i_);
        if (len == 0) return fail("invalid unicode code point");
        out.append(s_.substr(i_, len));
        advance_plain(len);
        continue;
      }
      // Only a backslash can be left: the run stops at a quote, control byte, non-ASCII byte or
      // backslash, and the first three are handled above.
      if (!escape(out)) return false;
    }
  }

  bool escape(std::string& out) {
    // Surrogate errors point at the backslash that began the escape, not at where reading stopped.
    Position start = here();
    advance();  // backslash
    if (eof()) return fail("EOF while parsing a string");
    char c = peek();
    switch (c) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        advance();
        std::uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at("lone surrogate in hex escape", start);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (s_.substr(i_, 2) != "\\u") return fail_at("lone surrogate in hex escape", start);
          advance_plain(2);
          std::uint32_t low;
          if (!hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail_at("lone surrogate in hex escape", start);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        chars::append_utf8(out, cp);
        // Returns early because hex4 has already stepped past its digits; the advance after the
        // switch is for one-letter escapes.
        return true;
      }
      default:
        return fail("invalid escape");
    }
    advance();
    return true;
  }

  bool hex4(std::uint32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fail("EOF while parsing a string");
      int d = chars::hex_value(peek());
      if (d < 0) return fail("invalid escape");
      cp = cp * 16 + static_cast<std::uint32_t>(d);
      advance();
    }
    return true;
  }

  // Requires at least one digit, which rules out "1." and "1e".
  bool digits() {
    if (eof() || peek() < '0' || peek() > '9') return fail("invalid number");
    while (!eof() && peek() >= '0' && peek() <= '9') advance();
    return true;
  }

  // Checks the JSON grammar first and converts afterwards, since from_chars alone would accept
  // forms JSON forbids, such as leading zeros.
  bool number(Value& out) {
    std::size_t start = i_;
    bool negative = peek() == '-';
    if (negative) advance();
    if (eof()) return fail("invalid number");
    bool integer = true;
    if (peek() == '0') {
      advance();
      if (!eof() && peek() >= '0' && peek() <= '9') return fail("invalid number");
    } else if (!digits()) {
      return false;
    }
    if (!eof() && peek() == '.') {
      integer = false;
      advance();
      if (!digits()) return false;
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      advance();
      if (!eof() && (peek() == '+' || peek() == '-')) advance();
      if (!digits()) return false;
    }
    std::string_view text = s_.substr(start, i_ - start);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Whole numbers stay exact while they fit 64 bits. 18446744073709551616 is one too large for
    // the unsigned type, so it falls through and becomes a double.
    if (integer) {
      if (!negative) {
        std::uint64_t u;
        if (std::from_chars(first, last, u).ec == std::errc()) {
          out = Value(u);
          return true;
        }
      } else {
        std::int64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out = Value(v);
          return true;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    // from_chars reports both extremes with this one code. 1e400 is an error, while 1e-400 becomes
    // zero with its sign kept.
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(text)) return fail("number out of range");
      d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
      return fail("invalid number");
    }
    out = Value(d);
    return true;
  }

  // Whether an out-of-range number is too large (rather than too small).
  static bool overflows(std::string_view t) {
    // Treats the number as 0.ddd times a power of ten and looks at the sign of that power. 1e400
    // has magnitude 1, and 1 + 400 is above 0: too large. 0.001e-400 has magnitude -2, and -402
    // means too small.
    std::size_t k = t[0] == '-' ? 1 : 0;
    long magnitude = 0;  // decimal position of the first significant digit
    bool seen = false;
    bool fraction = false;
    for (; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
      if (t[k] == '.') {
        fraction = true;
        continue;
      }
      if (!seen && t[k] == '0') {
        if (fraction) --magnitude;
        continue;
      }
      seen = true;
      if (!fraction) ++magnitude;
    }
    long exp = 0;
    if (k < t.size()) {
      ++k;
      bool neg = false;
      if (t[k] == '+' || t[k] == '-') neg = t[k++] == '-';
      // Stopping once exp reaches 100000 keeps a long exponent from overflowing it.
      for (; k < t.size() && exp < 100000; ++k) exp = exp * 10 + (t[k] - '0');
      if (neg) exp = -exp;
    }
    return magnitude + exp > 0;
  }

  bool array(Value& out, int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    advance();  // [
    Array items;
    skip_ws();
    if (!eof() && peek() == ']') {
      advance();
      out = Value(std::move(items));
      return true;
    }
    for (;;) {
      skip_ws();
      // The element is read in place at the back of the list, which saves a move.
      items.emplace_back();
      if (!value(items.back(), depth)) return false;
      skip_ws();
      if (eof()) return fail("EOF while parsing a list");
      if (peek() == ',') {
        advance();
        skip_ws();
        // Tested after the comma because the loop would otherwise report "expected value" at the
        // bracket.
        if (!eof() && peek() == ']') return fail("trailing comma");
        continue;
      }
      if (peek() == ']') {
        advance();
        out = Value(std::move(items));
        return true;
      }
      return fail("expected `,` or `]`");
    }
  }

  bool object(Value& out, int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    advance();  // {
    Object obj;
    std::unordered_set<std::string> keys;  // used once the object grows large
    skip_ws();
    if (!eof() && peek() == '}') {
      advance();
      out = Value(std::move(obj));
      return true;
    }
    // Members gather on the parser's stack, so that each object's own list
    // is allocated once at its size.
    const std::size_t base = members_.size();
    for (;;) {
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      Position key_pos = here();
      std::string key;
      if (!string(key)) return false;
      if (duplicate(base, keys, key)) return fail_at(::fmt::format("duplicate field `{}`", key), key_pos);
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      advance();
      skip_ws();
      Value member;
      if (!value(member, depth)) return false;
      // Pushed only after its value is complete. By then a nested object has removed its own
      // entries, so members of different objects do not mix.
      members_.emplace_back(std::move(key), std::move(member));
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() == ',') {
        advance();
        skip_ws();
        if (!eof() && peek() == '}') return fail("trailing comma");
        continue;
      }
      if (peek() == '}') {
        advance();
        auto& own = obj.members();
        own.reserve(members_.size() - base);
        for (std::size_t k = base; k < members_.size(); ++k) own.push_back(std::move(members_[k]));
        // Restores the stack to the height the enclosing object left it at.
        members_.resize(base);
        out = Value(std::move(obj));
        return true;
      }
      return fail("expected `,` or `}`");
    }
  }

  // Whether the object whose members start at `base` on the stack has `key`.
  bool duplicate(std::size_t base, std::unordered_set<std::string>& keys, const std::string& key) {
    const std::size_t count = members_.size() - base;
    if (count < kLinearKeys) {
      for (std::size_t k = base; k < members_.size(); ++k)
        if (members_[k].first == key) return true;
      return false;
    }
    // On the 25th key the set is still empty, so the 24 members on the stack are copied in first.
    // From then on the test also records the key, so it must run once per key.
    if (keys.empty())
      for (std::size_t k = base; k < members_.size(); ++k) keys.insert(members_[k].first);
    return !keys.insert(key).second;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t col_ = 1;
  ParseError err_;
  std::vector<Member> members_;  // of the objects being read, innermost last
};

}  // namespace

// detail may be null and is written only on failure.
Result<Value> parse(std::string_view text, ParseError* detail) {
  Parser p(text);
  Value v;
  if (!p.run(v)) {
    if (detail) *detail = p.error();
    return Error::message(p.error().text());
  }
  return v;
}

}  // namespace tavix_core::json
