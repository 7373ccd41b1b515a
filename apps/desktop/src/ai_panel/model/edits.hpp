#pragma once
// What the assistant panel reads from and writes to the tab's editor: the SQL
// it works on, and the texts and selections of Insert and Replace. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::ai_panel {

/// The editor as the panel sees it: text, selection [from, to) and cursor, in bytes.
struct EditorView {
  std::string text;
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t cursor = 0;
};

/// A new editor text with the selection to show (from == to: a cursor).
struct Edit {
  std::string text;
  std::size_t from = 0;
  std::size_t to = 0;
  friend bool operator==(const Edit&, const Edit&) = default;
};

/// The SQL for Explain and Optimize: the selection, else the statement at
/// the cursor, else the whole text, trimmed (empty when there is none).
std::string chosen_sql(const EditorView& e);

/// The SQL inserted at the cursor on a line of its own, ending with a line
/// feed; the cursor goes after it.
Edit insert_edit(const EditorView& e, std::string_view sql);

/// The selection, else the statement at the cursor, else the whole text
/// replaced by the trimmed SQL, which is then selected.
Edit replace_edit(const EditorView& e, std::string_view sql);

/// "Replace Selection", "Replace Statement", "Use in Editor", or "Replace"
/// without an editor.
std::string_view replace_label(const std::optional<EditorView>& e);

}  // namespace tavix::ai_panel
