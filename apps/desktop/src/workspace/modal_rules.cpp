/*
 * Turns dialog text and form contents into the values that the workspace acts on. The functions
 * keep no state and raise no error for unusable input: they answer with a default, an empty string
 * or no value.
 */
#include "workspace/modal_rules.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace tavix::app {

// "a\r\n\nb" gives "a", "" and "b"; an empty body gives no lines. A carriage return at the very
// end, without a line feed, is kept.
std::vector<std::string> body_lines(std::string_view body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(body.substr(start));
      break;
    }
    std::string_view line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::uint64_t bench_rows(std::string_view text) {
  constexpr std::uint64_t kDefault = 1000000;
  std::string digits;
  for (char c : text)
    if (c != ',' && c != '_') digits += c;
  std::string_view d = digits;
  // std::from_chars accepts no leading plus, so it is removed first.
  if (!d.empty() && d.front() == '+') d.remove_prefix(1);
  if (d.empty()) return kDefault;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
  // The whole text must be consumed: "1_500" gives 1500, but "15 rows" stops early and gives the
  // default. "0" is accepted as zero.
  if (ec != std::errc() || end != d.data() + d.size()) return kDefault;
  return n;
}

std::string bench_default_table(const std::optional<tavix_core::SchemaObjects>& objects) {
  if (!objects) return {};
  const tavix_core::TableInfo* best = nullptr;
  for (const auto& t : objects->tables)
    if (!t.is_view && (!best || t.rows >= best->rows)) best = &t;
  return best ? fmt::format("{}.{}", objects->database, best->name) : std::string();
}

std::optional<std::string> rename_text(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t last = text.find_last_not_of(kBlank);
  // For "  ab " first is 2 and last is 3, so two characters are copied.
  return std::string(text.substr(first, last - first + 1));
}

std::vector<Param> edited_params(const std::vector<Param>& params, const std::vector<std::string>& values,
                                 const std::vector<bool>& raw) {
  std::size_t n = std::min({params.size(), values.size(), raw.size()});
  std::vector<Param> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({params[i].name, values[i], raw[i]});
  return out;
}

}  // namespace tavix::app
