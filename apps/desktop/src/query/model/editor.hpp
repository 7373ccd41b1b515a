#pragma once
// What a query tab needs of its code editor: the text, the selection and the
// cursor as byte offsets, replacing the text and collapsing the selection.

#include <cstddef>
#include <string>

namespace tavix::query::model {

class Editor {
 public:
  virtual ~Editor() = default;
  virtual std::string text() const = 0;
  /// Selection start and end (start <= end); equal when nothing is selected.
  virtual std::size_t selection_start() const = 0;
  virtual std::size_t selection_end() const = 0;
  virtual std::size_t cursor() const = 0;
  /// Replaces the whole text.
  virtual void replace(std::string text) = 0;
  /// Empties the selection and puts the cursor at `offset`.
  virtual void collapse(std::size_t offset) = 0;
};

/// An editor over a string (tests, headless runs).
class TextEditor final : public Editor {
 public:
  explicit TextEditor(std::string text = {}) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  std::size_t selection_start() const override { return from_; }
  std::size_t selection_end() const override { return to_; }
  std::size_t cursor() const override { return cursor_; }
  void replace(std::string text) override {
    text_ = std::move(text);
    collapse(0);
  }
  void collapse(std::size_t offset) override { from_ = to_ = cursor_ = offset; }
  /// Selects [from, to); the cursor goes to `to`.
  void select(std::size_t from, std::size_t to) {
    from_ = from;
    to_ = cursor_ = to;
  }

 private:
  std::string text_;
  std::size_t from_ = 0, to_ = 0, cursor_ = 0;
};

}  // namespace tavix::query::model
