#pragma once
// The job's log as a painted list ("log"): one row per line with its time in
// a 52 px cell and its text wrapping beside it, coloured by level. It scrolls
// up to 260 px high and never follows the end: the offset the user set stays
// while lines are added. Row heights are measured once per line and width.

#include <QAbstractScrollArea>

#include <deque>
#include <string>
#include <vector>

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

  /// The last kLogRows lines of `log`, oldest first.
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
    QString time;
    QString text;
    std::string raw;
    tavix_core::backup::job::LogLevel level;
    tavix_core::backup::job::Clock::duration elapsed;
    int height = -1;  // measured at `measured_width_`
  };
  void measure();
  int text_width() const;

  std::vector<Row> rows_;
  std::vector<int> tops_;
  int measured_width_ = -1;
  QFont font_;
};

}  // namespace tavix::backup
