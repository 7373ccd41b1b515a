#pragma once
// The text result mode: a result painted as a boxed text table, only the
// visible lines and columns, with a line/column selection, TextCopy and
// TextSelectAll in the "TextResult" key context.

#include <QFont>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "grid/mono_text.hpp"
#include "query/model/text_view.hpp"

namespace tavix::grid {
class DataGrid;
}

namespace tavix_core {
class ResultSet;
}

namespace tavix::query {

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
  // What the last frame shows, but for the vertical scroll.
  struct FrameKey {
    const void* result = nullptr;
    const void* order = nullptr;
    std::size_t order_size = 0;
    std::uint64_t rows = 0, measured = 0;
    std::vector<std::size_t> widths;
    float scroll_x = 0;
    std::optional<std::pair<model::TextPos, model::TextPos>> selection;
    std::array<QRgb, 6> colors{};
    QFont font;
    float line_h = 0, char_w = 0;
    bool operator==(const FrameKey&) const = default;
  };
  QImage frame_;
  FrameKey frame_key_;
  double frame_sy_ = 0;
  std::shared_ptr<tavix_core::ResultSet> frame_result_;
  std::shared_ptr<const grid::RowSubset> frame_order_;
};

}  // namespace tavix::query
