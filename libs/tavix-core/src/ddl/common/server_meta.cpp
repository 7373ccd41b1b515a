/*
 * Answers questions about engines, collations and character sets from the lists held in the
 * metadata, ignoring case in names.
 */
#include "tavix/ddl/server_meta.hpp"

#include "tavix/text/ascii.hpp"

namespace tavix_core::ddl {

bool Engine::usable() const { return chars::iequals(support, "YES") || chars::iequals(support, "DEFAULT"); }

// The pointers refer into collations, so they hold only while that vector is left unchanged.
std::vector<const Collation*> ServerMeta::collations_for(std::string_view charset) const {
  std::vector<const Collation*> out;
  for (const auto& c : collations)
    if (chars::iequals(c.charset, charset)) out.push_back(&c);
  return out;
}

std::string ServerMeta::default_collation_for(std::string_view charset) const {
  for (const auto& c : charsets)
    if (chars::iequals(c.name, charset)) return c.default_collation;
  return {};
}

std::uint32_t ServerMeta::maxlen(std::string_view charset) const {
  for (const auto& c : charsets)
    if (chars::iequals(c.name, charset)) return c.maxlen;
  // Reached when the list has no such charset. The last fallback, 4, is the most bytes a UTF-8
  // character takes.
  const std::string l = chars::lowered(charset);
  if (l == "utf8" || l == "utf8mb3") return 3;
  if (l == "ascii" || l == "latin1" || l == "binary") return 1;
  return 4;
}

}  // namespace tavix_core::ddl
