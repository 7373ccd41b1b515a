#pragma once
// The strip at the top of a query tab: run, run all, stop, format, explain,
// join, save, history, AI, the limit and database menus, and the running
// indicator. Its buttons call the same operations as the tab's keys.

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;

namespace tavix::widgets {
class Button;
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
  /// "tb-more": shown while the strip is wider than the toolbar.
  widgets::Button* more() const { return more_; }
  /// The buttons the toolbar cuts off at its right end, in strip order.
  std::vector<widgets::Button*> cut_off() const;
  /// The overflow menu: one entry per cut-off button, which clicks it.
  QMenu* open_more_menu();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void update_overflow();
  QWidget* anchor_for(QWidget* button) const;
  void later(void (*fn)(model::QueryTab&));
  std::shared_ptr<model::QueryTab> tab_;
  QScrollArea* clip_;
  QWidget* strip_;
  widgets::Button* more_;
  std::vector<widgets::Button*> items_;
  widgets::Button* stop_;
  widgets::Button* limit_;
  widgets::Button* database_;
  QWidget* running_;
  QLabel* running_text_;
  bool was_running_ = false;
};

}  // namespace tavix::query
