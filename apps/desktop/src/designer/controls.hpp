#pragma once
// The small controls the designer's sections share: `Pick`, a button over
// the capped popup list of text choices; `Ring`, the frame and tooltip of a
// field's issue; `Check`, the painted 16 px box; the grid header cell
// `hdr`; and the column drag's payload and picture. UI thread.

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavix/ddl/design.hpp"

#include "widgets/popup_list.hpp"

class QLabel;
class QMimeData;

namespace tavix::designer {

namespace ddl = tavix_core::ddl;

/// A button that opens a menu of text choices. An empty option stands for
/// the default and reads "default", as does an empty label; the item equal
/// to `current` byte for byte is checked. A choice reaches `on_pick` only
/// while `guard` lives.
class Pick : public QToolButton {
  Q_OBJECT
 public:
  Pick(const QString& id, const std::string& label, std::vector<std::string> options, std::string current,
       QPointer<QObject> guard, std::function<void(const std::string&)> on_pick, int width, QWidget* parent = nullptr);

  const std::vector<std::string>& options() const { return options_; }
  /// New caption and choices; `headings` marks options shown as group
  /// headings (not choosable), parallel to `options` or empty.
  void set_choices(const std::string& label, std::vector<std::string> options, std::string current,
                   std::vector<bool> headings = {});
  /// Opens the menu below the button; the popup deletes itself when closed.
  widgets::PopupList* open_menu();
  widgets::PopupList* menu() const { return menu_; }
  /// The menu's least width and height cap (160 and 380 unless set).
  void set_menu_size(int min_width, int max_height);
  /// What the empty option and an empty caption read ("default" unless set).
  void set_empty_label(QString label) { empty_ = std::move(label); }
  /// Lets the button narrow from its width down to `min_width` when its row
  /// has no room.
  void set_shrinks(int min_width);
  /// Whether the caption is drawn cut at the current width (its tooltip
  /// then reads the whole caption).
  bool caption_elided() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// The width the caption may take inside the button's frame.
  int caption_room() const;
  void update_tip();

  int wanted_width_;
  std::vector<std::string> options_;
  std::vector<bool> headings_;
  QString empty_ = QStringLiteral("default");
  int menu_min_width_ = 160;
  int menu_max_height_ = 380;
  std::string current_;
  QPointer<QObject> guard_;
  std::function<void(const std::string&)> on_pick_;
  QPointer<widgets::PopupList> menu_;
};

/// A box around one control that marks it with an issue: a 1 px frame with
/// 6 px corners painted over the child, in "danger" for an error and
/// "warning" for a warning, and the issue's message as its tooltip.
class Ring : public QWidget {
  Q_OBJECT
 public:
  Ring(const QString& id, QWidget* child, const ddl::Issue* issue, QWidget* parent = nullptr);
  void set_issue(const ddl::Issue* issue);
  QWidget* child() const { return child_; }
  /// Takes `child` in place of the current one, which is left to its owner.
  void set_child(QWidget* child);
  /// The frame's colour; none without an issue.
  std::optional<QColor> frame_color() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  QWidget* frame_;
  std::optional<ddl::Severity> severity_;
};

/// A 16 × 16 check box with 4 px corners: filled with "accent" and the
/// check icon when checked; 0.35 opacity and no clicks when disabled.
class Check : public QWidget {
  Q_OBJECT
 public:
  Check(const QString& id, bool checked, bool enabled, QWidget* parent = nullptr);
  bool checked() const { return checked_; }
  void set_state(bool checked, bool enabled);
  QSize sizeHint() const override { return {16, 16}; }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool checked_;
  bool enabled_;
};

/// A grid header cell: the label in upper case, 10.5 px semibold in
/// "text.dim"; fixed at the width, else filling with 80 px at least.
QLabel* hdr(const QString& label, std::optional<int> width, QWidget* parent = nullptr);

/// The payload of a column row's drag: the column's id.
struct DragCol {
  std::uint32_t id = 0;
  static constexpr const char* kMime = "application/x-tavix-designer-column";
  /// New mime data carrying the id.
  QMimeData* mime() const;
  /// The payload of mime data, none when it carries none.
  static std::optional<DragCol> from(const QMimeData* data);
};

/// The row drawn under the pointer while a column is dragged: the grip icon
/// and the column's name on "bg.elevated" with an "accent" border.
class DragPreview : public QWidget {
  Q_OBJECT
 public:
  explicit DragPreview(const QString& name, QWidget* parent = nullptr);
  /// The preview painted into a pixmap (the drag's picture).
  QPixmap picture();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};

}  // namespace tavix::designer
