#pragma once
// The row inspector panel at the right of the workspace: the current row's
// fields (name, type, one-line value) and the value editor with Copy, NULL
// and Apply. It shows what it is given; the workspace acts on its signals.

#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace tavix::widgets {
class CodeEditor;
class Button;
}  // namespace tavix::widgets

namespace tavix::app {

/// What the panel draws for one frame.
struct InspectorRow {
  /// View row index of the current row; none: the empty state.
  std::optional<std::uint64_t> index;
  /// (column, type, value; none for NULL) per field.
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> fields;
  /// The highlighted field; may be past the fields (then none is).
  std::optional<std::size_t> highlighted;
  bool editable = false;
  friend bool operator==(const InspectorRow&, const InspectorRow&) = default;
};

class InspectorPanel : public QWidget {
  Q_OBJECT
 public:
  /// The panel hosts `editor` (the workspace's value editor) in its value section.
  InspectorPanel(widgets::CodeEditor* editor, QWidget* parent = nullptr);

  /// Rebuilds the field list when the row changed.
  void show_row(const InspectorRow& row);
  const InspectorRow& row() const { return row_; }

 Q_SIGNALS:
  void field_clicked(std::size_t index);
  void copy_clicked();
  void null_clicked();
  void apply_clicked();

 private:
  void restyle();
  InspectorRow row_;
  bool built_ = false;
  QLabel* row_label_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* empty_ = nullptr;
  QScrollArea* fields_scroll_ = nullptr;
  QWidget* fields_ = nullptr;
  QVBoxLayout* fields_layout_ = nullptr;
  widgets::Button* null_ = nullptr;
  widgets::Button* apply_ = nullptr;
  widgets::CodeEditor* editor_;
};

}  // namespace tavix::app
