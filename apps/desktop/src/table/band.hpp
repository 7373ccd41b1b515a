#pragma once
// A row of the table tab on the panel colour with a 1 px line in "border"
// at its top or bottom edge (toolbar, banner, filter bar, pager).

#include <QWidget>

namespace tavix::table {

class Band : public QWidget {
  Q_OBJECT
 public:
  enum class Edge { Top, Bottom };
  explicit Band(Edge edge, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Edge edge_;
};

}  // namespace tavix::table
