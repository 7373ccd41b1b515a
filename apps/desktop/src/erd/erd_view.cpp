#include "erd/erd_view.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/spawn.hpp"
#include "erd/canvas/qt_surface.hpp"
#include "erd/saved_writer.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/session/session.hpp"
#include "theme/ui.hpp"
#include "widgets/icons.hpp"
#include "widgets/spinner.hpp"

namespace tavix::erd {

namespace {

const theme::Ui& current_ui() {
  static const theme::Ui fallback;
  return theme::ui_installed() ? theme::ui() : fallback;
}

QString css(const theme::Hsla& c) { return canvas::qcolor(c).name(QColor::HexArgb); }

/// Keeps the status line at the canvas area's bottom-left corner.
class StatusPlacer : public QObject {
 public:
  StatusPlacer(QWidget* area, QWidget* box) : QObject(area), box_(box) { area->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
      auto* area = static_cast<QWidget*>(watched);
      box_->adjustSize();
      box_->move(12, area->height() - 10 - box_->height());
      box_->raise();
    }
    return false;
  }

 private:
  QWidget* box_;
};

}  // namespace

ErdCanvas::ErdCanvas(ErdView* view) : QWidget(view), view_(view) {
  setObjectName("erd-canvas-paint");
  setAttribute(Qt::WA_OpaquePaintEvent);
  frame_.setSingleShot(true);
  frame_.setInterval(16);
  QObject::connect(&frame_, &QTimer::timeout, this, [this] { update(); });
}

void ErdCanvas::request_frame() {
  if (isVisible() && !frame_.isActive()) frame_.start();
}

void ErdCanvas::paintEvent(QPaintEvent*) {
  ErdTab& tab = view_->tab();
  QPointF origin = mapTo(window(), QPointF(0, 0));
  // Recorded here, first: a widget never shown has a default size, not 0.
  *tab.canvas_bounds = canvas::RectF{static_cast<float>(origin.x()), static_cast<float>(origin.y()),
                                     static_cast<float>(width()), static_cast<float>(height())};
  const theme::Ui& ui = current_ui();
  canvas::Frame f = tab.render(ui);
  QPainter painter(this);
  painter.translate(-origin);
  {
    canvas::QtSurface surface(painter, ui.mono);
    canvas::paint(surface, *tab.canvas_bounds, f);
  }
  painter.end();
  if (view_->status_label()) {
    QString text = QString::fromStdString(tab.status_text());
    if (view_->status_label()->text() != text) view_->status_label()->setText(text);
  }
}

ErdView::ErdView(ErdViewInit init, QWidget* parent) : QWidget(parent) {
  setObjectName("erd-tab");
  ErdTabInit ti;
  ti.schema = init.schema;
  ti.focus = init.focus;
  ti.table_stats = std::move(init.table_stats);
  ti.saved = SavedWriter::shared().load(init.profile_id, init.schema);
  ErdTabEnv env;
  env.measure = canvas::measure_kind;
  env.env = init.env;
  QPointer<ErdView> self(this);
  if (init.load) {
    env.load = init.load;
  } else {
    env.load = [this, session = init.session, schema = init.schema](
                   bool refresh, std::function<void(tavix_core::Result<CatalogPtr>)> done) {
      if (!session) return done(tavix_core::Error::friendly("Not connected."));
      ui::spawn(this, tavix_core::catalog::load(session, schema, refresh),
                [done = std::move(done)](tavix_core::Result<tavix_core::Result<CatalogPtr>> r) {
                  if (!r.ok()) return done(r.error());
                  done(std::move(r).value());
                });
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
  tab_ = std::make_unique<ErdTab>(std::move(ti), std::move(env));
  build();
  sync();
  tab_->load(false);
}

ErdView::~ErdView() { tab_->close(); }

void ErdView::on_event(const app::TabEvent& e) {
  sync();
  Q_EMIT tab_event(e);
}

void ErdView::build() {
  const auto& p = current_ui().palette;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  root->addLayout(row, 1);
  body_ = new QStackedWidget(this);
  row->addWidget(body_, 1);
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
  canvas_->setParent(area_);
  al->addWidget(canvas_);
  status_box_ = new QWidget(area_);
  status_box_->setObjectName("erd-status");
  status_box_->setAttribute(Qt::WA_StyledBackground);
  status_box_->setFixedHeight(24);
  status_box_->setStyleSheet(QString("#erd-status { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                     "#erd-status QLabel { color: %3; font-size: 11px; background: transparent; }")
                                 .arg(css(theme::with_alpha(p.bg_panel(), p.bg_panel().a * 0.85f)), css(p.border()),
                                      css(p.text_dim())));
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
  body_->addWidget(area_);
}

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
  status_->setText(QString::fromStdString(tab_->status_text()));
  hint_->setText(QString::fromStdString(tab_->status_hint()));
  status_box_->adjustSize();
  status_box_->move(12, area_->height() - 10 - status_box_->height());
  if (tab_->designer) {
    if (!review_) review_ = tab_->designer->render_review(this);
    if (review_) static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())->addWidget(review_);
  } else if (review_) {
    review_->deleteLater();
  }
  canvas_->update();
}

}  // namespace tavix::erd
