#pragma once
// The search result list of the diagram tab: one painted row per hit over
// a small list model, so that thousands of hits cost no widgets.

#include <QAbstractListModel>
#include <QListView>

#include <functional>

namespace tavix::erd {

class ErdTab;

class SearchList : public QListView {
  Q_OBJECT
 public:
  /// `chosen` runs with the row index of a left-button press.
  SearchList(const ErdTab& tab, std::function<void(std::size_t)> chosen, QWidget* parent = nullptr);
  /// Brings the rows, the highlight and the size up to date with the tab.
  void sync(int max_height);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class Rows;
  class Painter;
  const ErdTab& tab_;
  std::function<void(std::size_t)> chosen_;
  Rows* rows_;
};

}  // namespace tavix::erd
