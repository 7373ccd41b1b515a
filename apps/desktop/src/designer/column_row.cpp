// One column's grid row.

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "designer/bits.hpp"
#include "designer/columns_view.hpp"
#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "designer/model/column_rules.hpp"
#include "designer/model/frame.hpp"
#include "widgets/icons.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using F = ddl::IssueField;

namespace {

QString pair_id(const char* name, std::uint32_t id) { return widgets::element_id(name, id); }

QWidget* fixed(QWidget* w, int width) {
  w->setFixedWidth(width);
  return w;
}

/// A cell of a fixed width with its content centred.
QWidget* centred(QWidget* content, int width, QWidget* parent) {
  auto* cell = new QWidget(parent);
  cell->setFixedWidth(width);
  auto* l = new QHBoxLayout(cell);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(content, 0, Qt::AlignCenter);
  return cell;
}

QLabel* dim(const QString& text, int width, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFixedWidth(width);
  l->setContentsMargins(6, 0, 0, 0);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color(PaletteEntry::TextDim));
  l->setPalette(pal);
  return l;
}

/// The grip that starts the drag.
class Grip : public QWidget {
 public:
  Grip(std::function<void()> start, QWidget* parent) : QWidget(parent), start_(std::move(start)) {
    setFixedSize(20, 30);
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    widgets::paint_icon(p, QRectF(3, 8, 14, 14), "grip-vertical", color(PaletteEntry::TextDim));
  }
  // Remembers where the button went down; the drag distance is measured from here, not from the
  // previous move.
  void mousePressEvent(QMouseEvent* e) override { press_ = e->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    // The threshold keeps a slightly shaky click from becoming a drag. With a start distance of
    // 10, a move of 6 px across and 4 px down adds up to 10 and starts it.
    if ((e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - press_).manhattanLength() >= QApplication::startDragDistance())
      start_();
  }

 private:
  std::function<void()> start_;
  QPoint press_;
};

}  // namespace

// Sets up only the empty frame. The cells are made by the first update_from, which finds no shape
// recorded yet. The 1 px bottom margin keeps them off the line that paintEvent draws there.
ColumnRow::ColumnRow(DesignerView* view, std::uint32_t id, QWidget* parent) : QWidget(parent), view_(view), id_(id) {
  setObjectName(pair_id("d-col", id));
  setFixedHeight(36);
  setAcceptDrops(true);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(10, 0, 10, 1);
  l->setSpacing(0);
}

// Runs before QWidget's destructor deletes the children, so the borrowed inputs are handed back
// instead of dying with the row.
ColumnRow::~ColumnRow() { release_inputs(); }

// Hands the borrowed inputs back to the view. Entries whose input is gone are skipped, and
// clearing the list makes a second call harmless.
void ColumnRow::release_inputs() {
  for (auto& input : held_)
    if (input) view_->reclaim(input);
  held_.clear();
}

