#pragma once
// The new-relationship popover over the canvas: the two columns, the
// constraint name, the ON DELETE / ON UPDATE rules, the index and type-fix
// choices, Cancel and "Add relationship". It draws the designer's open
// popover state and writes the user's choices back into it.

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace tavix::erd {

class ErdTab;

class FkPopover : public QWidget {
  Q_OBJECT
 public:
  FkPopover(ErdTab& tab, QWidget* parent);
  /// Shows the popover state as it is now.
  void sync();
  QLineEdit* name_input() const { return name_; }

 private:
  void build();

  ErdTab& tab_;
  QWidget* content_ = nullptr;
  QLineEdit* name_ = nullptr;
};

}  // namespace tavix::erd
