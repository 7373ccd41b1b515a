/*
 * Hosts a schema diagram in Qt: ErdTab holds the state and decides, while ErdCanvas and ErdView
 * pass Qt events to it and show the result. Input handlers finish with after_input, which brings
 * focus, fields, menu, editors and designer panels in line with the tab; events the tab sends
 * arrive in on_event and lead to sync, which also picks the error, loading or canvas page.
 * Loading, saving, clipboard and designer reach the tab as callbacks set up in the constructor.
 * Positions are passed in window coordinates, and paintEvent shifts them back.
 */
#include "erd/erd_view.hpp"

#include <QClipboard>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>
#include <optional>
#include <string>

#include "app/spawn.hpp"
#include "erd/canvas/qt_surface.hpp"
#include "erd/fk_popover.hpp"
#include "erd/menu_view.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/designer/state.hpp"
#include "erd/model/saved_writer.hpp"
#include "erd/review_panel.hpp"
#include "erd/search_list.hpp"
#include "keys/qt_keys.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/ddl/dialects.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/session/session.hpp"
#include "theme/ui.hpp"
#include "widgets/icons.hpp"
#include "widgets/spinner.hpp"

namespace tavix::erd {

namespace {

// Keeps the alpha channel, as #aarrggbb, which Qt style sheets accept; without it a translucent
// theme color would turn opaque.
QString css(const theme::Hsla& c) { return canvas::qcolor(c).name(QColor::HexArgb); }

/// Keeps the status line at the canvas area's bottom-left corner.
class StatusPlacer : public QObject {
 public:
  StatusPlacer(QWidget* area, QWidget* box) : QObject(area), box_(box) { area->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
      auto* area = static_cast<QWidget*>(watched);
      // In an area 600 high, a box 24 high lands at y 566, 10 above the bottom. Raising it keeps
      // widgets stacked later from covering it.
      box_->adjustSize();
      box_->move(12, area->height() - 10 - box_->height());
      box_->raise();
    }
    return false;
  }

 private:
  QWidget* box_;
};

// Holds the session until the console opened.
asio::awaitable<tavix_core::Result<std::shared_ptr<tavix_core::Console>>> open_console(
    std::shared_ptr<tavix_core::Session> session, std::string schema) {
  co_return co_await session->console(std::move(schema));
}

// The tab works in coordinates of the whole window, and canvas_bounds is recorded in the same
// ones, so pointer positions and cards can be compared directly.
canvas::Pt window_point(const QWidget* w, QPointF local) {
  QPointF p = w->mapTo(w->window(), local);
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

Qt::CursorShape shape_of(Cursor c) {
  switch (c) {
    case Cursor::OpenHand:
      return Qt::OpenHandCursor;
    case Cursor::Crosshair:
      return Qt::CrossCursor;
    case Cursor::PointingHand:
      return Qt::PointingHandCursor;
    case Cursor::Arrow:
      break;
  }
  return Qt::ArrowCursor;
}

std::optional<KeyPress> key_press(const QKeyEvent& e) {
  auto stroke = keys::keystroke_of(e);
  if (!stroke) return std::nullopt;
  return KeyPress{stroke->key, stroke->cmd, stroke->ctrl, stroke->alt, stroke->shift};
}

}  // namespace

ErdCanvas::ErdCanvas(ErdView* view) : QWidget(view), view_(view) {
  setObjectName("erd-canvas-paint");
  // Promises Qt that painting covers the whole widget, so Qt doesn't clear it first; pixels that
  // paintEvent left out would show stale content.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends moves just while a button is held, and hovering wouldn't work.
  setMouseTracking(true);
  // One shot of 16 ms, about 60 frames a second: requests made while it runs share the next
  // repaint.
  frame_.setSingleShot(true);
  frame_.setInterval(16);
  QObject::connect(&frame_, &QTimer::timeout, this, [this] { update(); });
}

void ErdCanvas::request_frame() {
  // A hidden canvas starts no timer, so an animation doesn't keep running unseen; showing the
  // widget paints it anyway.
  if (isVisible() && !frame_.isActive()) frame_.start();
}

void ErdCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    view_->tab().on_right(window_point(this, e->position()));
    view_->after_input();
    return;
  }
  if (e->button() != Qt::LeftButton && e->button() != Qt::MiddleButton) return QWidget::mousePressEvent(e);
  auto [x, y] = window_point(this, e->position());
  // The third field is the click count: 1 here, 2 in mouseDoubleClickEvent, which Qt calls in
  // place of the second press.
  Press p{x, y, 1, e->button() == Qt::MiddleButton ? Press::Button::Middle : Press::Button::Left,
          e->modifiers().testFlag(Qt::ShiftModifier)};
  view_->tab().on_down(p);
  view_->after_input();
}

void ErdCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  // For other buttons QWidget's default calls mousePressEvent, so a quick second right click still
  // reaches on_right.
  if (e->button() != Qt::LeftButton && e->button() != Qt::MiddleButton) return QWidget::mouseDoubleClickEvent(e);
  auto [x, y] = window_point(this, e->position());
  Press p{x, y, 2, e->button() == Qt::MiddleButton ? Press::Button::Middle : Press::Button::Left,
          e->modifiers().testFlag(Qt::ShiftModifier)};
  view_->tab().on_down(p);
  view_->after_input();
}

void ErdCanvas::mouseMoveEvent(QMouseEvent* e) {
  ErdTab& tab = view_->tab();
  // Qt's implicit grab sends moves here while a button is held, also
  // outside the widget; a move without a button ends the drag.
  if (tab.drag.kind != Drag::Kind::None) {
    if (e->buttons() == Qt::NoButton)
      tab.drag_end();
    else
      tab.drag_update(window_point(this, e->position()));
  } else {
    tab.on_hover(window_point(this, e->position()));
  }
  view_->after_input();
}

void ErdCanvas::mouseReleaseEvent(QMouseEvent* e) {
  ErdTab& tab = view_->tab();
  // buttons() no longer includes the button just released, so with two held, the drag goes on
  // until the last one is let go.
  if (tab.drag.kind == Drag::Kind::None || e->buttons() != Qt::NoButton) return;
  tab.drag_end();
  view_->after_input();
}

void ErdCanvas::wheelEvent(QWheelEvent* e) {
  QPointF d = e->pixelDelta();
  // Trackpads report pixels; a plain wheel reports just angles, 120 per notch, which becomes 24
  // pixels. An angle of -240 thus scrolls by -48.
  if (d.isNull()) d = QPointF(e->angleDelta()) / 120.0 * 24.0;
  // On macOS Qt reports Command as ControlModifier and Control as MetaModifier, so either key
  // counts there.
  bool cmd = e->modifiers().testFlag(Qt::ControlModifier) || e->modifiers().testFlag(Qt::MetaModifier);
  view_->tab().on_wheel(window_point(this, e->position()), static_cast<float>(d.x()), static_cast<float>(d.y()), cmd);
  e->accept();
  view_->after_input();
}

void ErdCanvas::leaveEvent(QEvent* e) {
  view_->tab().hover_exit();
  view_->after_input();
  QWidget::leaveEvent(e);
}

bool ErdCanvas::event(QEvent* e) {
  if (e->type() == QEvent::NativeGesture) {
    auto* g = static_cast<QNativeGestureEvent*>(e);
    // Trackpad pinches come as native gestures, for which QWidget has no handler of its own. The
    // value is a change in scale, not the total zoom.
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      view_->tab().on_pinch(window_point(this, g->position()), static_cast<float>(g->value()));
      view_->after_input();
      return true;
    }
  }
  return QWidget::event(e);
}

