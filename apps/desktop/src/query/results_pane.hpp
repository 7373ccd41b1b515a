#pragma once
// The lower half of a query tab: a strip of result chips and Messages, the
// chosen body (grid, text, plan, messages, hint), the edit bar of staged
// edits and the footer. Widgets are rebuilt only when the structure changes
// (views, active tab, mode, edit bar); `sync` on every tick updates texts.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "query/model/result_mode.hpp"

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;

namespace tavix::grid {
class DataGrid;
class GridView;
}  // namespace tavix::grid
namespace tavix::widgets {
struct Look;
class Button;
class Chip;
class Spinner;
}  // namespace tavix::widgets

namespace tavix::query {

namespace model {
class QueryTab;
}
class MessagesList;
class TextResult;

class ResultsPane : public QWidget {
  Q_OBJECT
 public:
  ResultsPane(std::shared_ptr<model::QueryTab> tab, QLineEdit* search, QWidget* parent = nullptr);

  /// Brings the pane to the tab's state.
  void sync();
  /// Called after a chip changed the active tab.
  std::function<void()> on_selection;
  /// Called on each 16 ms tick while a run goes on (live times elsewhere).
  std::function<void()> on_tick;

  // What tests read.
  std::vector<widgets::Button*> chips() const;
  QWidget* current_body() const;
  QLabel* footer() const { return footer_; }
  /// The "{n} matches" label; null or hidden without a search list.
  widgets::Chip* matches() const { return matches_; }
  /// The editability badge shown now; null without one.
  widgets::Chip* badge() const;
  QWidget* edit_bar() const { return edit_bar_; }
  MessagesList* messages() const { return messages_; }
  TextResult* text_result() const { return text_; }
  grid::GridView* grid_view(const grid::DataGrid* grid) const;
  /// Structure rebuilds so far.
  int rebuilds() const { return rebuilds_; }

 private:
  struct Shape {
    std::vector<bool> plans, running;
    std::size_t active = 0;
    model::ResultMode mode = model::ResultMode::Grid;
    int body = 0;
    bool error = false;
    std::size_t changes = 0;
    bool operator==(const Shape&) const = default;
  };
  Shape shape() const;
  void rebuild(const Shape& shape);
  void build_strip(const Shape& shape);
  void build_edit_bar(std::size_t changes);
  void update_texts();
  void choose(std::size_t active);

  std::shared_ptr<model::QueryTab> tab_;
  QLineEdit* search_;
  QWidget* strip_;
  QHBoxLayout* strip_row_;
  QStackedWidget* body_;
  MessagesList* messages_;
  QWidget* hint_;
  QPlainTextEdit* plan_;
  TextResult* text_;
  QWidget* edit_slot_;
  QWidget* edit_bar_ = nullptr;
  widgets::Button* commit_ = nullptr;
  widgets::Spinner* spinner_;
  QLabel* footer_;
  widgets::Chip* badge_;
  widgets::Chip* readonly_;
  widgets::Chip* matches_ = nullptr;
  static widgets::Look matches_look(bool none);
  widgets::Button* export_;
  QTimer* ticks_;
  std::map<const grid::DataGrid*, grid::GridView*> grids_;
  std::vector<widgets::Button*> chips_;
  std::optional<Shape> shape_;
  const void* plan_of_ = nullptr;
  int rebuilds_ = 0;
};

}  // namespace tavix::query
