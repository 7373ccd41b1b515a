/*
 * Connects the designer's text inputs to the draft. A Key names one field by kind, object id and,
 * for index parts, position; model_text reads that field as text and edit writes typed text back,
 * then refreshes the designer. The free functions hold the parsing and formatting that both
 * directions use, so a change to one side, such as values_text, has to stay readable by the other,
 * parse_values. A key whose object is no longer in the draft reads as empty text and writes
 * nothing.
 */
#include "designer/model/inputs.hpp"

#include <algorithm>
#include <limits>

#include "designer/model/designer.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::designer {

using tavix_core::chars::is_digit;
using tavix_core::chars::trim_space;

// Blank text, a lone "+", a minus sign and an inner space all give none, as does a value above
// `max`.
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t max) {
  text = trim_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (!is_digit(static_cast<unsigned char>(c))) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying, so n never wraps. With the 32-bit maximum 4294967295, n =
    // 429496729 may take a 5, since (max - 5) / 10 is 429496729, but not a 6, where the bound
    // drops to 429496728.
    if (n > (max - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::vector<std::string> split_trim(std::string_view text, char sep) {
  std::vector<std::string> out;
  // The piece after the last separator is handled before the break, so text without a separator
  // yields itself. "a,, b" with a comma gives "a" and "b".
  while (true) {
    const auto at = text.find(sep);
    auto piece = trim_space(text.substr(0, at));
    if (!piece.empty()) out.emplace_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// The first non-blank character decides for the whole text. A quote there hands the text to the
// catalog's enum parser, wrapped as a column type, so commas inside quotes do not split a value.
// Otherwise "a, 'b'" is split at the comma and the second value keeps its quotes.
std::vector<std::string> parse_values(std::string_view text) {
  auto lead = text.find_first_not_of(" \t\n\r\f\v");
  if (lead != std::string_view::npos && text[lead] == '\'') {
    tavix_core::ColumnInfo info;
    info.column_type = "enum(" + std::string(text) + ")";
    return info.enum_values();
  }
  return split_trim(text, ',');
}

std::string values_text(const std::vector<std::string>& values) {
  // Quoting is all or nothing because parse_values looks only at the first character: with just
  // the second of two values quoted, the text would be read back by the plain comma split.
  const bool quote = std::any_of(values.begin(), values.end(), [](const std::string& v) {
    return v.find(',') != std::string::npos || v.find('\'') != std::string::npos;
  });
  std::string out;
  for (const auto& v : values) {
    if (!out.empty()) out += ", ";
    out += quote ? tavix_core::sql::quote_value(v) : v;
  }
  return out;
}

namespace {

template <class T>
const T* by_id(const std::vector<T>& list, std::uint32_t id) {
  for (const auto& x : list)
    if (x.id == id) return &x;
  return nullptr;
}

// No number shows as empty text, which u32 and parse_count turn back into none.
std::string number(std::optional<std::uint64_t> n) { return n ? std::to_string(*n) : std::string(); }

// The cast cannot lose bits, as parse_count has already rejected values above the 32-bit maximum.
std::optional<std::uint32_t> u32(std::string_view text) {
  auto n = parse_count(text, std::numeric_limits<std::uint32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

std::string Designer::model_text(const Key& key) const {
  using K = KeyKind;
  switch (key.kind) {
    case K::ColumnName:
    case K::ColumnLength:
    case K::ColumnScale:
    case K::ColumnValues:
    case K::ColumnDefault:
    case K::ColumnComment:
    case K::ColumnGenerated: {
      const auto* c = by_id(draft.columns, key.id);
      if (!c) return {};
      switch (key.kind) {
        case K::ColumnName:
          return c->name;
        case K::ColumnLength:
          return number(c->ty.length);
        case K::ColumnScale:
          return number(c->ty.scale);
        case K::ColumnValues:
          return values_text(c->ty.values);
        case K::ColumnDefault: {
          using D = ddl::DefaultValue::Kind;
          // Other default kinds show an empty input; their kind is not expressed as text.
          const auto kind = c->default_value.kind;
          return kind == D::Literal || kind == D::Expression ? c->default_value.text : std::string();
        }
        case K::ColumnComment:
          return c->comment;
        // Only ColumnGenerated reaches this branch, as the outer case lists the column kinds. A
        // column that is not generated reads as empty.
        default:
          return c->generated ? c->generated->expression : std::string();
      }
    }
    case K::IndexName:
    case K::IndexComment:
    case K::PartPrefix:
    case K::PartExpression: {
      const auto* i = by_id(draft.indexes, key.id);
      if (!i) return {};
      if (key.kind == K::IndexName) return i->name;
      if (key.kind == K::IndexComment) return i->comment;
      // The key holds a position, which can outlast the part it named, so it is checked against
      // the current list.
      if (key.part >= i->parts.size()) return {};
      const auto& part = i->parts[key.part];
      return key.kind == K::PartPrefix ? number(part.prefix) : part.expression;
    }
    case K::FkName: {
      const auto* f = by_id(draft.foreign_keys, key.id);
      return f ? f->name : std::string();
    }
    case K::TableName:
      return draft.name;
    case K::TableComment:
      return draft.options.comment;
    case K::AutoIncrement:
      return number(draft.options.auto_increment);
  }
  return {};
}

void Designer::edit(const Key& key, std::string_view text) {
  using K = KeyKind;
  // The explicit return type lets one lambda serve columns, indexes and foreign keys: without it,
  // the pointer and nullptr returns would deduce different types.
  auto find = [](auto& list, std::uint32_t id) -> decltype(&list.front()) {
    for (auto& x : list)
      if (x.id == id) return &x;
    return nullptr;
  };
  // Names are stored trimmed. Comments, defaults and expressions keep the text as typed, including
  // blanks at the ends.
  const std::string trimmed(trim_space(text));
  switch (key.kind) {
    case K::ColumnName: {
      // An emptied name holds the references until one is typed again.
      if (auto* c = find(draft.columns, key.id)) draft.rename_column(c->id, trimmed);
      break;
    }
    case K::ColumnLength:
      // Text that is not a valid number clears the length rather than keeping the old one; scale,
      // prefix and auto-increment behave the same.
      if (auto* c = find(draft.columns, key.id)) c->ty.length = u32(text);
      break;
    case K::ColumnScale:
      if (auto* c = find(draft.columns, key.id)) c->ty.scale = u32(text);
      break;
    case K::ColumnValues:
      if (auto* c = find(draft.columns, key.id)) c->ty.values = parse_values(text);
      break;
    case K::ColumnDefault:
      if (auto* c = find(draft.columns, key.id)) {
        // An expression default stays an expression while its text is edited. Typing over any
        // other kind, including no default, makes it a literal.
        if (c->default_value.kind == ddl::DefaultValue::Kind::Expression)
          c->default_value.text = std::string(text);
        else
          c->default_value = ddl::DefaultValue::literal(std::string(text));
      }
      break;
    case K::ColumnComment:
      if (auto* c = find(draft.columns, key.id)) c->comment = std::string(text);
      break;
    case K::ColumnGenerated:
      // Typing here never turns a plain column into a generated one; it only changes an expression
      // that already exists.
      if (auto* c = find(draft.columns, key.id); c && c->generated) c->generated->expression = std::string(text);
      break;
    case K::IndexName:
      if (auto* i = find(draft.indexes, key.id)) i->name = trimmed;
      break;
    case K::IndexComment:
      if (auto* i = find(draft.indexes, key.id)) i->comment = std::string(text);
      break;
    case K::PartPrefix:
    case K::PartExpression:
      if (auto* i = find(draft.indexes, key.id); i && key.part < i->parts.size()) {
        auto& part = i->parts[key.part];
        if (key.kind == K::PartPrefix)
          part.prefix = u32(text);
        else
          part.expression = std::string(text);
      }
      break;
    case K::FkName:
      if (auto* f = find(draft.foreign_keys, key.id)) f->name = trimmed;
      break;
    case K::TableName:
      draft.name = trimmed;
      break;
    case K::TableComment:
      draft.options.comment = std::string(text);
      break;
    case K::AutoIncrement:
      draft.options.auto_increment = parse_count(text, std::numeric_limits<std::uint64_t>::max());
      break;
  }
  // Runs once for every key, also when the object was not found, so what is derived from the draft
  // follows the edit.
  refresh();
}

}  // namespace tavix::designer
