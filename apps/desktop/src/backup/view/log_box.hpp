#pragma once
// The job's log as a painted list ("log"): one row per line with its time in
// a 52 px cell and its text wrapping beside it, coloured by level. It scrolls
// up to 260 px high and never follows the end: the offset the user set stays
// while lines are added. Row heights are measured once per line and width;
// a sync that brings no new line paints nothing, and one that slides the
// lines copies the rows kept and draws only the new ones.

#include <QAbstractScrollArea>

#include <QStaticText>
#include <QTextLayout>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/view/panel_frame.hpp"
#include "tavix/backup/job.hpp"

namespace tavix::backup {

class LogBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kMaxHeight = 260;
  static constexpr int kPad = 8;
  static constexpr int kTimeWidth = 52;
  static constexpr int kGap = 8;

  explicit LogBox(QWidget* parent = nullptr);

  /// The last kLogRows lines of `log`, oldest first. Repaints only when the
  /// lines shown change.
  void set_lines(const std::deque<tavix_core::backup::job::LogLine>& log);
  std::size_t size() const { return rows_.size(); }
  const QString& text(std::size_t i) const { return rows_[i].text; }
  /// The row under a viewport point, or -1.
  int row_at(QPoint point) const;
  /// "log-{i}" for a row, empty elsewhere.
  QString id_at(QPoint point) const;
  int content_height() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    QStaticText time;  // shaped once
    QString text;
    std::string raw;
    tavix_core::backup::job::LogLevel level;
    tavix_core::backup::job::Clock::duration elapsed;
    int height = -1;                      // measured at `measured_width_`
    std::unique_ptr<QTextLayout> layout;  // the wrapped text, laid out once per width
  };
  void measure();
  int text_width() const;
  /// The opaque colour the log sits on (its card's), if any: the log then
  /// paints every pixel, so a slide of its lines is a copy.
  std::optional<QColor> backdrop() const;
  /// After new lines: `dropped` px of rows left the top, rows from
  /// `first_new` on are new.
  void repaint_changed(int dropped, std::size_t first_new, int scroll_before, int width_before);

  std::vector<Row> rows_;
  std::vector<int> tops_;
  int measured_width_ = -1;
  QFont font_;
  PanelFrame frame_;
};

}  // namespace tavix::backup
