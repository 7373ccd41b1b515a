#pragma once
// The Options section: the table's name and comment, on MySQL and MariaDB
// also the engine, character set, collation, convert switch, row format and
// AUTO_INCREMENT value, and the server summary. Built once; `sync` updates
// it and keeps the inputs.

#include <QPointer>
#include <QScrollArea>

class QLabel;
class QLineEdit;

namespace tavix::designer {

class DesignerView;
class Check;
class Pick;
class Ring;

class OptionsSection : public QScrollArea {
  Q_OBJECT
 public:
  OptionsSection(DesignerView* view, QWidget* parent);
  void sync();

 private:
  QWidget* row(const QString& label, QWidget* control, QWidget* extra = nullptr);
  void place(Ring* ring, QLineEdit* input);

  DesignerView* view_;
  QWidget* body_ = nullptr;
  Ring* name_ring_ = nullptr;
  QLineEdit* name_mirror_ = nullptr;
  Pick* engine_ = nullptr;
  Ring* engine_ring_ = nullptr;
  QLabel* engine_note_ = nullptr;
  Pick* charset_ = nullptr;
  Ring* charset_ring_ = nullptr;
  Pick* collation_ = nullptr;
  Ring* collation_ring_ = nullptr;
  Check* convert_ = nullptr;
  Pick* row_format_ = nullptr;
  Ring* row_format_ring_ = nullptr;
  Ring* auto_ring_ = nullptr;
  QWidget* comment_box_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* mysql_rows_[6] = {};
};

}  // namespace tavix::designer
