/*
 * Narrows the size lists to what a typed search matches, lower-casing the search once and each
 * name as it is compared. The results point into the caller's vector, so they hold only while it
 * lives and its elements stay where they are.
 */
#include "backup/model/search.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavix::backup {

namespace bdb = tavix_core::backup::db;

std::string unicode_lower(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  // The root locale keeps matching independent of the user's language; Turkish rules would lower
  // "I" to a dotless letter, and "ID" would no longer match "id".
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool name_matches(std::string_view name, std::string_view search) {
  if (search.empty()) return true;
  return unicode_lower(name).find(unicode_lower(search)) != std::string::npos;
}

std::vector<const bdb::SchemaSize*> visible_databases(const std::vector<bdb::SchemaSize>& all,
                                                      std::string_view search) {
  std::vector<const bdb::SchemaSize*> out;
  const std::string needle = unicode_lower(search);
  for (const auto& s : all)
    if (!s.is_system && (needle.empty() || unicode_lower(s.name).find(needle) != std::string::npos)) out.push_back(&s);
  return out;
}

std::vector<const bdb::TableSize*> visible_tables(const std::vector<bdb::TableSize>& all, std::string_view search) {
  std::vector<const bdb::TableSize*> out;
  const std::string needle = unicode_lower(search);
  for (const auto& t : all)
    if (needle.empty() || unicode_lower(t.name).find(needle) != std::string::npos) out.push_back(&t);
  return out;
}

}  // namespace tavix::backup
