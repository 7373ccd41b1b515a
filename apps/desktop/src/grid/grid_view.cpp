/*
 * Connects one DataGrid to Qt: events become calls on the model, and the model asks for a new
 * frame through on_repaint. That callback schedules the paint and syncs both editor widgets;
 * paintEvent then draws a snapshot of the model and places the header tooltip. Shortcuts and the
 * menu entries that carry an action share the handlers bound in bind_actions. The view holds the
 * grid by shared_ptr, and its destructor takes the callback back, because the grid may outlive it.
 * desktop_services supplies the clipboard, URL opening and the export dialog.
 */
#include "grid/grid_view.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

#include "app/desktop.hpp"
#include "export_dialog/export_dialog.hpp"
#include "grid/editor_overlay.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/model/menu.hpp"
#include "grid/paint.hpp"
#include "keys/action.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "tavix/result/result_set.hpp"
#include "theme/ui.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::grid {

// The painted header tooltip: one line of text on an elevated box.
class GridView::Tip : public QWidget {
 public:
  explicit Tip(QWidget* parent) : QWidget(parent) {
    setObjectName("header-tip");
    // Mouse events pass through the tip, so it cannot take the hover away from the header beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void set_text(const QString& text) {
    text_ = text;
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    const QFontMetrics fm(f);
    // Text width plus 8 px padding and 1 px border on each side, at most 460: a 100 px text gives
    // 118. paintEvent elides to the same width minus 18.
    resize(std::min(460, fm.horizontalAdvance(text_) + 16 + 2), fm.height() + 10 + 2);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& pal = widgets::palette_now();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(qcolor(pal.border_strong()), 1));
    p.setBrush(qcolor(pal.bg_elevated()));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(qcolor(pal.text()));
    p.drawText(rect().adjusted(9, 6, -9, -6), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width() - 18));
  }

 private:
  QString text_;
};

QWidget* GridView::tooltip() const { return tip_; }

void GridView::sync_tooltip() {
  const auto col = grid_->tooltip_col();
  const auto& g = *grid_->geom();
  // The column needs both of its edges: with edges 0, 80 column 0 passes and column 1 hides the
  // tip. The result tests cover a column that does not fit the current result.
  if (!col || !grid_->result() || *col >= grid_->result()->columns().size() || *col + 1 >= g.edges.size()) {
    tip_->hide();
    return;
  }
  const QString text = QString::fromStdString(grid_->services().describe(*grid_, *col));
  // This runs at the end of each paint, and set_text asks for an update; doing it for an unchanged
  // text would schedule frame after frame.
  if (tip_->text() != text) tip_->set_text(text);
  tip_->move(static_cast<int>(g.gutter_width + g.edges[*col] - grid_->scroll.first + 4),
             static_cast<int>(g.header_height + 2));
  tip_->show();
  tip_->raise();
}

GridView::GridView(std::shared_ptr<DataGrid> grid, QWidget* parent)
    : QWidget(parent), grid_(std::move(grid)), tip_(new Tip(this)) {
  setObjectName("data-grid");
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background, so paint_grid has to fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  keys::declare_context(this, keys::kDataGrid);
  setMouseTracking(true);
  bind_actions();
  cell_editor_ = new CellEditorOverlay(grid_, this);
  value_editor_ = new ValueEditorPanel(grid_, this);
  // The callback is set last, since it uses both editors. The guard covers a grid that is still
  // held elsewhere once the view is gone.
  QPointer<GridView> self(this);
  grid_->on_repaint = [self] {
    if (!self) return;
    self->update();
    self->cell_editor_->sync();
    self->value_editor_->sync();
  };
}

