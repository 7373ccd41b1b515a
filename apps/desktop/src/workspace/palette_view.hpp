#pragma once
// The command palette overlay: a raised child over the whole workspace that
// dims it and shows the palette panel (query input, virtual list, footer).
// It draws the workspace's Palette and reports the user's gestures.

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QWidget>

#include "workspace/palette.hpp"

class QLabel;

namespace tavix::app {

/// Rows of the list: 34 px high, 12 visible.
inline constexpr int kPaletteRow = 34;
inline constexpr int kPaletteVisibleRows = 12;

/// The list's height for a number of entries: 34 × min(n, 12), at least 34.
int palette_list_height(std::size_t entries);
/// The footer's count: "{title} · {n} results".
std::string palette_count_text(PaletteMode mode, std::size_t entries);

/// The painted list over `filtered`: only the visible rows are drawn.
class PaletteList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit PaletteList(QWidget* parent = nullptr);
  /// Shows the palette (not owned; null shows nothing).
  void show_palette(const Palette* palette);
  /// Scrolls so that the selected row is in view.
  void reveal_selection();
  /// The row under a viewport point, or -1.
  int row_at(const QPoint& viewport_point) const;

 Q_SIGNALS:
  void row_clicked(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void update_range();
  const Palette* palette_ = nullptr;
  int hover_ = -1;
};

class PaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit PaletteView(QWidget* parent);

  /// Shows the palette's state; a refilter scrolls back to the top.
  void show_palette(const Palette& palette);
  /// Hides the layer.
  void dismiss();

  QLineEdit* input() const { return input_; }
  PaletteList* list() const { return list_; }
  QWidget* panel() const { return panel_; }

 Q_SIGNALS:
  void query_changed(const QString& text);
  void confirm_requested();
  void close_requested();
  /// Up (-1) or Down (+1).
  void move_requested(int delta);
  void row_clicked(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();
  QWidget* panel_;
  QLineEdit* input_;
  PaletteList* list_;
  QLabel* empty_;
  QLabel* count_;
};

}  // namespace tavix::app