void ErdCanvas::paintEvent(QPaintEvent*) {
  ErdTab& tab = view_->tab();
  QPointF origin = mapTo(window(), QPointF(0, 0));
  // Recorded here, first: a widget never shown has a default size, not 0.
  *tab.canvas_bounds = canvas::RectF{static_cast<float>(origin.x()), static_cast<float>(origin.y()),
                                     static_cast<float>(width()), static_cast<float>(height())};
  const theme::Ui& ui = current_ui();
  canvas::Frame f = tab.render(ui);
  // Fit and jumps animate the zoom: the toolbar's percentage follows it.
  if (tab.zoom != painted_zoom_) {
    painted_zoom_ = tab.zoom;
    if (auto* toolbar = view_->toolbar()) toolbar->sync();
  }
  QPainter painter(this);
  // The frame is drawn in window coordinates, and this shift brings them back to the widget. With
  // the canvas at (200, 80) in the window, a card at (250, 100) is painted at (50, 20).
  painter.translate(-origin);
  canvas::paint_offscreen(painter, *tab.canvas_bounds, f, ui.mono);
  painter.end();
  if (view_->status_label()) {
    // Set just when it differs, because a new label text can trigger layout and another repaint,
    // here from within painting.
    QString text = QString::fromStdString(tab.status_text());
    if (view_->status_label()->text() != text) view_->status_label()->setText(text);
  }
}

ErdView::ErdView(ErdViewInit init, QWidget* parent)
    : QWidget(parent),
      dev_env_(init.env),
      read_only_(init.read_only || (init.session && init.session->config().read_only)) {
  setObjectName("erd-tab");
  setFocusPolicy(Qt::StrongFocus);
  ErdTabInit ti;
  ti.schema = init.schema;
  ti.focus = init.focus;
  ti.table_stats = std::move(init.table_stats);
  ti.saved = SavedWriter::shared().load(init.profile_id, init.schema);
  ErdTabEnv env;
  env.measure = canvas::measure_kind;
  if (init.session) {
    env.dialect = &tavix_core::ddl::dialect_for(init.session->driver());
    env.server = tavix_core::ddl::ServerInfo::parse(init.session->version());
  }
  env.env = init.env;
  if (init.session) {
    env.production = init.session->config().environment == tavix_core::config::Environment::Production;
    env.safe_mode = init.session->config().safe_mode;
  }
  // The tab's callbacks that need the view go through this guarded pointer, which turns null once
  // the view is destroyed; they then do nothing.
  QPointer<ErdView> self(this);
  if (init.load) {
    env.load = init.load;
  } else {
    env.load = [this, session = init.session, schema = init.schema](
                   bool refresh, std::function<void(tavix_core::Result<CatalogPtr>)> done) {
      // Answers before returning, so `done` can run while the tab is still inside its load call.
      if (!session) return done(tavix_core::Error::friendly("Not connected."));
      ui::spawn(this, tavix_core::catalog::load(session, schema, refresh), std::move(done));
    };
  }
  env.store = [profile = init.profile_id, schema = init.schema](const tavix_core::erd::ErdSaved& s) {
    SavedWriter::shared().store(profile, schema, s);
  };
  env.send = [self](const app::TabEvent& e) {
    if (self) self->on_event(e);
  };
  env.request_frame = [self] {
    if (self && self->canvas_) self->canvas_->request_frame();
  };
  env.clipboard = [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
  env.export_file = [self](std::optional<std::string> path, bool png) {
    if (self) self->start_export(std::move(path), png);
  };
  // Without this factory the tab is given no way to make a designer, so a read-only view, or one
  // without a session, can't edit.
  if (init.session && !read_only_) {
    // The designer's console, loads and apply end with the view; a designer
    // gone by then drops their results itself.
    env.make_designer = [this, session = init.session, schema = init.schema, dev_connection = init.dev_connection] {
      designer::StateEnv de;
      de.dialect = &tavix_core::ddl::dialect_for(session->driver());
      de.meta.server = tavix_core::ddl::ServerInfo::parse(session->version());
      de.schema = schema;
      // Needs tab_, so the factory must not be called before the tab is built. The designer gets
      // the catalog the tab holds at that moment.
      de.catalog = tab_->catalog;
      // Has to come before load and apply are set up: they copy de.meta.server, so quoting set
      // later wouldn't reach them.
      de.meta.server.quoting = session->value_quoting();
      de.open_console = [this, session, schema](std::function<void(designer::Opened)> done) {
        ui::spawn(this, open_console(session, schema),
                  [done = std::move(done)](tavix_core::Result<std::shared_ptr<tavix_core::Console>> r) {
                    designer::Opened out;
                    if (!r.ok())
                      out.error = r.error().text();
                    else
                      out.console = std::move(r).value();
                    done(std::move(out));
                  });
      };
      de.load = [this, session, schema, server = de.meta.server](std::shared_ptr<tavix_core::Console> console,
                                                                 std::optional<std::string> table,
                                                                 std::function<void(designer::Loaded)> done) {
        ui::spawn(
            this, tavix_core::ddl::load_on(session, std::move(console), schema, std::move(table), server),
            [done = std::move(done)](
                tavix_core::Result<std::pair<tavix_core::ddl::ServerMeta, std::optional<tavix_core::ddl::TableDesign>>>
                    r) {
              designer::Loaded out;
              if (!r.ok()) {
                out.error = r.error().text();
              } else {
                auto read = std::move(r).value();
                out.meta = std::move(read.first);
                out.design = std::move(read.second);
              }
              done(std::move(out));
            });
      };
      de.apply = [this, server = de.meta.server](
                     std::shared_ptr<tavix_core::Console> console, std::vector<std::string> statements,
                     tavix_core::ddl::StatementBuilder build, std::function<void(designer::RunResult)> done) {
        // A given builder wins, and the fixed list is then unused. Without one, the list is
        // wrapped in a builder that ignores the server info, so both kinds run through
        // execute_built.
        if (!build)
          build = [statements = std::move(statements)](const tavix_core::ddl::ServerInfo&) { return statements; };
        ui::spawn(this, tavix_core::ddl::execute_built(std::move(console), server, std::move(build)),
                  [done = std::move(done)](tavix_core::Result<tavix_core::ddl::Executed> r) {
                    designer::RunResult out;
                    if (!r.ok())
                      out.task_failure = r.error().text();
                    else
                      out.executed = std::move(r).value();
                    done(std::move(out));
                  });
      };
      // With `this` as the context, a timer that comes due after the view is gone calls nothing.
      de.after = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };
      de.review_view = [this](QWidget* parent) -> QWidget* { return new ReviewPanel(*tab_, parent); };
      de.popover_view = [this](QWidget* parent) -> QWidget* { return new FkPopover(*tab_, parent); };
      de.port = session->config().port;
      de.dev_connection = dev_connection;
      de.log = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
      return std::make_unique<designer::State>(std::move(de));
    };
  }
  // The tab has to exist before build, as the toolbar and the search list take a reference to it.
  // The load comes last: it can answer before it returns, and on_event then syncs widgets that
  // have to be there.
  tab_ = std::make_unique<ErdTab>(std::move(ti), std::move(env));
  build();
  sync();
  tab_->load(false);
}