void GridView::bind_actions() {
  using keys::Action;
  DataGrid* g = grid_.get();
  auto move = [this, g](Action a, std::int64_t dr, std::int64_t dc, bool extend) {
    keys::on_action(this, a, [g, dr, dc, extend] { g->move_by(dr, dc, extend); });
  };
  move(Action::GridUp, -1, 0, false);
  move(Action::GridDown, 1, 0, false);
  move(Action::GridLeft, 0, -1, false);
  move(Action::GridRight, 0, 1, false);
  move(Action::GridSelUp, -1, 0, true);
  move(Action::GridSelDown, 1, 0, true);
  move(Action::GridSelLeft, 0, -1, true);
  move(Action::GridSelRight, 0, 1, true);
  auto page = [this, g](Action a, int sign, bool extend) {
    keys::on_action(this, a, [g, sign, extend] { g->move_by(sign * g->page_step(), 0, extend); });
  };
  page(Action::GridPageUp, -1, false);
  page(Action::GridPageDown, 1, false);
  page(Action::GridSelPageUp, -1, true);
  page(Action::GridSelPageDown, 1, true);
  // Far enough to pass any real row or column, with headroom so that adding it to a position does
  // not overflow; stopping at the border is left to move_by.
  constexpr std::int64_t kFar = INT64_MAX / 4;
  move(Action::GridFirstRow, -kFar, 0, false);
  move(Action::GridLastRow, kFar, 0, false);
  move(Action::GridFirstCol, 0, -kFar, false);
  move(Action::GridLastCol, 0, kFar, false);
  auto tab = [this, g](Action a, std::int64_t dc) {
    keys::on_action(this, a, [this, g, dc] {
      // A commit that returns false ends it here: focus and cursor stay where they are.
      if (!g->services().commit_editor(*g)) return;
      setFocus();
      g->move_by(0, dc, false);
    });
  };
  tab(Action::GridTab, 1);
  tab(Action::GridShiftTab, -1);
  keys::on_action(this, Action::GridSelectAll, [g] { g->select_all(); });
  keys::on_action(this, Action::GridCopy, [g] { g->services().copy(*g, false); });
  keys::on_action(this, Action::GridCopyHeaders, [g] { g->services().copy(*g, true); });
  keys::on_action(this, Action::GridCopyValue, [g] { g->services().copy_value(*g); });
  keys::on_action(this, Action::GridEdit, [g] { g->edit_key(); });
  keys::on_action(this, Action::GridEditLong, [g] { g->services().edit_long(*g); });
  keys::on_action(this, Action::GridDelete, [g] { g->services().delete_rows(*g); });
  keys::on_action(this, Action::GridSetNull, [g] {
    if (g->editable) g->services().set_null(*g);
  });
  keys::on_action_flow(this, Action::GridEscape, [this, g] {
    // When escape() returns false, the key travels on to the enclosing contexts.
    if (!g->escape()) return keys::Flow::Propagate;
    setFocus();
    return keys::Flow::Stop;
  });
}

// Tab belongs to the grid (GridTab), not to focus traversal.
bool GridView::focusNextPrevChild(bool) { return false; }

void GridView::keyPressEvent(QKeyEvent* event) {
  // Shift and the keypad are part of plain typing: Shift+A arrives as A with the flag false,
  // Ctrl+A sets it to true. A key the grid does not use is ignored, so the parent gets it.
  const auto mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  const std::string text = event->text().toStdString();
  if (grid_->on_key(text, mods != Qt::NoModifier)) {
    event->accept();
    return;
  }
  event->ignore();
}

void GridView::press(QMouseEvent* event, int clicks) {
  // Taking the focus first makes an open inline editor commit before on_down sees the press.
  // Buttons other than left and right do no more than this.
  setFocus();
  PointerDown down;
  down.x = static_cast<float>(event->position().x());
  down.y = static_cast<float>(event->position().y());
  down.right = event->button() == Qt::RightButton;
  down.shift = event->modifiers() & Qt::ShiftModifier;
  // Qt reports the Command key as ControlModifier on macOS.
  down.command = event->modifiers() & Qt::ControlModifier;
  down.alt = event->modifiers() & Qt::AltModifier;
  down.clicks = clicks;
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  grid_->on_down(down);
  update();
}

void GridView::mousePressEvent(QMouseEvent* event) { press(event, 1); }

void GridView::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void GridView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (!std::holds_alternative<std::monostate>(grid_->drag)) {
    // Qt's implicit grab keeps the moves coming outside the widget.
    if (event->buttons() & Qt::LeftButton) {
      grid_->drag_to(static_cast<float>(at.x()), static_cast<float>(at.y()));
    } else {
      // A drag still set with the button up means its release did not arrive, so it ends here.
      grid_->end_drag();
    }
    return;
  }
  grid_->hover(static_cast<float>(at.x()), static_cast<float>(at.y()));
  update_cursor(at);
}

void GridView::mouseReleaseEvent(QMouseEvent*) { grid_->end_drag(); }

void GridView::leaveEvent(QEvent* event) {
  grid_->set_hover_header(std::nullopt);
  QWidget::leaveEvent(event);
}

