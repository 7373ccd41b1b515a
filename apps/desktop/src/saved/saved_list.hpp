#pragma once
// The Saved segment's rows: a painted list of folder and saved-query rows
// with hover, selection and drag-over styling, drags of query rows and drops
// on folder rows or on the rest of the list.

#include <QMimeData>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "saved/saved_rows.hpp"

namespace tavix::saved::library {

class SavedList : public QWidget {
  Q_OBJECT
 public:
  explicit SavedList(QWidget* parent = nullptr);

  /// Replaces the rows; `highlighted` is the id of the query drawn selected.
  void set_rows(std::vector<Row> rows, std::optional<std::string> highlighted, std::string conn_id);
  const std::vector<Row>& rows() const { return rows_; }
  /// The text drawn while there are no rows.
  void set_empty(std::string text);
  const std::string& empty_text() const { return empty_; }
  /// The row's element id ("sf-3", "sq-4").
  QString element_id(std::size_t index) const;
  /// The rectangle of the row with this element id (empty when none).
  QRect rect_of(const QString& element_id) const;
  int row_at(QPoint p) const;

  /// What a drop of `mime` at `at` does (dropEvent's work): true when it
  /// carried a saved query.
  bool drop(const QMimeData* mime, QPoint at);

  std::function<void(std::size_t)> on_click;
  std::function<void(std::size_t, QPoint)> on_menu;
  /// A dropped query: its id and the folder it goes to ("" for the top level).
  std::function<void(const std::string&, const std::string&)> on_drop;

  static constexpr int kFolderH = 26;
  static constexpr int kQueryH = 40;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  int height_of(std::size_t i) const;
  std::vector<Row> rows_;
  std::vector<int> tops_;
  std::optional<std::string> highlighted_;
  std::string conn_id_;
  std::string empty_;
  int hover_ = -1;
  int press_ = -1;
  QPoint press_at_;
  int drag_row_ = -1;
  bool drag_over_ = false;
};

}  // namespace tavix::saved::library