// The tab is closed while the view's members still exist, before tab_ itself is destroyed.
ErdView::~ErdView() { tab_->close(); }

// The widgets are synced first, so a receiver of tab_event finds the view in its new state.
void ErdView::on_event(const app::TabEvent& e) {
  sync();
  Q_EMIT tab_event(e);
}

// Stacks three pages, error, loading and canvas, of which sync shows one. The colors used here are
// read from the palette once, while building.
void ErdView::build() {
  const auto& p = current_ui().palette;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_toolbar());
  row_ = new QHBoxLayout;
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  root->addLayout(row_, 1);
  body_ = new QStackedWidget(this);
  row_->addWidget(body_, 1);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, canvas::qcolor(p.bg_app()));
  setPalette(pal);

  error_view_ = new QWidget(body_);
  error_view_->setObjectName("erd-error");
  auto* ev = new QVBoxLayout(error_view_);
  ev->setAlignment(Qt::AlignCenter);
  ev->setSpacing(8);
  auto* warn = new QLabel(error_view_);
  warn->setFixedSize(22, 22);
  warn->setPixmap(QPixmap::fromImage(widgets::icon_mask("triangle-alert", 22)));
  {
    QImage img(22, 22, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter ip(&img);
    widgets::paint_icon(ip, QRectF(0, 0, 22, 22), "triangle-alert", canvas::qcolor(p.danger()));
    ip.end();
    warn->setPixmap(QPixmap::fromImage(img));
  }
  ev->addWidget(warn, 0, Qt::AlignHCenter);
  error_text_ = new QLabel(error_view_);
  error_text_->setObjectName("erd-error-text");
  error_text_->setTextFormat(Qt::PlainText);
  error_text_->setWordWrap(true);
  error_text_->setAlignment(Qt::AlignCenter);
  error_text_->setStyleSheet(QString("color: %1;").arg(css(p.text_muted())));
  ev->addWidget(error_text_, 0, Qt::AlignHCenter);
  body_->addWidget(error_view_);

  loading_view_ = new QWidget(body_);
  loading_view_->setObjectName("erd-loading");
  auto* lv = new QVBoxLayout(loading_view_);
  lv->setAlignment(Qt::AlignCenter);
  lv->setSpacing(10);
  lv->addWidget(new widgets::Spinner(theme::PaletteEntry::Accent, 18, loading_view_), 0, Qt::AlignHCenter);
  loading_text_ = new QLabel(loading_view_);
  loading_text_->setObjectName("erd-loading-text");
  loading_text_->setTextFormat(Qt::PlainText);
  loading_text_->setStyleSheet(QString("color: %1; font-size: 12px;").arg(css(p.text_dim())));
  lv->addWidget(loading_text_, 0, Qt::AlignHCenter);
  body_->addWidget(loading_view_);

  area_ = new QWidget(body_);
  area_->setObjectName("erd-canvas");
  area_->setMinimumWidth(0);
  auto* al = new QVBoxLayout(area_);
  al->setContentsMargins(0, 0, 0, 0);
  canvas_ = new ErdCanvas(this);
  // The constructor takes the ErdView because events go to it, but the widget belongs inside the
  // area, so it's moved there afterwards.
  canvas_->setParent(area_);
  al->addWidget(canvas_);
  status_box_ = new QWidget(area_);
  status_box_->setObjectName("erd-status");
  status_box_->setAttribute(Qt::WA_StyledBackground);
  status_box_->setFixedHeight(24);
  // The rule names #erd-status so that the border doesn't spread to the labels inside. The
  // background keeps 85% of the panel's opacity, so the diagram shows through a little.
  status_box_->setStyleSheet(
      QString("#erd-status { background: %1; border: 1px solid %2; border-radius: 6px; }"
              "#erd-status QLabel { color: %3; font-size: 11px; background: transparent; }")
          .arg(css(theme::with_alpha(p.bg_panel(), p.bg_panel().a * 0.85f)), css(p.border()), css(p.text_dim())));
  auto* sl = new QHBoxLayout(status_box_);
  sl->setContentsMargins(10, 0, 10, 0);
  sl->setSpacing(10);
  status_ = new QLabel(status_box_);
  status_->setObjectName("erd-status-text");
  status_->setTextFormat(Qt::PlainText);
  sl->addWidget(status_);
  auto* divider = new QWidget(status_box_);
  divider->setFixedSize(1, 12);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(QString("background: %1;").arg(css(p.border())));
  sl->addWidget(divider);
  hint_ = new QLabel(status_box_);
  hint_->setObjectName("erd-status-hint");
  hint_->setTextFormat(Qt::PlainText);
  sl->addWidget(hint_);
  new StatusPlacer(area_, status_box_);
  hits_ = new SearchList(
      *tab_,
      [this](std::size_t k) {
        tab_->choose_hit(k);
        after_input();
      },
      area_);
  // The list isn't part of the area's layout, so it floats over the canvas at this fixed spot.
  hits_->move(10, 4);
  body_->addWidget(area_);
}