namespace {

// The default stands for deletion, so a new MenuAction without a case of its own would delete
// rows. None has to be filtered out before the call, as fill_menu does.
keys::Action key_action(MenuAction a) {
  switch (a) {
    case MenuAction::Copy:
      return keys::Action::GridCopy;
    case MenuAction::CopyHeaders:
      return keys::Action::GridCopyHeaders;
    case MenuAction::CopyValue:
      return keys::Action::GridCopyValue;
    case MenuAction::Edit:
      return keys::Action::GridEdit;
    case MenuAction::EditLong:
      return keys::Action::GridEditLong;
    case MenuAction::SetNull:
      return keys::Action::GridSetNull;
    default:
      return keys::Action::GridDelete;
  }
}

// Recurses into submenus. Handlers run after popup() has returned, so they copy action and run
// instead of referring to items, and hold the view weakly.
void fill_menu(QMenu* menu, const std::vector<MenuItem>& items, QPointer<GridView> view) {
  for (const auto& i : items) {
    switch (i.kind) {
      case MenuItem::Kind::Separator:
        menu->addSeparator();
        break;
      case MenuItem::Kind::Label: {
        QAction* a = menu->addAction(QString::fromStdString(i.label));
        a->setEnabled(false);
        break;
      }
      case MenuItem::Kind::Submenu:
        fill_menu(menu->addMenu(QString::fromStdString(i.label)), i.children, view);
        break;
      case MenuItem::Kind::Item: {
        QAction* a = menu->addAction(QString::fromStdString(i.label));
        a->setEnabled(i.enabled);
        const MenuAction action = i.action;
        auto run = i.run;
        QObject::connect(a, &QAction::triggered, menu, [view, action, run] {
          if (!view) return;
          if (action != MenuAction::None) {
            // Takes the route of the bound shortcut, so a check in its handler, such as editable
            // for Set NULL, holds here too.
            keys::dispatcher().dispatch(key_action(action), view.data());
          } else if (run) {
            run();
          }
          view->update();
        });
        break;
      }
    }
  }
}

}  // namespace

// popup() returns at once and the menu deletes itself on closing, so the returned pointer is valid
// only while the menu is open.
QMenu* GridView::open_menu(const QPoint& global) {
  auto* menu = new QMenu(this);
  menu->setObjectName("grid-menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMinimumWidth(250);
  fill_menu(menu, context_menu(*grid_), QPointer<GridView>(this));
  menu->popup(global);
  return menu;
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
  open_menu(event->globalPos());
  event->accept();
}

void GridView::update_cursor(const QPointF& at) {
  const Hit h = grid_->hit(static_cast<float>(at.x()), static_cast<float>(at.y()));
  if (std::holds_alternative<hit::Edge>(h)) {
    setCursor(Qt::SplitHCursor);
  } else if (auto* c = std::get_if<hit::Cell>(&h); c && c->on_link) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

// The child widgets are destroyed after this body; a repaint request arriving then must not reach
// them.
GridView::~GridView() { grid_->on_repaint = nullptr; }

GridServices desktop_services() {
  GridServices services;
  services.clipboard = [](const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  };
  // Only checked http(s) URLs reach here (link_of); never through a shell.
  services.open_url = [](const std::string& url) { app::desktop().open_url(url); };
  // The dialog is owned by the modal layer that shows it.
  services.export_dialog = [](tavix_core::export_::ExportRequest request) {
    auto* view = export_dialog::make_export_dialog(std::move(request));
    grid_event::ShowView show;
    show.width = static_cast<float>(view->modal_width());
    // The deleter does nothing because ownership stays with the modal layer. The pointer is stored
    // as QObject*, so whoever unpacks the void* has to cast it back to exactly that type.
    show.view = std::shared_ptr<void>(static_cast<QObject*>(view), [](void*) {});
    show.focus = show.view;
    return show;
  };
  return services;
}

Snapshot GridView::snapshot() const {
  static const std::string fallback_mono = "monospace";
  const bool ui = theme::ui_installed();
  return snapshot_of(*grid_, widgets::palette_now(), ui ? theme::ui().zoom : 1.0F,
                     ui ? theme::ui().mono : fallback_mono, hasFocus());
}

void GridView::paintEvent(QPaintEvent*) {
  grid_->ensure_poll();
  {
    // The inner block ends the painter before sync_tooltip moves and shows a child widget.
    QPainter p(this);
    paint_grid(p, QRectF(0, 0, width(), height()), snapshot());
  }
  sync_tooltip();
}

void GridView::wheelEvent(QWheelEvent* event) {
  // Pixel deltas are used as they come; otherwise 120 angle units make one notch. At 3 lines per
  // notch and rows of 24 px, one notch moves 72 px.
  QPointF d = event->pixelDelta();
  if (d.isNull())
    d = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * grid_->geom()->row_height;
  // Shift turns a vertical wheel sideways, unless the event already has a horizontal part.
  if (event->modifiers() & Qt::ShiftModifier && d.x() == 0) d = QPointF(d.y(), 0);
  if (grid_->wheel(static_cast<float>(d.x()), static_cast<float>(d.y()))) {
    event->accept();
  } else {
    event->ignore();  // to the enclosing views
  }
}

// The snapshot includes hasFocus(), so gaining or losing the focus needs a new frame.
void GridView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void GridView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace tavix::grid
