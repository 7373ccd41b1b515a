#pragma once
// The Columns section: the header, a list that holds widgets only for the
// rows in view (kept by column id and updated in place; a row that leaves
// the view hands its inputs back), the selected column's detail panel under
// its row, the dropped columns with Restore, and the footer.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "designer/model/column_rules.hpp"
#include "designer/model/designer.hpp"

class QLineEdit;

namespace tavix::designer {

class DesignerView;
class Check;
class Pick;
class Ring;

/// The widths of the grid's Name and Default cells.
struct GridWidths {
  int name = 170;
  int def = 250;
  friend bool operator==(const GridWidths&, const GridWidths&) = default;
};

/// The grid's least width: Name and Default at their narrowest, Comment at
/// its least.
inline constexpr int kGridMinWidth = 864;

/// The cell widths for a grid `width` px wide: below the full widths the
/// Default cell narrows first (to 170), then the Name cell (to 120), so a
/// narrow tab shows every cell up to Default whole; narrower than that the
/// grid scrolls sideways.
GridWidths grid_widths(int width);

/// One grid row of a column: "d-col-{id}".
class ColumnRow : public QWidget {
  Q_OBJECT
 public:
  ColumnRow(DesignerView* view, std::uint32_t id, QWidget* parent);
  ~ColumnRow() override;
  std::uint32_t id() const { return id_; }
  /// Brings the row up to date with its column at `index` of `count`.
  void update_from(const ddl::ColumnDef& column, std::size_t index, std::size_t count, RowState state,
                   GridWidths widths);
  /// Gives the inputs back to the view.
  void release_inputs();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class ColumnsSection;
  struct Shape {
    int length = -1;
    bool default_input = false;
    bool generated = false;
    GridWidths widths;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  void build_cells(const ddl::ColumnDef& column, Shape shape);
  QLineEdit* take(KeyKind kind, const QString& placeholder, int width);
  void start_drag();

  DesignerView* view_;
  std::uint32_t id_;
  std::size_t index_ = 0;
  std::optional<Shape> shape_;
  std::vector<QPointer<QLineEdit>> held_;
  bool drop_hover_ = false;
  RowState state_ = RowState::New;
  bool selected_ = false;
  std::string menu_type_;
  QWidget* cells_ = nullptr;
  Ring* name_ring_ = nullptr;
  Ring* type_ring_ = nullptr;
  Pick* type_ = nullptr;
  Ring* len_ring_ = nullptr;
  Ring* scale_ring_ = nullptr;
  Check* uns_ = nullptr;
  Check* null_ = nullptr;
  Check* ai_ = nullptr;
  Ring* ai_ring_ = nullptr;
  Ring* def_ring_ = nullptr;
  Pick* defm_ = nullptr;
  QWidget* up_ = nullptr;
  QWidget* down_ = nullptr;
};

/// The scrolling list of rows, detail panel and dropped columns ("d-col-scroll").
class ColumnList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  ColumnList(DesignerView* view, QWidget* parent);
  /// Rebuilds the dropped rows, then places everything.
  void sync();
  /// Rows placed for the current scroll position; the widgets in view.
  void relayout();
  ColumnRow* row(std::uint32_t id) const;
  std::size_t live_rows() const { return rows_.size(); }
  /// The rows' cell widths; rows are rebuilt when they change.
  void set_widths(GridWidths widths);

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync_detail();
  void sync_dropped();

  DesignerView* view_;
  std::map<std::uint32_t, ColumnRow*> rows_;
  QWidget* detail_ = nullptr;
  std::optional<std::uint32_t> detail_for_;
  std::vector<QWidget*> dropped_;
  GridWidths widths_;
};

class ColumnsSection : public QWidget {
  Q_OBJECT
 public:
  ColumnsSection(DesignerView* view, QWidget* parent);
  void sync();
  ColumnList* list() const { return list_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  DesignerView* view_;
  ColumnList* list_;
  QWidget* name_header_ = nullptr;
  QWidget* default_header_ = nullptr;
};

/// The detail panel of a column (built anew when its shape changes).
QWidget* column_detail(DesignerView* view, const ddl::ColumnDef& column, QWidget* parent);

}  // namespace tavix::designer
