#pragma once
// The streamed reply drawn in one widget: a text document per segment,
// prose as rows and bullets, code in a framed block coloured as SQL. Only
// segments that changed are laid out again, and only the visible ones are
// painted, so a long reply stays cheap while it grows.

#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

#include "ai_panel/model/reply.hpp"

class QTextDocument;

namespace tavix::ai_panel {

class ReplyCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ReplyCanvas(QWidget* parent = nullptr);
  ~ReplyCanvas() override;

  /// Rebuilds the segments from `first` on (ReplyView::update's answer).
  void show_segments(const ReplyView& view, std::size_t first);
  std::size_t block_count() const { return blocks_.size(); }
  /// The drawn text, segment by segment (tests, copy of what is shown).
  QString plain_text() const;
  /// The frame of the n-th code block, in this widget's coordinates; empty when there is none.
  QRect code_rect(std::size_t n) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Block;
  void lay_out(int width) const;

  std::vector<std::unique_ptr<Block>> blocks_;
  mutable int width_ = -1;
};

}  // namespace tavix::ai_panel
