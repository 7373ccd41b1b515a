#pragma once
// The designer's review side panel: the change list, the checks, the last
// failure and the SQL in run order, with Discard, Copy SQL and Apply. It
// draws the tab's designer state and is rebuilt when what it shows changes.

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

namespace tavix::widgets {
class Button;
class Chip;
}  // namespace tavix::widgets

namespace tavix::erd {

class ErdTab;

class ReviewPanel : public QWidget {
  Q_OBJECT
 public:
  ReviewPanel(ErdTab& tab, QWidget* parent);
  /// Brings the panel up to date with the designer.
  void sync();

  QWidget* body() const { return body_; }

 private:
  void rebuild_body(const std::string& error);

  ErdTab& tab_;
  QHBoxLayout* header_ = nullptr;
  QPointer<widgets::Chip> badge_;
  QWidget* body_ = nullptr;
  QVBoxLayout* body_layout_ = nullptr;
  widgets::Button* apply_ = nullptr;
  QWidget* spinner_ = nullptr;
  /// What the body shows, to rebuild it only when that changes.
  std::string shown_;
  std::string sql_;
  bool can_apply_ = false;
};

}  // namespace tavix::erd
