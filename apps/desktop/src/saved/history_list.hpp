#pragma once
// The History segment's rows: a painted list of history entries (each row a
// meta line and a coloured SQL preview) with tooltips, clicks and a menu.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "tavix/history/history.hpp"

namespace tavix::saved::library {

/// One drawn row.
struct HistoryRow {
  tavix_core::history::HistoryEntry entry;
  std::string meta;
  std::string preview;
  std::string tooltip;
  int top = 0;
  int height = 0;
};

class HistoryList : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryList(QWidget* parent = nullptr);

  /// Replaces the rows; heights follow the preview's lines.
  void set_rows(std::vector<HistoryRow> rows);
  const std::vector<HistoryRow>& rows() const { return rows_; }
  /// The row under a point, or -1.
  int row_at(QPoint p) const;
  QSize sizeHint() const override;

  /// A click (insert), a double click (replace), a right click (menu at a
  /// global point).
  std::function<void(const tavix_core::history::HistoryEntry&)> on_click;
  std::function<void(const tavix_core::history::HistoryEntry&)> on_double_click;
  std::function<void(const tavix_core::history::HistoryEntry&, QPoint)> on_menu;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  std::vector<HistoryRow> rows_;
  int hover_ = -1;
};

}  // namespace tavix::saved::library
