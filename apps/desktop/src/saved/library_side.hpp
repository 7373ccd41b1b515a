#pragma once
// The side container a query tab shows its library panel in: a 5 px resize
// handle and the panel, laid over the tab's right edge while the library is
// shown (the tab's own layout gives up that width).

#include <QPointer>
#include <QWidget>

#include <memory>

#include "saved/tab_ref.hpp"

namespace tavix::query {
class QueryTabView;
}

namespace tavix::saved {
class Saved;
}

namespace tavix::saved::library {

class Library;
class LibraryPanel;

class ResizeHandle : public QWidget {
  Q_OBJECT
 public:
  ResizeHandle(Library& library, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Library& library_;
  bool hover_ = false;
  bool dragging_ = false;
};

class LibrarySide : public QWidget {
  Q_OBJECT
 public:
  /// The saved side outlives the container.
  LibrarySide(Saved& saved, query::QueryTabView* tab);

  std::shared_ptr<TabRef> ref;
  LibraryPanel* panel() const { return panel_; }
  /// Creates the panel when there is none.
  LibraryPanel* ensure_panel();
  /// Shows or hides and places itself from the preferences.
  void sync();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Saved& saved_;
  QPointer<query::QueryTabView> tab_;
  ResizeHandle* handle_;
  LibraryPanel* panel_ = nullptr;
  /// Takes the tab's right edge at `width`, as far as the tab has room.
  void place(float width);
};

}  // namespace tavix::saved::library
