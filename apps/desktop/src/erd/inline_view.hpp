#pragma once
// The inline editor over the canvas: one line edit at the place the tab
// computes, the type editor's error line and its suggestion rows. It lives
// as long as the tab's editor of the same serial, so focus and caret
// survive redraws.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>

namespace tavix::erd {

class ErdTab;

class InlineView : public QWidget {
  Q_OBJECT
 public:
  /// `changed` runs after every edit, commit or suggestion.
  InlineView(ErdTab& tab, std::function<void()> changed, QWidget* parent);
  std::uint64_t serial() const { return serial_; }
  QLineEdit* field() const { return field_; }
  /// Places the box and rebuilds the error line and suggestions.
  void sync();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  /// Runs the commit when this editor is still the tab's open one.
  void commit_if_current();

  ErdTab& tab_;
  std::function<void()> changed_;
  std::uint64_t serial_;
  QLineEdit* field_;
  QLabel* error_;
  QWidget* list_;
  std::vector<std::pair<std::string, std::string>> shown_;
};

}  // namespace tavix::erd
