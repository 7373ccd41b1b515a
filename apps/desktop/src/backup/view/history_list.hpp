#pragma once
// The History tab's rows, painted: one 60 px row per run with its status
// tile, title, badge, second line and buttons. Only the rows in the exposed
// area are painted and no row has a widget of its own, so two thousand
// records cost what the visible dozen cost. Clicks are named by element id.

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

#include "backup/view/restore_look.hpp"

namespace tavix::backup {

class HistoryList : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    HistoryText text;
    HistoryButtons buttons;
    bool backup = true;
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// A clickable part of a row: its name ("hist", "h-restore", "h-reveal",
  /// "h-log", "h-forget") and the row's position.
  struct Hit {
    QString name;
    std::size_t position = 0;
    QString id() const;
  };

  explicit HistoryList(QWidget* parent = nullptr);
  /// Replaces the rows; repaints only when they changed.
  void set_rows(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }
  /// What lies under a point, if anything.
  std::optional<Hit> hit(QPoint point) const;
  /// Where an element id ("h-forget-3") is drawn; empty when it is not.
  QRect rect_of(const QString& id) const;
  /// The rows painted by the last paint (first, count).
  std::pair<std::size_t, std::size_t> last_painted() const { return painted_; }

 Q_SIGNALS:
  void clicked(const QString& name, std::size_t position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Button {
    QString name;
    QRect rect;
  };
  QRect row_rect(std::size_t position) const;
  std::vector<Button> buttons(std::size_t position) const;
  int restore_width() const;

  std::vector<Row> rows_;
  std::optional<QString> hovered_;
  std::pair<std::size_t, std::size_t> painted_{0, 0};
};

}  // namespace tavix::backup
