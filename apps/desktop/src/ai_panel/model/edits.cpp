/*
 * Works out which part of the editor's SQL the panel uses and what the editor's text becomes after
 * Insert or Replace. chosen_sql() and replace_edit() share one order of choice, a valid selection,
 * then the statement at the cursor, then the whole text, so what is sent and what is replaced stay
 * in step. Nothing here changes the editor; callers get an Edit to apply.
 */
#include "ai_panel/model/edits.hpp"

#include "tavix/sql/split.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::ai_panel {

namespace {

using tavix_core::chars::trim_white_space;

// A non-empty selection inside the text on character boundaries.
bool has_selection(const EditorView& e) {
  // Reversed, empty or out-of-range selections count as none, which keeps the substr calls of the
  // callers in range.
  if (e.from >= e.to || e.to > e.text.size()) return false;
  auto boundary = [&](std::size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so a position on one would cut a character
    // in two.
    return at == e.text.size() || (static_cast<unsigned char>(e.text[at]) & 0xC0) != 0x80;
  };
  return boundary(e.from) && boundary(e.to);
}

// The statement around the cursor when its text is not blank.
std::optional<tavix_core::sql::Statement> statement(const EditorView& e) {
  auto s = tavix_core::sql::statement_at(e.text, std::min(e.cursor, e.text.size()));
  if (!s || trim_white_space(s->text).empty()) return std::nullopt;
  return s;
}

}  // namespace

std::string chosen_sql(const EditorView& e) {
  if (has_selection(e)) return std::string(trim_white_space(std::string_view(e.text).substr(e.from, e.to - e.from)));
  if (auto s = statement(e)) return std::string(trim_white_space(s->text));
  return std::string(trim_white_space(e.text));
}

Edit insert_edit(const EditorView& e, std::string_view sql) {
  // A cursor past the end is treated as the end.
  const std::size_t at = std::min(e.cursor, e.text.size());
  std::string piece;
  if (at > 0 && e.text[at - 1] != '\n') piece += '\n';
  piece += tavix_core::chars::trim_white_space_end(sql);
  piece += '\n';
  Edit out;
  out.text = e.text.substr(0, at) + piece + e.text.substr(at);
  // The cursor lands after the added line feed. With "SELECT 1;" and the cursor at 9, inserting
  // "SELECT 2;" adds 11 bytes and puts it at 20.
  out.from = out.to = at + piece.size();
  return out;
}

Edit replace_edit(const EditorView& e, std::string_view sql) {
  std::size_t start = 0, end = e.text.size();
  if (has_selection(e)) {
    start = e.from;
    end = e.to;
  } else if (auto s = statement(e)) {
    start = s->start;
    end = s->end;
  }
  const std::string_view body = trim_white_space(sql);
  Edit out;
  out.text = e.text.substr(0, start) + std::string(body) + e.text.substr(end);
  out.from = start;
  // The new selection covers the trimmed SQL only: replacing bytes 7 to 8 with " 22 " selects 7 to
  // 9.
  out.to = start + body.size();
  return out;
}

std::string_view replace_label(const std::optional<EditorView>& e) {
  if (!e) return "Replace";
  if (has_selection(*e)) return "Replace Selection";
  if (!trim_white_space(e->text).empty()) return "Replace Statement";
  return "Use in Editor";
}

}  // namespace tavix::ai_panel
