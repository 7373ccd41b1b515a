#pragma once
// The query tab model's editor over the app's code editor (UTF-8 mode, so
// Scintilla's positions are the byte offsets the model works in).

#include "query/model/editor.hpp"

namespace tavix::widgets {
class CodeEditor;
}

namespace tavix::query {

class EditorAdapter final : public model::Editor {
 public:
  explicit EditorAdapter(widgets::CodeEditor* editor) : editor_(editor) {}
  std::string text() const override;
  std::size_t selection_start() const override;
  std::size_t selection_end() const override;
  std::size_t cursor() const override;
  void replace(std::string text) override;
  void collapse(std::size_t offset) override;

 private:
  widgets::CodeEditor* editor_;
};

}  // namespace tavix::query
