#pragma once
// The Schedules tab's body: the OS-timer switch, "New schedule", the editor
// card and one row per schedule. Built once; `sync` changes texts and states
// in place and rebuilds the rows only when the schedules' ids change; a
// row's summary is made again only when what it depends on changed.

#include <QWidget>

#include <string>
#include <vector>

#include "backup/backup_view.hpp"
#include "backup/row_summary.hpp"
#include "theme/palette.hpp"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavix::backup {

namespace render {
class Box;
class Line;
}  // namespace render

class SchedulesPage : public QWidget {
  Q_OBJECT
 public:
  SchedulesPage(BackupView& view, QWidget* parent = nullptr);
  void sync();

 private:
  struct Row {
    QWidget* box = nullptr;
    render::Line* name = nullptr;
    render::Line* summary = nullptr;
    std::string name_text;  // what `name` and `summary` show
    std::string summary_text;
    QAbstractButton* on = nullptr;
    render::Box* tile = nullptr;
    QWidget* icon = nullptr;
    theme::PaletteEntry colour = theme::PaletteEntry::Accent;
    bool once = false;
    QPushButton* run = nullptr;
    QPushButton* watch = nullptr;
    QLabel* elsewhere = nullptr;
    QPushButton* del = nullptr;
    QPushButton* del_ok = nullptr;
  };
  void build_editor();
  void rebuild_rows();
  QLineEdit* input(const char* id, const char* placeholder, std::string Editor::*field);

  BackupView& view_;
  QAbstractButton* timer_ = nullptr;
  QWidget* editor_ = nullptr;
  QLabel* editor_title_ = nullptr;
  QLabel* what_ = nullptr;
  QLabel* folder_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* save_ = nullptr;
  std::vector<std::pair<QLineEdit*, std::string Editor::*>> inputs_;
  QPushButton* kinds_[5] = {};
  QPushButton* weekdays_[7] = {};
  QWidget* when_rows_[5] = {};
  QLabel* empty_ = nullptr;
  QVBoxLayout* rows_layout_ = nullptr;
  std::vector<Row> rows_;
  std::vector<std::string> row_ids_;
  RowSummaries summaries_;
};

}  // namespace tavix::backup
