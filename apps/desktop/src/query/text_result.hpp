#pragma once
// The text result mode: a result painted as a boxed text table, only the
// visible lines and columns, with a line/column selection, TextCopy and
// TextSelectAll in the "TextResult" key context.

#include <QWidget>

#include <memory>

#include "grid/view/mono_text.hpp"

namespace tavix::grid {
class DataGrid;
}

namespace tavix_core {
class ResultSet;
}

namespace tavix::query {

namespace model {
struct TextView;
}

class TextResult : public QWidget {
  Q_OBJECT
 public:
  explicit TextResult(QWidget* parent = nullptr);
  /// Shows a view's result (its grid gives the row order); none to clear.
  void bind(std::shared_ptr<tavix_core::ResultSet> result, std::shared_ptr<grid::DataGrid> grid,
            std::shared_ptr<model::TextView> view);
  model::TextView* view() const { return view_.get(); }
  /// Line height and character width of the last paint.
  float line_height() const { return line_h_; }
  float char_width() const { return char_w_; }
  /// The lines' glyph drawing (its fallbacks to shaped text).
  const grid::MonoText& mono() const { return mono_; }
  /// Copies the selection (TextCopy); large selections off the UI thread.
  void copy_selection();
  void select_all();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::uint64_t lines() const;
  void clamp();
  void press(QMouseEvent* event, bool whole_line);
  std::shared_ptr<tavix_core::ResultSet> result_;
  std::shared_ptr<grid::DataGrid> grid_;
  std::shared_ptr<model::TextView> view_;
  float line_h_ = 18, char_w_ = 7.2F;
  grid::MonoText mono_;
};

}  // namespace tavix::query
