/*
 * Turns the completion engine's candidates for a byte offset into editor items. Each request reads
 * the database name, the database list and the cached catalog anew, so a change in the shared
 * cells shows in the next list. The engine counts bytes while the editor counts lines and UTF-16
 * units; positions_of converts the range to replace, and byte_in_line goes the other way within a
 * line. A separate check on inserted text tells whether the list should open.
 */
#include "query/model/sql_completion.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tavix/session/session.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::query::model {

namespace complete = tavix_core::complete;

ItemKind item_kind(complete::CompletionKind kind) {
  switch (kind) {
    case complete::CompletionKind::Join:
      return ItemKind::Snippet;
    case complete::CompletionKind::Column:
      return ItemKind::Field;
    case complete::CompletionKind::Table:
      return ItemKind::Struct;
    case complete::CompletionKind::Alias:
      return ItemKind::Variable;
    case complete::CompletionKind::Database:
      return ItemKind::Module;
    case complete::CompletionKind::Function:
      return ItemKind::Function;
    case complete::CompletionKind::Keyword:
      return ItemKind::Keyword;
  }
  return ItemKind::Value;
}

std::vector<Position> positions_of(std::string_view text, const std::vector<std::size_t>& offsets) {
  std::vector<Position> out;
  out.reserve(offsets.size());
  Position at;
  std::size_t i = 0;
  // The scan never goes back, which is why the offsets must ascend; an offset past the end gets
  // the position of the end.
  for (std::size_t offset : offsets) {
    const std::size_t stop = std::min(offset, text.size());
    while (i < stop) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
        ++at.line;
        at.character = 0;
        ++i;
        continue;
      }
      std::size_t len = 1;
      const char32_t cp = tavix_core::chars::decode_utf8(text, i, len);
      // Code points from 0x10000 up take a surrogate pair, so two units.
      at.character += cp >= 0x10000 ? 2 : 1;
      i += len;
    }
    out.push_back(at);
  }
  return out;
}

std::size_t byte_in_line(std::string_view line, std::uint32_t character) {
  std::size_t i = 0;
  std::uint32_t units = 0;
  // A position in the middle of a surrogate pair lands after the whole character, never inside its
  // bytes.
  while (i < line.size() && units < character) {
    std::size_t len = 1;
    const char32_t cp = tavix_core::chars::decode_utf8(line, i, len);
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return i;
}

SqlCompletion::SqlCompletion(std::shared_ptr<tavix_core::Session> session, std::shared_ptr<const std::string> database,
                             std::shared_ptr<const std::vector<std::string>> databases)
    : session_(std::move(session)), database_(std::move(database)), databases_(std::move(databases)) {}

std::vector<CompletionItem> SqlCompletion::completions(std::string text, std::size_t offset) const {
  const std::string database = database_ ? *database_ : std::string();
  std::shared_ptr<const tavix_core::Catalog> catalog = session_ ? session_->cached_catalog(database) : nullptr;
  const std::vector<std::string> databases = databases_ ? *databases_ : std::vector<std::string>();

  complete::CompletionResult result;
  {
    // The guard sets the dialect for the engine call alone; the braces end it before the items are
    // built.
    complete::DialectGuard dialect(session_ ? session_->driver() : tavix_core::Driver::Mysql);
    result = complete::complete_impl(text, offset, catalog.get(), databases);
  }
  if (result.completions.empty()) return {};

  // The replaced range reaches at least to the cursor, so the typed part does not stay behind the
  // new text.
  const std::size_t end = std::max(result.end, offset);
  const std::vector<Position> at = positions_of(text, {result.start, end});
  auto boundary = [&](std::size_t i) {
    return i == text.size() || (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80);
  };
  std::string typed;
  // substr throws when the start is past the end and could cut a character in two, so a range that
  // fails these tests leaves the filter text empty.
  if (result.start <= offset && offset <= text.size() && boundary(result.start) && boundary(offset))
    typed = text.substr(result.start, offset - result.start);

  const std::size_t n = std::min(result.completions.size(), kMaxItems);
  std::vector<CompletionItem> items;
  items.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    complete::Completion& c = result.completions[i];
    CompletionItem item;
    item.label = std::move(c.label);
    item.kind = item_kind(c.kind);
    if (!c.detail.empty()) item.detail = std::move(c.detail);
    // Padding makes text order match rank: "0002" sorts before "0010", while "2" would sort after
    // "10".
    item.sort_text = fmt::format("{:04}", i);
    item.filter_text = typed;
    item.edit = CompletionEdit{at[0], at[1], std::move(c.insert)};
    items.push_back(std::move(item));
  }
  return items;
}

bool SqlCompletion::is_completion_trigger(std::size_t, std::string_view inserted) {
  if (inserted.empty()) return false;
  // The last character: back over continuation bytes to its first byte.
  std::size_t i = inserted.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(inserted[i]) & 0xC0) == 0x80 && inserted.size() - i < 4) --i;
  std::size_t len = 1;
  const char32_t cp = tavix_core::chars::decode_utf8(inserted, i, len);
  // The decoded character must end exactly where the text does, or the bytes at the end are not
  // one whole character.
  if (i + len != inserted.size()) return false;
  if (cp == '.' || cp == '_' || cp == '`') return true;
  return cp != tavix_core::chars::kReplacement && tavix_core::chars::is_alphanumeric(cp);
}

}  // namespace tavix::query::model