QWidget* ErdView::build_toolbar() {
  toolbar_ = new ErdToolbar(
      *tab_, read_only_, [this] { after_input(); }, this);
  search_ = toolbar_->search();
  filter_ = toolbar_->filter();
  for (auto* f : {search_, filter_}) f->installEventFilter(this);
  // textEdited fires for typing but not for setText, so after_input can write the tab's search
  // text back without starting another search.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    tab_->update_search(text.toStdString());
    after_input();
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    tab_->search_enter();
    after_input();
  });
  connect(filter_, &QLineEdit::textEdited, this, [this](const QString& text) {
    tab_->filter_text = text.toStdString();
    tab_->update_visible();
    after_input();
  });
  return toolbar_;
}

void ErdView::keyPressEvent(QKeyEvent* e) {
  auto k = key_press(*e);
  if (k && tab_->on_key(*k, KeyPlace::Tab)) {
    after_input();
    return;
  }
  QWidget::keyPressEvent(e);
}

void ErdView::keyReleaseEvent(QKeyEvent* e) {
  // While a key is held, auto-repeat sends releases too; acting on them would tell the tab too
  // early that Space is up.
  if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
    tab_->key_up("space");
    after_input();
    return;
  }
  QWidget::keyReleaseEvent(e);
}

bool ErdView::field_key(QLineEdit* field, QKeyEvent* e) {
  auto k = key_press(*e);
  if (!k) return false;
  // Only Escape leaves a field for the diagram: its characters stay there.
  if (k->key != "escape") return false;
  tab_->on_key(*k, field == search_ ? KeyPlace::Search : KeyPlace::Filter);
  after_input();
  return true;
}

