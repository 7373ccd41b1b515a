#pragma once
// The Schedules tab's body: the OS-timer switch, "New schedule", the editor
// card and one row per schedule. Built once; `sync` changes texts and states
// in place and rebuilds the rows only when the schedules' ids change; a
// row's summary is made again only when what it depends on changed.

#include <QWidget>

#include <string>
#include <vector>

#include "backup/model/backup_view.hpp"
#include "backup/row_summary.hpp"
#include "theme/palette.hpp"
#include "widgets/elements.hpp"

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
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
    widgets::Chip* keep = nullptr;
    render::Line* summary = nullptr;
    std::string name_text;  // what `name` and `summary` show
    std::string summary_text;
    QWidget* on_box = nullptr;
    QAbstractButton* on = nullptr;
    render::Box* tile = nullptr;
    QWidget* icon = nullptr;
    theme::PaletteEntry colour = theme::PaletteEntry::Accent;
    bool once = false;
    widgets::Button* run = nullptr;
    widgets::Button* watch = nullptr;
    QWidget* elsewhere = nullptr;
    widgets::Button* del = nullptr;
    widgets::Button* del_ok = nullptr;
  };
  void build_editor();
  void rebuild_rows();
  /// An editor input for `field`, 30 px high; `width` 0 lets it fill its row.
  QLineEdit* input(const char* id, const char* placeholder, std::string Editor::*field, int width = 0);

  BackupView& view_;
  QAbstractButton* timer_ = nullptr;
  render::Box* editor_ = nullptr;
  render::Line* editor_title_ = nullptr;
  render::Line* what_ = nullptr;
  QLabel* folder_ = nullptr;
  render::Line* preview_ = nullptr;
  QWidget* problem_icon_ = nullptr;
  QWidget* next_icon_ = nullptr;
  widgets::Button* save_ = nullptr;
  QGraphicsOpacityEffect* save_fade_ = nullptr;
  std::vector<std::pair<QLineEdit*, std::string Editor::*>> inputs_;
  widgets::Button* kinds_[5] = {};
  widgets::Button* weekdays_[7] = {};
  QWidget* when_rows_[5] = {};
  QWidget* empty_ = nullptr;
  QVBoxLayout* rows_layout_ = nullptr;
  std::vector<Row> rows_;
  std::vector<std::string> row_ids_;
  RowSummaries summaries_;
};

}  // namespace tavix::backup