// Borrows the view's input for this column and field and notes it in held_, so that it can be
// returned later. A width of 0 means stretchable; both limits are then reset, because an earlier
// setFixedWidth would have pinned minimum and maximum alike.
QLineEdit* ColumnRow::take(KeyKind kind, const QString& placeholder, int width) {
  QLineEdit* input = view_->input(Key{kind, id_}, placeholder);
  input->setFixedHeight(30);
  if (width > 0) {
    input->setFixedWidth(width);
  } else {
    input->setMinimumWidth(80);
    input->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  held_.emplace_back(input);
  input->show();
  return input;
}

// Replaces all cells for a new shape; update_from calls it and afterwards fills in states, choices
// and issues. The inputs must be released before cells_ is deleted, or they would be destroyed
// with it. The member pointers to the old cells dangle from that point until they are set again
// below.
void ColumnRow::build_cells(const ddl::ColumnDef& column, Shape shape) {
  const GridWidths widths = shape.widths;
  release_inputs();
  delete cells_;
  cells_ = new QWidget(this);
  layout()->addWidget(cells_);
  auto* row = new QHBoxLayout(cells_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  QPointer<QObject> guard(view_);
  const std::uint32_t id = id_;
  auto redo = [this](auto f) {
    return [this, f] {
      f(view_->model());
      view_->sync();
    };
  };

  row->addWidget(new Grip([this] { start_drag(); }, cells_));
  auto* name = take(KeyKind::ColumnName, "name", widths.name - 4);
  name_ring_ = new Ring(pair_id("r-name", id), name, nullptr, cells_);
  row->addWidget(name_ring_);

  type_ = new Pick(
      pair_id("d-type", id), column.ty.name, {}, column.ty.name, guard,
      [this, id](const std::string& t) {
        // False means there is nothing to carry out, so the view is left alone. Otherwise the
        // length, scale and values inputs are refilled from the model, because their text does not
        // follow a change of type by itself.
        if (!choose_type(view_->model(), id, t)) return;
        for (KeyKind k : {KeyKind::ColumnLength, KeyKind::ColumnScale, KeyKind::ColumnValues})
          if (auto* in = view_->existing_input(Key{k, id})) in->setText(qs(view_->model().model_text(Key{k, id})));
        view_->sync();
      },
      124, cells_);
  type_->set_menu_size(220, 460);
  type_ring_ = new Ring(pair_id("r-type", id), type_, nullptr, cells_);
  row->addWidget(type_ring_);

  // Not every shape has these rings, so they are nulled first; update_from tests them before use.
  len_ring_ = scale_ring_ = nullptr;
  // The precision and scale pair adds up to 56 + 2 + 54 = 112 px and is held at 114, the width
  // also given to the dash and to the single inputs, so the cells after it line up from row to
  // row.
  switch (static_cast<LengthCell>(shape.length)) {
    case LengthCell::Dash:
      row->addWidget(dim("\xE2\x80\x94", 114, cells_));
      break;
    case LengthCell::Width:
    case LengthCell::Length:
    case LengthCell::FractionalSeconds: {
      const char* ph = shape.length == static_cast<int>(LengthCell::Width)    ? "width"
                       : shape.length == static_cast<int>(LengthCell::Length) ? "length"
                                                                              : "fsp 0\xE2\x80\x93"
                                                                                "6";
      len_ring_ = new Ring(pair_id("r-len", id), take(KeyKind::ColumnLength, ph, 114), nullptr, cells_);
      row->addWidget(len_ring_);
      break;
    }
    case LengthCell::PrecisionScale: {
      auto* pair = new QWidget(cells_);
      auto* pl = new QHBoxLayout(pair);
      pl->setContentsMargins(0, 0, 0, 0);
      pl->setSpacing(2);
      len_ring_ = new Ring(pair_id("r-len", id), take(KeyKind::ColumnLength, "M", 56), nullptr, pair);
      scale_ring_ = new Ring(pair_id("r-sc", id), take(KeyKind::ColumnScale, "D", 54), nullptr, pair);
      pl->addWidget(len_ring_);
      pl->addWidget(scale_ring_);
      row->addWidget(fixed(pair, 114));
      break;
    }
    case LengthCell::Values:
      len_ring_ = new Ring(pair_id("r-val", id), take(KeyKind::ColumnValues, "a, b, c", 114), nullptr, cells_);
      row->addWidget(len_ring_);
      break;
  }

  // The states passed here are placeholders; update_from sets the real ones through set_state
  // right after the build.
  uns_ = new Check(pair_id("d-uns", id), false, false);
  connect(uns_, &Check::clicked, this, redo([id](Designer& d) { toggle_unsigned(d, id); }));
  row->addWidget(centred(uns_, 40, cells_));
  null_ = new Check(pair_id("d-null", id), false, true);
  connect(null_, &Check::clicked, this, redo([id](Designer& d) { toggle_null(d, id); }));
  row->addWidget(centred(null_, 32, cells_));
  ai_ = new Check(pair_id("d-ai", id), false, false);
  connect(ai_, &Check::clicked, this, redo([id](Designer& d) { toggle_ai(d, id); }));
  ai_ring_ = new Ring(pair_id("r-ai", id), ai_, nullptr);
  row->addWidget(centred(ai_ring_, 24, cells_));

  // Both stay null for a generated column, which shows its kind in place of a default.
  def_ring_ = nullptr;
  defm_ = nullptr;
  if (shape.generated) {
    // Reading column.generated is valid here because update_from derives shape.generated from the
    // same column's has_value().
    row->addWidget(dim(QStringLiteral("generated \xC2\xB7 %1")
                           .arg(column.generated->kind == ddl::GeneratedKind::Stored ? "STORED" : "VIRTUAL"),
                       widths.def, cells_));
  } else {
    auto* box = new QWidget(cells_);
    box->setFixedWidth(widths.def - 2);
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(3);
    defm_ = new Pick(
        pair_id("d-defm", id), {}, {}, {}, guard,
        [this, id](const std::string& label) {
          // Modes without a value have no input in this cell, so the input may not exist; an empty
          // text is passed then.
          auto* in = view_->existing_input(Key{KeyKind::ColumnDefault, id});
          set_default_mode(view_->model(), id, label, in ? in->text().toStdString() : std::string());
          view_->sync();
        },
        shape.default_input ? 74 : widths.def - 2, box);
    bl->addWidget(defm_);
    if (shape.default_input) {
      const bool expr = column.default_value.kind == ddl::DefaultValue::Kind::Expression;
      // The input gets what the picker and the gap leave over. With widths.def at 200 the box is
      // 198 wide, and 74 + 3 + 121 fills it exactly.
      bl->addWidget(take(KeyKind::ColumnDefault, expr ? "expression" : "value", widths.def - 2 - 74 - 3));
    }
    def_ring_ = new Ring(pair_id("r-def", id), box, nullptr, cells_);
    row->addWidget(def_ring_);
  }
  // Width 0 and stretch 1 let the comment take the room left by the fixed cells.
  row->addWidget(take(KeyKind::ColumnComment, {}, 0), 1);

  auto* up = widgets::ibtn(pair_id("d-up", id), "chevron-up", cells_);
  auto* down = widgets::ibtn(pair_id("d-down", id), "chevron-down", cells_);
  auto* del = widgets::ibtn(pair_id("d-del", id), "trash", cells_);
  del->setToolTip("Remove column");
  up_ = up;
  down_ = down;
  // index_ is read at the click, not captured, because a row can move without its cells being
  // rebuilt. At 0, index_ - 1 would wrap round to a huge unsigned value, hence the early return.
  connect(up, &QAbstractButton::clicked, this, [this, id] {
    if (index_ == 0) return;
    view_->model().move_col(id, index_ - 1);
    view_->sync();
  });
  connect(down, &QAbstractButton::clicked, this, [this, id] {
    // Compares against the model's current column count, so the last column cannot be moved past
    // the end.
    if (index_ + 1 >= view_->model().draft.columns.size()) return;
    view_->model().move_col(id, index_ + 1);
    view_->sync();
  });
  connect(del, &QAbstractButton::clicked, this, redo([id](Designer& d) { remove_column(d, id); }));
  auto* actions = new QWidget(cells_);
  auto* al = new QHBoxLayout(actions);
  al->setContentsMargins(0, 0, 0, 0);
  al->setSpacing(0);
  for (auto* b : {up, down, del}) {
    b->setFixedSize(18, 30);
    al->addWidget(b);
  }
  row->addWidget(fixed(actions, 56));
  // Recorded so that the next update_from can compare against it and keep these cells while the
  // shape is the same.
  shape_ = shape;
  cells_->show();
}

// Brings the row in line with the model. Cells are rebuilt only when the shape changes or an input
// was lost, so ordinary edits keep the widgets, and with them focus and cursor. Everything after
// that step updates the existing cells in place.
void ColumnRow::update_from(const ddl::ColumnDef& column, std::size_t index, std::size_t count, RowState state,
                            GridWidths widths) {
  const Designer& d = view_->model();
  index_ = index;
  Shape shape;
  shape.length = static_cast<int>(length_cell(*d.dialect, column.ty));
  shape.generated = column.generated.has_value();
  const auto kind = column.default_value.kind;
  shape.default_input = kind == ddl::DefaultValue::Kind::Literal || kind == ddl::DefaultValue::Kind::Expression;
  shape.widths = widths;
  bool lost = false;
  // An input counts as lost when it was destroyed or its parent is the view again, meaning that it
  // no longer sits in this row. The cells then have to be rebuilt to borrow it anew.
  for (const auto& h : held_) lost = lost || !h || h->parentWidget() == view_;
  if (!shape_ || !(*shape_ == shape) || lost) {
    build_cells(column, shape);
    // The new type picker has no choices yet; forgetting the type name forces the menu to be
    // filled below.
    menu_type_.clear();
  }
  const bool selected = view_->model().selected_column == id_;
  const bool repaint = state_ != state || selected_ != selected;
  state_ = state;
  selected_ = selected;

  const ddl::IssueTarget target{ddl::IssueTarget::Kind::Column, id_};
  auto issue = [&](F field) { return field_issue(d.issues, target, field); };
  name_ring_->set_issue(issue(F::Name));
  // The menu depends on the type name, so it is built again only when that changes. The empty test
  // also covers a column whose type name is itself empty, which would otherwise equal the cleared
  // value.
  if (menu_type_ != column.ty.name || menu_type_.empty()) {
    std::vector<std::string> names;
    std::vector<bool> headings;
    for (const auto& r : type_menu(*d.dialect, d.meta.server, column.ty.name)) {
      names.push_back(r.label);
      headings.push_back(r.heading);
    }
    type_->set_choices(column.ty.name, std::move(names), column.ty.name, std::move(headings));
    menu_type_ = column.ty.name;
  }
  type_ring_->set_issue(issue(F::Type));
  // One ring serves both kinds of cell, so the field whose issue it shows follows the cell's kind.
  if (len_ring_)
    len_ring_->set_issue(issue(shape.length == static_cast<int>(LengthCell::Values) ? F::Values : F::Length));
  if (scale_ring_) scale_ring_->set_issue(issue(F::Scale));
  uns_->set_state(column.ty.is_unsigned, unsigned_enabled(d, column));
  null_->set_state(column.nullable, true);
  ai_->set_state(column.auto_increment, ai_enabled(d, column));
  ai_ring_->set_issue(issue(F::AutoIncrement));
  if (defm_) {
    defm_->set_choices(default_button_label(column.default_value.kind), default_options(d, column),
                       default_kind_name(column.default_value.kind));
    def_ring_->set_issue(issue(F::Default));
  }
  // With three columns, index 0 can only go down and index 2 only up. A disabled button is also
  // faded to 0.3.
  up_->setEnabled(index > 0);
  down_->setEnabled(index + 1 < count);
  set_opacity(up_, index > 0 ? 1.0f : 0.3f);
  set_opacity(down_, index + 1 < count ? 1.0f : 0.3f);
  if (repaint) update();
}

void ColumnRow::paintEvent(QPaintEvent*) {
  const Designer& d = view_->model();
  QPainter p(this);
  // Selection is read from the model at paint time. An unmarked row gets transparent colours, so
  // the fills below leave it as it was.
  auto [fill, edge] = marker(state_ == RowState::New, state_ == RowState::Changed, d.selected_column == id_);
  if (drop_hover_) edge = color(PaletteEntry::Accent);
  p.fillRect(rect(), fill);
  p.fillRect(QRect(0, 0, 2, height()), edge);
  p.fillRect(QRect(0, height() - 1, width(), 1), edge);
  // The extra line at the top shows that a dropped column takes this row's place.
  if (drop_hover_) p.fillRect(QRect(0, 0, width(), 2), edge);
}

// Gets the releases that child widgets do not handle themselves. The view is synced only when
// select_column reports true.
void ColumnRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (select_column(view_->model(), id_)) view_->sync();
}

void ColumnRow::start_drag() {
  const auto* column = view_->model().column(id_);
  // The column may have left the model since the row was last updated; there is nothing to drag
  // then.
  if (!column) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragCol{id_}.mime());
  DragPreview preview(qs(column->name));
  drag->setPixmap(preview.picture());
  // exec blocks in its own event loop until the drop, and the target row's dropEvent moves the
  // column and syncs the view inside it. Code placed after this line would therefore meet a
  // changed model and possibly changed rows.
  drag->exec(Qt::MoveAction);
}

void ColumnRow::dragEnterEvent(QDragEnterEvent* event) {
  // Drags without a column payload are left unaccepted, so Qt does not offer their drop to this
  // row.
  if (!DragCol::from(event->mimeData())) return;
  event->acceptProposedAction();
  drop_hover_ = true;
  update();
}

void ColumnRow::dragLeaveEvent(QDragLeaveEvent*) {
  drop_hover_ = false;
  update();
}

void ColumnRow::dropEvent(QDropEvent* event) {
  drop_hover_ = false;
  auto payload = DragCol::from(event->mimeData());
  if (!payload) return;
  event->acceptProposedAction();
  // The dragged column is moved to this row's index: a column dropped on the row at index 1 is
  // sent to index 1.
  view_->model().move_col(payload->id, index_);
  view_->sync();
}

}  // namespace tavix::designer
