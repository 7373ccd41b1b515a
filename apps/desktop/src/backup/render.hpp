#pragma once
// The backup tab's drawing vocabulary: fourteen small builders whose looks
// are plain values on `widgets::Look` and `Paint`. Each returns a new widget
// with setters for what changes, so a screen builds once and syncs. None
// reads the view or attaches a click action; the clickable ones give their
// widget the element id they are passed.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

#include "widgets/look.hpp"

class QBoxLayout;
class QLabel;

namespace tavix::backup::render {

using widgets::Look;
using widgets::Paint;

/// A row or column painted from a look: background (its alpha replaced by
/// the look's `background_alpha`), 1 px border, radius, hover background.
class Box : public QFrame {
  Q_OBJECT
 public:
  Box(bool row, Look look, QWidget* parent = nullptr);
  const Look& look() const { return look_; }
  void set_look(Look look);
  QBoxLayout* box_layout() const { return layout_; }
  /// Appends a child; `fill` makes it take the free length.
  void add(QWidget* child, bool fill = false);
  /// Alpha of the border colour (replaced, not multiplied).
  void set_border_alpha(float alpha);
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  QColor current_background() const;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Look look_;
  QBoxLayout* layout_;
  float border_alpha_ = 1;
  bool hovered_ = false;
  bool pressed_ = false;
};

/// One line of text that never wraps: it may shrink to no width and ends
/// cut text with an ellipsis.
class Line : public QWidget {
  Q_OBJECT
 public:
  Line(QString text, float size, Paint color, int weight = 400, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void set_text(QString text);
  void set_color(Paint color);
  const Paint& color() const { return color_; }
  /// The text as it is drawn at the current width.
  QString shown() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  QString text_;
  float size_;
  Paint color_;
  int weight_;
};

/// A labelled check box; click it to act.
class CheckBox : public Box {
  Q_OBJECT
 public:
  CheckBox(const QString& id, const QString& label, bool checked, bool enabled, QWidget* parent = nullptr);
  bool checked() const { return checked_; }
  bool enabled() const { return enabled_; }
  void set_checked(bool on);
  void set_enabled(bool on);
  Box* box() const { return box_; }
  Line* label() const { return label_; }

 private:
  void restyle();
  bool checked_;
  bool enabled_;
  Box* box_;
  QWidget* mark_;
  Line* label_;
};

/// A collapsible section's header row.
class Disclosure : public Box {
  Q_OBJECT
 public:
  Disclosure(const QString& id, const QString& title, const QString& summary, bool open, QWidget* parent = nullptr);
  void set_open(bool open);
  void set_summary(const QString& summary);
  bool open() const { return open_; }
  QString chevron() const;

 private:
  bool open_;
  QWidget* chevron_ = nullptr;
  Line* summary_;
};

/// A readiness line: a spinner and "Checking…", else a check mark and the text.
class ReadyLine : public Box {
  Q_OBJECT
 public:
  ReadyLine(const QString& text, bool checking, QWidget* parent = nullptr);
  void set_text(const QString& text);
  void set_checking(bool checking);
  bool checking() const { return checking_; }
  Line* label() const { return label_; }

 private:
  QString text_;
  bool checking_;
  QWidget* spinner_;
  QWidget* icon_;
  Line* label_;
};

/// A numbered step heading: a badge with the digit, or a check mark when done.
class Step : public Box {
  Q_OBJECT
 public:
  Step(unsigned number, const QString& label, bool done, QWidget* parent = nullptr);
  void set_done(bool done);
  bool done() const { return done_; }
  Box* badge() const { return badge_; }
  /// The digit shown, empty when done.
  QString digit() const;

 private:
  bool done_;
  Box* badge_;
  QLabel* digit_;
  QWidget* mark_;
};

/// The main action button of a form; disabled it ignores its colour.
class Primary : public Box {
  Q_OBJECT
 public:
  Primary(const QString& id, const QString& label, std::string_view icon, bool enabled, Paint colour,
          QWidget* parent = nullptr);
  void set_enabled(bool on);
  bool enabled() const { return enabled_; }

 private:
  void restyle();
  bool enabled_;
  Paint colour_;
};

/// Draws the label's text in `colour` of the palette in use, now and after
/// every theme change.
void follow_theme(QLabel& label, Paint colour);

Box* hrow(QWidget* parent = nullptr);
Box* vcol(QWidget* parent = nullptr);
Box* card(QWidget* parent = nullptr);
/// Explanatory text, 12 px, `text.dim`, wrapping.
QLabel* hint(const QString& text, QWidget* parent = nullptr);
Line* line(const QString& text, float size, Paint colour, QWidget* parent = nullptr);
/// A tinted message box: the colour at alpha 0.09 behind, 0.3 around.
Box* notice(Paint colour, std::string_view icon, const QString& text, QWidget* parent = nullptr);
CheckBox* check_box(const QString& id, const QString& label, bool checked, bool enabled, QWidget* parent = nullptr);
Disclosure* disclosure(const QString& id, const QString& title, const QString& summary, bool open,
                       QWidget* parent = nullptr);
ReadyLine* ready_line(const QString& text, bool checking, QWidget* parent = nullptr);
/// "YYYY-MM-DDTHH:MM…" as "YYYY-MM-DD HH:MM"; shorter texts, and texts whose
/// 17th byte continues a character, unchanged.
std::string time_short(std::string_view text);
/// A labelled figure: the label as a section heading over the value.
Box* stat(const QString& label, const QString& value, QWidget* parent = nullptr);
Step* step(unsigned number, const QString& label, bool done, QWidget* parent = nullptr);
/// A 30 px row drawn like an input (`bg.input`, 1 px border, radius 6):
/// a folder path with its icon.
Box* field_row(QWidget* parent = nullptr);
/// A row of an options panel: the label in a 110 px cell; controls follow.
Box* opt_row(const QString& label, QWidget* parent = nullptr);
Primary* primary(const QString& id, const QString& label, std::string_view icon, bool enabled, Paint colour,
                 QWidget* parent = nullptr);

}  // namespace tavix::backup::render
