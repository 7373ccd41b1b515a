/*
 * Finds :name parameters in SQL text and puts values in their place. The search runs over a masked
 * copy of the text, while the output is cut from the original at the same offsets, so the two must
 * match byte for byte in length.
 */
#include "tavix/sql/params.hpp"

#include <algorithm>

#include "scan_bytes.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::sql {

namespace {

// Calls f(colon, name_end) for every parameter of the masked text.
template <class F>
void each_param(std::string_view masked, F&& f) {
  const std::size_t n = masked.size();
  std::size_t i = 0;
  while (i + 1 < n) {
    const auto next = static_cast<unsigned char>(masked[i + 1]);
    // A colon counts only before a letter or "_" and not after another colon. In "a::int" the
    // first colon is followed by a colon and the second is preceded by one, so the cast is left
    // alone; ":1" fails too.
    if (masked[i] == ':' && (chars::is_alpha(next) || next == '_') && (i == 0 || masked[i - 1] != ':')) {
      std::size_t e = i + 1;
      while (e < n && detail::is_word_byte(static_cast<unsigned char>(masked[e]))) ++e;
      f(i, e);
      i = e;
      continue;
    }
    ++i;
  }
}

std::string mask_for(std::string_view sql, Driver dialect) {
  return dialect == Driver::Mysql ? mask_literals(sql) : mask_literals_for(sql, dialect);
}

}  // namespace

std::vector<std::string> params_in(std::string_view masked) {
  std::vector<std::string> names;
  each_param(masked, [&](std::size_t colon, std::size_t end) {
    std::string name(masked.substr(colon + 1, end - colon - 1));
    // Names keep the order of first appearance; the comparison is case-sensitive, so :id and :ID
    // are two parameters.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  });
  return names;
}

std::vector<std::string> parameters_for(std::string_view sql, Driver dialect) {
  return params_in(mask_for(sql, dialect));
}

std::string bind_in(std::string_view sql, std::string_view masked, const ParamValues& values) {
  if (values.empty() || masked.size() != sql.size()) return std::string(sql);
  std::string out;
  out.reserve(sql.size());
  std::size_t copied = 0;
  each_param(masked, [&](std::size_t colon, std::size_t end) {
    const std::string_view name = masked.substr(colon + 1, end - colon - 1);
    const auto hit = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    // Leaving `copied` where it is sends the unbound parameter out with the next piece: "a=:x AND
    // b=:y" with only y=2 gives "a=:x AND b=2".
    if (hit == values.end()) return;
    out.append(sql.substr(copied, colon - copied));
    out.append(hit->second);
    copied = end;
  });
  out.append(sql.substr(copied));
  return out;
}

std::string bind_parameters_for(std::string_view sql, const ParamValues& values, Driver dialect) {
  return bind_in(sql, mask_for(sql, dialect), values);
}

}  // namespace tavix_core::sql
