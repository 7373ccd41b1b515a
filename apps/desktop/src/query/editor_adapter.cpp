/*
 * Forwards the model's editor interface to the code editor, mostly as Scintilla messages. It holds
 * no text or selection of its own, so each read reflects the editor at that moment.
 */
#include "query/editor_adapter.hpp"

#include "widgets/code_editor.hpp"

namespace tavix::query {

namespace {
// SendScintilla is not const, hence the cast; the messages sent through here only query. A
// negative reply becomes 0 instead of wrapping to a huge offset.
std::size_t position(const widgets::CodeEditor* e, unsigned int message) {
  const long v = const_cast<widgets::CodeEditor*>(e)->SendScintilla(message);
  return v < 0 ? 0 : static_cast<std::size_t>(v);
}
}  // namespace

std::string EditorAdapter::text() const { return editor_->text_utf8(); }

std::size_t EditorAdapter::selection_start() const {
  return position(editor_, QsciScintillaBase::SCI_GETSELECTIONSTART);
}

std::size_t EditorAdapter::selection_end() const { return position(editor_, QsciScintillaBase::SCI_GETSELECTIONEND); }

std::size_t EditorAdapter::cursor() const { return position(editor_, QsciScintillaBase::SCI_GETCURRENTPOS); }

void EditorAdapter::replace(std::string text) {
  // One undo step; setText would empty the undo history.
  const long length = editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // Covers the whole document, after which the caret goes to the start with nothing selected.
  editor_->replace_bytes(0, length < 0 ? 0 : static_cast<std::size_t>(length), text);
  collapse(0);
}

void EditorAdapter::collapse(std::size_t offset) {
  editor_->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(offset));
}

}  // namespace tavix::query
