#pragma once
// The messages pane: one painted entry per statement of the run, drawn only
// where visible, so a script of 50,000 statements makes no widgets.

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "query/model/pane_text.hpp"

namespace tavix_core {
class ResultSet;
}

namespace tavix::query {

class MessagesList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit MessagesList(QWidget* parent = nullptr);

  /// Shows these results; heights are measured again only for entries
  /// whose state changed. Repaints.
  void set_results(const std::vector<std::shared_ptr<tavix_core::ResultSet>>& results);
  /// Called with an entry's index when its "Ask AI to fix" is clicked.
  std::function<void(std::size_t)> on_ask_fix;

  /// Entry tops in content pixels (one more than entries: the total height).
  const std::vector<int>& tops() const { return tops_; }
  /// Where the entry's fix button is, in viewport coordinates; empty without one.
  QRect fix_button(std::size_t index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Seen {
    std::uint8_t status = 0xFF;
    bool error = false;
    bool message = false;
  };
  int height_of(const model::MessageEntry& e) const;
  void relayout(std::size_t from);
  std::vector<std::shared_ptr<tavix_core::ResultSet>> results_;
  std::vector<Seen> seen_;
  std::vector<int> heights_;
  std::vector<int> tops_{0};
};

}  // namespace tavix::query