bool ErdView::eventFilter(QObject* watched, QEvent* e) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field && (field == search_ || field == filter_)) {
    if (e->type() == QEvent::KeyPress) return field_key(field, static_cast<QKeyEvent*>(e));
    if (e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      // Space may be pressed in the diagram and released after the focus has moved to a field, and
      // the tab still has to learn of it. The field gets the event as well.
      if (k->key() == Qt::Key_Space && !k->isAutoRepeat()) {
        tab_->key_up("space");
        after_input();
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}

// Tab methods change the tab's own state; this carries the result over to the widgets. Unlike sync
// it serves focus requests, the menu and the cursor shape, but doesn't switch pages.
void ErdView::after_input() {
  if (auto place = tab_->focus_request) {
    tab_->focus_request.reset();
    if (*place == KeyPlace::Search) {
      search_->setFocus(Qt::ShortcutFocusReason);
      search_->selectAll();
    } else if (*place == KeyPlace::Tab && !tab_->inline_edit) {
      // Not done while an inline editor is open, since taking the focus from it would commit it.
      setFocus(Qt::OtherFocusReason);
    }
  }
  QString text = QString::fromStdString(tab_->search_text);
  // The comparison keeps the text cursor in place while the user types, as setText moves it to the
  // end.
  if (search_->text() != text) search_->setText(text);
  // Leaves 4 pixels above and below the list: an area 600 high gives 592. In a very low area the
  // list still gets 38.
  if (hits_) hits_->sync(std::max(area_->height() - 8, 38));
  area_->setCursor(shape_of(tab_->cursor()));
  sync_menu();
  sync_inline();
  sync_designer();
  if (toolbar_) toolbar_->sync();
  canvas_->update();
}

// Creates or drops two widgets to match the designer: the review panel beside the canvas and the
// relationship popover over it. `d` is null when the tab has no designer, and both are then
// removed.
void ErdView::sync_designer() {
  designer::Designer* d = tab_->designer.get();
  if (d && d->review()) {
    if (!review_) {
      review_ = qobject_cast<ReviewPanel*>(d->render_review(this));
      if (review_) row_->addWidget(review_);
    }
    if (review_) review_->sync();
  } else if (review_) {
    // Deletion is put off because this may run from within one of the panel's own handlers;
    // clearing the pointer at once keeps the next sync from using the old widget.
    review_->deleteLater();
    review_.clear();
  }
  auto* state = dynamic_cast<designer::State*>(d);
  if (state && state->pop()) {
    // A new serial means that another popover replaced the one shown, so it gets a fresh widget
    // instead of the old one's contents.
    if (!popover_ || popover_serial_ != state->pop_serial()) {
      if (popover_) popover_->deleteLater();
      popover_ = qobject_cast<FkPopover*>(d->render_fk_popover(area_));
      popover_serial_ = state->pop_serial();
      if (popover_) popover_->show();
    }
    if (popover_) {
      popover_->sync();
      const auto& b = *tab_->canvas_bounds;
      QPoint origin = canvas_->mapTo(area_, QPoint(0, 0));
      // The popover ends above the status line, its buttons clear of it.
      const float above_status = static_cast<float>(status_box_->y() - origin.y());
      // With a canvas 600 high and the status line at y 566, the popover gets 566 to fit into. The
      // result is relative to the canvas, and origin turns it into area coordinates.
      auto [left, top] = designer::popover_place(state->pop()->anchor, b.x, b.y, b.w, std::min(b.h, above_status),
                                                 static_cast<float>(popover_->sizeHint().height()));
      popover_->move(origin.x() + static_cast<int>(left), origin.y() + static_cast<int>(top));
      popover_->raise();
    }
  } else if (popover_) {
    popover_->deleteLater();
    popover_.clear();
  }
}

// Keeps at most one current editor, matched to inline_edit by serial: with the same serial the
// widget is updated, with another it's replaced.
void ErdView::sync_inline() {
  if (!tab_->inline_edit) {
    if (inline_view_) inline_view_->deleteLater();
    inline_view_.clear();
    return;
  }
  // The editor's box reads the cards: a table or column staged just now
  // (or whose design arrived just now) is laid out first.
  if (tab_->needs_layout) tab_->layout_pass();
  if (!inline_view_ || inline_view_->serial() != tab_->inline_edit->serial) {
    if (inline_view_) inline_view_->deleteLater();
    inline_view_ = new InlineView(
        *tab_, [this] { after_input(); }, area_);
    // Synced first, then focused: focus_inline can lead to this editor being closed, so nothing
    // here may use it afterwards.
    inline_view_->sync();
    focus_inline();
    return;
  }
  // Read before sync, which can make the editor visible; the change from hidden to visible is the
  // moment to focus it.
  const bool placed = inline_view_->isVisible();
  inline_view_->sync();
  // An editor opened before its column arrived takes the keys once placed.
  if (!placed && inline_view_->isVisible()) focus_inline();
}

void ErdView::focus_inline() {
  // Taking the focus commits the editor that had it, which may close this one.
  QPointer<InlineView> shown = inline_view_;
  shown->field()->setFocus(Qt::OtherFocusReason);
  if (shown) shown->field()->selectAll();
}

// Builds a new widget just when the menu's serial has changed; repeat calls for the same menu
// leave the open one and its state alone.
void ErdView::sync_menu() {
  if (!tab_->menu) {
    if (menu_view_) menu_view_->deleteLater();
    menu_view_.clear();
    return;
  }
  if (menu_view_ && menu_shown_ == tab_->menu_serial) return;
  if (menu_view_) menu_view_->deleteLater();
  menu_shown_ = tab_->menu_serial;
  menu_view_ = new MenuView(
      *tab_->menu,
      [self = QPointer<ErdView>(this)](const MenuAct& act, std::optional<std::string> value) {
        // The view is checked here and again in the queued call, which runs later, when the view
        // may be gone.
        if (!self) return;
        // The menu's widget goes with the menu; run after this press returns.
        QMetaObject::invokeMethod(
            self.data(),
            [self, act, value] {
              if (!self) return;
              self->tab_->run_menu(act, value);
              self->after_input();
            },
            Qt::QueuedConnection);
      },
      area_);
  auto [left, top] = menu_place(*tab_->menu, *tab_->canvas_bounds);
  menu_view_->move(static_cast<int>(left), static_cast<int>(top));
  menu_view_->show();
  menu_view_->raise();
}

// Refreshes the view after changes that come from the tab, such as a finished load. Focus requests
// and the menu are left to after_input.
void ErdView::sync() {
  // The load error wins over loading, loading over the canvas.
  if (tab_->error) {
    error_text_->setText(QString::fromStdString(*tab_->error));
    body_->setCurrentWidget(error_view_);
  } else if (!tab_->catalog) {
    loading_text_->setText(QString::fromStdString("Reading the schema of " + tab_->schema + "\xE2\x80\xA6"));
    body_->setCurrentWidget(loading_view_);
  } else {
    body_->setCurrentWidget(area_);
  }
  if (hits_) hits_->sync(std::max(area_->height() - 8, 38));
  if (toolbar_) toolbar_->sync();
  status_->setText(QString::fromStdString(tab_->status_text()));
  hint_->setText(QString::fromStdString(tab_->status_hint()));
  // StatusPlacer reacts to changes of the area, but a new text changes the box's own width, so the
  // same placement is repeated here.
  status_box_->adjustSize();
  status_box_->move(12, area_->height() - 10 - status_box_->height());
  sync_inline();
  sync_designer();
  canvas_->update();
}

}  // namespace tavix::erd
