#pragma once
// The strip at the top of a query tab: run, run all, stop, format, explain,
// join, save, history, AI, the limit and database menus, and the running
// indicator. Its buttons call the same operations as the tab's keys.

#include <QWidget>

#include <memory>

class QLabel;
class QMenu;

namespace tavix::widgets {
class Button;
class OverflowRow;
class Spinner;
}  // namespace tavix::widgets

namespace tavix::query {

namespace model {
class QueryTab;
}

class Toolbar : public QWidget {
  Q_OBJECT
 public:
  Toolbar(std::shared_ptr<model::QueryTab> tab, QWidget* parent = nullptr);
  /// Brings labels, the Stop button and the running indicator to the tab.
  void sync();

  widgets::Button* stop() const { return stop_; }
  widgets::Button* limit() const { return limit_; }
  widgets::Button* database() const { return database_; }
  QWidget* running() const { return running_; }
  QLabel* running_text() const { return running_text_; }
  /// Opens the limit menu / the database list under their buttons (under
  /// the overflow button while theirs is cut off).
  void open_limit_menu();
  void open_database_menu();
  /// "tb-more" and its menu of the buttons a narrow tab cuts off.
  widgets::OverflowRow* overflow() const { return bar_; }

 private:
  void later(void (*fn)(model::QueryTab&));
  std::shared_ptr<model::QueryTab> tab_;
  widgets::OverflowRow* bar_;
  widgets::Button* stop_;
  widgets::Button* limit_;
  widgets::Button* database_;
  QWidget* running_;
  QLabel* running_text_;
  bool was_running_ = false;
};

}  // namespace tavix::query
