#pragma once
// The diagram toolbar: search and filter fields, detail segments, view
// buttons, the focus area, the export menu and the designer controls. Its
// widgets are built once; sync shows the tab's state in them.

#include <QLineEdit>
#include <QWidget>

#include <functional>

#include "widgets/elements.hpp"

namespace tavix::widgets {
class OverflowRow;
}

namespace tavix::erd {

class ErdTab;

class ErdToolbar : public QWidget {
  Q_OBJECT
 public:
  /// `after` runs after every click that changed the tab.
  ErdToolbar(ErdTab& tab, bool read_only, std::function<void()> after, QWidget* parent);
  void sync();
  QLineEdit* search() const { return search_; }
  QLineEdit* filter() const { return filter_; }
  widgets::OverflowRow* row() const { return bar_; }

 private:
  QLineEdit* field(const char* id, const char* placeholder, const char* icon, int width);
  widgets::Button* icon_button(const char* id, const char* icon, const char* tip, std::function<void()> click);
  void clicked(widgets::Button* b, std::function<void()> action);

  ErdTab& tab_;
  bool read_only_;
  std::function<void()> after_;
  widgets::OverflowRow* bar_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLineEdit* filter_ = nullptr;
  std::vector<QWidget*> seps_;
  QWidget* focus_sep_ = nullptr;
  widgets::Button* detail_[3] = {};
  widgets::Button* pct_ = nullptr;
  QWidget* focus_area_ = nullptr;
  QLabel* focus_name_ = nullptr;
  widgets::Button* depth_[2] = {};
  widgets::Button* export_ = nullptr;
  widgets::Button* add_table_ = nullptr;
  widgets::Button* review_ = nullptr;
  widgets::Button* designer_ = nullptr;
};

}  // namespace tavix::erd
