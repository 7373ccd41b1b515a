#pragma once
// A single-line text with a placeholder and change hooks: the model side of
// a text input that a view binds its line edit to.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavix::join_builder {

/// Text and placeholder of one input. Setting a different text runs every
/// hook in the order added. UI thread.
class TextField {
 public:
  explicit TextField(std::string placeholder, std::string text = {})
      : placeholder_(std::move(placeholder)), text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  const std::string& placeholder() const { return placeholder_; }

  /// Replaces the text; the hooks run only when it changed.
  void set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    for (const auto& hook : hooks_) hook(text_);
  }
  void set_placeholder(std::string placeholder) { placeholder_ = std::move(placeholder); }

  /// Adds a hook run after each change with the new text.
  void on_change(std::function<void(const std::string&)> hook) { hooks_.push_back(std::move(hook)); }

 private:
  std::string placeholder_;
  std::string text_;
  std::vector<std::function<void(const std::string&)>> hooks_;
};

}  // namespace tavix::join_builder
