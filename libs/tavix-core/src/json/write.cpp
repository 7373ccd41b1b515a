#include "tavix/json/write.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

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
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int n = static_cast<int>(digits.size());
  int kk = exp10 + 1;  // position of the decimal point after the first digit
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
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return from_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace

std::string float_text(double d) { return shortest_text(d); }

std::string float_text(float f) { return shortest_text(f); }

std::string quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t len = chars::utf8_sequence(s, i);
      if (len == 0) {
        out += chars::kReplacementUtf8;
        ++i;
      } else {
        out.append(s.substr(i, len));
        i += len;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {

void scalar(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      out += "null";
      break;
    case Value::Type::Bool:
      out += v.as_bool() ? "true" : "false";
      break;
    case Value::Type::Number:
      if (v.is_uint())
        out += ::fmt::format("{}", v.as_uint());
      else if (v.is_int())
        out += ::fmt::format("{}", v.as_int());
      else if (v.is_f32())
        out += float_text(v.as_f32());
      else
        out += float_text(v.as_double());
      break;
    case Value::Type::String:
      out += quote(v.as_string());
      break;
    default:
      break;
  }
}

// indent < 0 writes compact text.
void write(std::string& out, const Value& v, int indent, int level) {
  auto newline = [&](int lvl) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(indent * lvl), ' ');
  };
  if (v.is_array()) {
    const Array& a = v.as_array();
    if (a.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (k) out += ',';
      newline(level + 1);
      write(out, a[k], indent, level + 1);
    }
    newline(level);
    out += ']';
  } else if (v.is_object()) {
    const Object& o = v.as_object();
    if (o.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, value] : o) {
      if (!first) out += ',';
      first = false;
      newline(level + 1);
      out += quote(key);
      out += indent < 0 ? ":" : ": ";
      write(out, value, indent, level + 1);
    }
    newline(level);
    out += '}';
  } else {
    scalar(out, v);
  }
}

}  // namespace

std::string to_pretty(const Value& v, int indent) {
  std::string out;
  write(out, v, indent < 0 ? 0 : indent, 0);
  return out;
}

std::string to_compact(const Value& v) {
  std::string out;
  write(out, v, -1, 0);
  return out;
}

}  // namespace tavix_core::json
