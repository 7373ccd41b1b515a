#pragma once
// The shared popup list: a Qt::Popup with an optional search input over a
// painted (virtual) list of rows, capped in height and scrolling. Menus,
// pickers and choosers fill it with rows and listen for the chosen one.

#include <QAbstractScrollArea>
#include <QFrame>
#include <QString>

#include <string>
#include <vector>

#include "widgets/look.hpp"

class QLineEdit;

namespace tavix::widgets {

/// One row: an optional icon, a label and a dimmer detail.
struct PopupRow {
  QString label;
  QString detail;
  /// Icon name of the set; empty for none.
  std::string icon;
  Paint icon_color = theme::PaletteEntry::TextDim;
  Paint detail_color = theme::PaletteEntry::TextDim;
  /// A 1 px line in "border" with 4 px of space above the row.
  bool separator_above = false;
  /// A group heading: dim small text, neither hovered nor clickable.
  bool heading = false;
  /// The row's element id; empty for none.
  QString id{};
};

/// The painted rows of a popup list ("pick-list"): 30 px rows, the hover row
/// in "bg.hover", the empty text when there are none. UI thread.
class PopupRows : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kSeparator = 5;

  explicit PopupRows(QWidget* parent = nullptr);

  void set_rows(std::vector<PopupRow> rows);
  const std::vector<PopupRow>& rows() const { return rows_; }
  void set_empty_text(QString text);
  void set_max_height(int pixels);
  /// The keyboard's row, drawn in "selection" and scrolled into view; -1
  /// for none. Lists driven from another widget's keys use it.
  void set_current(int index);
  int current() const { return current_; }

  /// The row's rectangle in viewport coordinates (scrolled).
  QRect row_rect(std::size_t index) const;
  /// The row at a viewport point, or -1.
  int row_at(QPoint point) const;
  /// The row whose element id is `id`, or -1.
  int row_with_id(const QString& id) const;
  /// The height of every row together.
  int content_height() const;

  QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  std::vector<PopupRow> rows_;
  std::vector<int> tops_;
  QString empty_text_ = QStringLiteral("No match");
  int max_height_ = 320;
  int hover_ = -1;
  int current_ = -1;
};

/// The popup: an optional search input (search icon, placeholder) above the
/// rows. A click on a row closes it, then emits `chosen`. UI thread.
class PopupList : public QFrame {
  Q_OBJECT
 public:
  struct Options {
    bool search = true;
    QString placeholder;
    int width = 280;
    int max_height = 320;
  };

  explicit PopupList(Options options, QWidget* parent = nullptr);

  /// Null without a search input.
  QLineEdit* search_input() const { return search_; }
  PopupRows* list() const { return list_; }
  void set_rows(std::vector<PopupRow> rows);

  /// Shows the popup under `anchor` and focuses its search input.
  void open_below(QWidget* anchor);

 Q_SIGNALS:
  /// The search text as typed.
  void query_changed(const QString& text);
  /// The index of the clicked row, after the popup closed.
  void chosen(int index);

 private:
  QLineEdit* search_ = nullptr;
  PopupRows* list_ = nullptr;
};

}  // namespace tavix::widgets
