/*
 * Shows a server's processes in a grid or its status as a dashboard of cards, and lets the user
 * kill a query or connection. A timer asks `Ticker` which fetch to start; the answer comes back
 * through `apply_list` or `apply_status`, which store it and call `sync` to bring the widgets in
 * line. User actions may start fetches of their own alongside the timer's, so each one carries a
 * number that decides whether its answer still counts. The toolbar and cards are rebuilt only when
 * their structure changes and are otherwise updated in place.
 */
#include "server/server_tab.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "app/qt_foreground.hpp"
#include "app/spawn.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/commit_outcome.hpp"
#include "tavix/session/session.hpp"
#include "theme/registry.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::server {

using theme::PaletteEntry;
namespace te = app::tab_event;

namespace {

// Resolves against the palette in force at the call, so a style sheet built from it keeps the old
// colour after a theme change until it is built again.
QColor now(PaletteEntry e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

QString rgba(PaletteEntry e) {
  QColor c = now(e);
  return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel* text(const std::string& t, int px, PaletteEntry color, QWidget* parent, int weight = 400) {
  auto* l = new QLabel(QString::fromStdString(t), parent);
  // Without this QLabel guesses the format and could render text that looks like markup as rich
  // text.
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QString("font-size: %1px; color: %2; font-weight: %3;").arg(px).arg(rgba(color)).arg(weight));
  return l;
}

}  // namespace

// Each function holds a share of the session, which thus lives as long as any copy of them.
// Building them does not touch the session but calling them does, so a tab without a session needs
// its own `work`.
ServerWork ServerWork::of(std::shared_ptr<tavix_core::Session> session) {
  ServerWork w;
  // The polls run where their engine reads best.
  w.processlist = [session](QObject* owner, ListDone done) {
    ui::spawn(owner, session->server_reads_executor(), session->processlist(), std::move(done));
  };
  w.status = [session](QObject* owner, StatusDone done) {
    ui::spawn(owner, session->server_reads_executor(), session->status(), std::move(done));
  };
  w.kill = [session](QObject* owner, std::uint64_t id, bool connection, KillDone done) {
    ui::spawn(owner, session->kill(id, connection), std::move(done));
  };
  return w;
}

Sparkline::Sparkline(std::vector<double> series, PaletteEntry color, QWidget* parent)
    : QWidget(parent), series_(std::move(series)), color_(color) {
  setObjectName("sparkline");
  setFixedHeight(44);
  setMinimumWidth(60);
}

void Sparkline::set_series(std::vector<double> series, PaletteEntry color) {
  // Equal data needs no repaint, which spares the cards whose series did not change.
  if (series == series_ && color == color_) return;
  series_ = std::move(series);
  color_ = color;
  update();
}

void Sparkline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto bars = sparkline_bars(series_);
  double gap = 2;
  // `sparkline_bars` returns 60 slots whatever the series holds, so the divisor is not zero. A
  // width of 298 leaves 298 - 118 = 180 px, or 3 px a bar. Below 118 px `w` turns negative: bars
  // are then drawn 0.5 wide, while the step `w + gap` stays positive and still spreads them over
  // the widget.
  double w = (width() - gap * static_cast<double>(bars.size() - 1)) / static_cast<double>(bars.size());
  QColor fill = now(color_);
  fill.setAlphaF(fill.alphaF() * 0.75f);
  QColor empty = now(PaletteEntry::Border);
  double x = 0;
  for (const Bar& b : bars) {
    QRectF r(x, height() - b.height, std::max(w, 0.5), b.height);
    if (b.placeholder) {
      p.fillRect(r, empty);
    } else {
      QPainterPath path;
      double rad = std::min(1.5, b.height / 2);
      // The rectangle reaches below the bar by one radius and the clip cuts that part off, leaving
      // round corners at the top and a flat base. The radius is at most half the height, so a bar
      // 1 px high gets 0.5.
      path.addRoundedRect(r.adjusted(0, 0, 0, rad), rad, rad);
      p.save();
      p.setClipRect(r);
      p.fillPath(path, fill);
      p.restore();
    }
    x += w + gap;
  }
}

// `session_` has to be initialised before the driver and the work: both read it, and
// `init.session` is empty after the move.
ServerTab::ServerTab(ServerTabInit init, QWidget* parent)
    : QWidget(parent),
      session_(std::move(init.session)),
      driver_(session_ ? session_->driver() : init.driver),
      work_(init.work ? std::move(*init.work) : ServerWork::of(session_)) {
  setObjectName("server-tab");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QString("QWidget#server-tab { background: %1; }"
                        "QWidget#server-toolbar { background: %2; border-bottom: 1px solid %3; }")
                    .arg(rgba(PaletteEntry::BgApp), rgba(PaletteEntry::BgPanel), rgba(PaletteEntry::Border)));
  grid_ = grid::DataGrid::create(grid::OwnerKind::List, ui::foreground(), std::move(init.grid));
  // The grid is shared through `shown_grid` and can outlive the tab, so its callback holds a weak
  // pointer.
  QPointer<ServerTab> self(this);
  // The selection, and what the grid's menus show (toasts, the value viewer, export).
  grid_subscription_ = grid_->subscribe([self](const grid::GridEvent& e) {
    if (!self) return;
    if (auto passed = grid::passed_on(e)) Q_EMIT self->tab_event(*passed);
  });
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName("server-toolbar");
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedHeight(36);
  // A narrow tab cuts the row at its right end; "srv-more" lists the buttons cut off.
  bar_ = new widgets::OverflowRow("srv-more", bar);
  auto* outer = new QHBoxLayout(bar);
  outer->setContentsMargins(0, 0, 4, 0);
  outer->addWidget(bar_);
  toolbar_ = bar_->row();
  toolbar_->setContentsMargins(8, 0, 8, 0);
  toolbar_->setSpacing(4);
  col->addWidget(bar);
  content_ = new QStackedWidget(this);
  content_->setMinimumHeight(0);
  table_ = new grid::GridView(grid_, content_);
  table_->setObjectName("server-grid");
  content_->addWidget(table_);
  auto* dash = new QScrollArea(content_);
  dash->setObjectName("dash");
  dash->setWidgetResizable(true);
  dash->setFrameShape(QFrame::NoFrame);
  dash_ = dash;
  content_->addWidget(dash_);
  col->addWidget(content_, 1);
  timer_ = new QTimer(this);
  timer_->setInterval(init.interval_ms);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_->start();
  // The first tick runs at once.
  QTimer::singleShot(0, this, [this] { tick(); });
  // The cards' colours are resolved when they are built.
  QObject::connect(&theme::notifier(), &theme::ThemeNotifier::applied, this, [this] {
    // With the list in front nothing is rebuilt now; the empty card list makes `update_dashboard`
    // fail at the next switch, and the dashboard is then built in the new colours.
    dash_cards_.clear();
    if (ticker_.dashboard) build_dashboard();
  });
  sync();
}

ServerTab::~ServerTab() = default;

// The dynamic property "shown" tells the tab whether it is visible. The timer keeps running while
// it is hidden, but its ticks then start no fetch.
bool ServerTab::event(QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "shown")
    ticker_.visible = property("shown").toBool();
  return QWidget::event(event);
}

std::shared_ptr<grid::DataGrid> ServerTab::shown_grid() const { return ticker_.dashboard ? nullptr : grid_; }

void ServerTab::focus_grid() {
  if (!ticker_.dashboard) table_->setFocus();
}

void ServerTab::tick() {
  auto kind = ticker_.tick();
  if (!kind) return;
  if (*kind == Ticker::Kind::Status)
    poll_status();
  else
    refresh();
}

// Does not ask `idle`, so a click or a finished kill gets a fresh list even while a slower fetch
// runs. The callback holds the bare `this`, so the work must drop it once its owner is gone.
void ServerTab::refresh() {
  std::uint64_t n = ticker_.start(Ticker::Kind::List);
  work_.processlist(this, [this, n](tavix_core::Result<std::vector<ProcessInfo>> r) { apply_list(std::move(r), n); });
}

void ServerTab::poll_status() {
  std::uint64_t n = ticker_.start(Ticker::Kind::Status);
  work_.status(this, [this, n](tavix_core::Result<ServerStatus> r) { apply_status(std::move(r), n); });
}

void ServerTab::apply_list(tavix_core::Result<std::vector<ProcessInfo>> result, std::uint64_t number) {
  // `finish` has to come first in the test: it must also run for a failed fetch, or the ticker
  // would count that fetch as running for good. After a failure the old rows stay.
  if (!ticker_.finish(Ticker::Kind::List, number) || !result.ok()) return;
  processes_ = std::move(result).value();
  // The selection follows its process by id.
  grid_->set_static(process_columns(), process_rows(processes_), 0);
  sync();
}

void ServerTab::apply_status(tavix_core::Result<ServerStatus> result, std::uint64_t number) {
  if (!ticker_.finish(Ticker::Kind::Status, number) || !result.ok()) return;
  ServerStatus next = std::move(result).value();
  // The first answer only sets the base, so the first sample needs a second one. A failed poll
  // leaves `status_` alone, and the next sample then averages over the longer gap: answers at 0 s
  // and 4 s divide by 4.
  if (status_) push_sample(samples_, sample_between(*status_, next));
  status_ = next;
  sync();
}

void ServerTab::set_dashboard(bool dashboard) {
  ticker_.dashboard = dashboard;
  // Fetches at once rather than waiting for the next tick, even if a fetch of that kind is still
  // running.
  if (dashboard)
    poll_status();
  else
    refresh();
  // `shown_grid` answers differently from here on, so whatever follows the selection has to look
  // again.
  Q_EMIT tab_event(te::SelectionChanged{});
  sync();
}

void ServerTab::toggle_auto() {
  ticker_.auto_refresh = !ticker_.auto_refresh;
  sync();
}

void ServerTab::toast(std::string t) { Q_EMIT tab_event(te::Toast{std::move(t)}); }

void ServerTab::kill(bool connection) {
  auto id = kill_id(grid_->current_row());
  if (!id) {
    toast("Select a process first");
    return;
  }
  KillPrompt prompt = kill_prompt(*id, connection, processes_);
  QPointer<ServerTab> self(this);
  auto work = work_.kill;
  // The id is fixed when the prompt opens. The list may refresh or the selection move while the
  // dialog is up, and the kill still goes to the process named in its title.
  std::uint64_t target = *id;
  auto action = [self, work, target, connection] {
    if (!self || !work) return;
    work(self, target, connection, [self, target](tavix_core::Status outcome) {
      if (!self) return;
      if (outcome.ok())
        self->toast(fmt::format("Killed {}", target));
      else
        Q_EMIT self->tab_event(te::ShowModal{app::Modal::message("Kill failed", outcome.error().text())});
      // Runs after a failure as well, since the process may have ended by itself and the list
      // should show it.
      self->refresh();
    });
  };
  Q_EMIT tab_event(te::ShowModal{app::Modal::confirm(prompt.title, prompt.body, prompt.button, action, true)});
}

void ServerTab::dev_kill_sleep() {
  // Developer hooks never stop work on a server at the usual MySQL port.
  if (session_ && session_->config().port == 3306) return;
  // Searches the last list fetched, not the server's present state, and asks for no confirmation;
  // passing false below ends the query and not its connection.
  auto id = sleeping_process(processes_);
  if (!id) {
    toast("No SLEEP() query to kill");
    return;
  }
  std::uint64_t target = *id;
  QPointer<ServerTab> self(this);
  work_.kill(this, target, false, [self, target](tavix_core::Status outcome) {
    if (!self) return;
    self->toast(outcome.ok() ? fmt::format("Killed query on connection {}", target)
                             : fmt::format("Kill failed: {}", outcome.error().text()));
    self->refresh();
  });
}

void ServerTab::sync() {
  // The toolbar's buttons change only with the view and the auto flag.
  int shape = (ticker_.dashboard ? 1 : 0) | (ticker_.auto_refresh ? 2 : 0);
  if (shape != toolbar_shape_) {
    toolbar_shape_ = shape;
    build_toolbar();
  } else if (count_) {
    count_->setText(QString::fromStdString(fmt::format("{} processes", processes_.size())));
  }
  content_->setCurrentWidget(ticker_.dashboard ? dash_ : static_cast<QWidget*>(table_));
  if (ticker_.dashboard && !update_dashboard()) build_dashboard();
}

// Refills the existing cards and returns false when they don't fit, in which case the caller
// builds them anew. All checks come before the first change, so a false return leaves the cards
// untouched.
bool ServerTab::update_dashboard() {
  std::vector<Card> cards = dashboard_cards(driver_, status_, samples_);
  // The "collecting" note goes with the first sample; it never comes back.
  if (cards.size() != dash_cards_.size() || (samples_.empty() && !collecting_)) return false;
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (cards[i].label != dash_cards_[i].label) return false;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    Card& c = cards[i];
    const DashCard& d = dash_cards_[i];
    d.value->setText(QString::fromStdString(c.value));
    d.sub->setText(QString::fromStdString(c.sub));
    // The series can be moved out because the card is a local copy that is not read again.
    d.line->set_series(std::move(c.series), c.color);
  }
  if (collecting_ && !samples_.empty()) {
    // Deleting a child widget also takes it out of its parent and its layout, so the column closes
    // the gap by itself.
    delete collecting_;
    collecting_ = nullptr;
  }
  return true;
}

void ServerTab::build_toolbar() {
  // `takeAt` hands over the layout item but not the widget in it, so the two are disposed of
  // separately.
  while (QLayoutItem* item = toolbar_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the tree now (a clicked button may still be emitting).
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  // The overflow row must forget the old buttons before new ones are tracked, as the old ones are
  // about to be deleted.
  bar_->untrack_all();
  QWidget* bar = bar_->strip();
  auto* segs = widgets::segs(bar);
  bool dash = ticker_.dashboard;
  auto* proc = widgets::seg_sized("v-proc", "Processes", !dash, 30, segs);
  auto* dashb = widgets::seg_sized("v-dash", "Dashboard", dash, 30, segs);
  QObject::connect(proc, &QAbstractButton::clicked, this, [this] { set_dashboard(false); });
  QObject::connect(dashb, &QAbstractButton::clicked, this, [this] { set_dashboard(true); });
  segs->add(proc);
  segs->add(dashb);
  segs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  toolbar_->addWidget(segs);
  toolbar_->addWidget(widgets::vsep(bar));
  // The old label is already on its way out and the dashboard's toolbar has no count, so `sync`
  // must find null here.
  count_ = nullptr;
  if (dash) {
    toolbar_->addStretch(1);
    bar_->update_overflow();
    return;
  }
  auto* refresh_btn = widgets::tbtn("refresh", "icons/refresh-cw.svg", "Refresh", PaletteEntry::TextMuted, bar);
  QObject::connect(refresh_btn, &QAbstractButton::clicked, this, [this] { refresh(); });
  toolbar_->addWidget(refresh_btn);
  bar_->track(refresh_btn);
  bool on = ticker_.auto_refresh;
  auto* auto_btn = widgets::tbtn("auto", on ? "icons/circle-check.svg" : "icons/circle.svg", "Auto 2 s",
                                 on ? PaletteEntry::Success : PaletteEntry::TextDim, bar);
  QObject::connect(auto_btn, &QAbstractButton::clicked, this, [this] { toggle_auto(); });
  toolbar_->addWidget(auto_btn);
  bar_->track(auto_btn);
  toolbar_->addWidget(widgets::vsep(bar));
  // SQL Server gets no button for ending just the query; its one kill button ends the whole
  // session.
  if (driver_ != Driver::Mssql) {
    auto* kq = widgets::tbtn("kq", "icons/square-stop.svg", "Kill Query", PaletteEntry::Warning, bar);
    QObject::connect(kq, &QAbstractButton::clicked, this, [this] { kill(false); });
    toolbar_->addWidget(kq);
    bar_->track(kq);
  }
  auto* kc = widgets::tbtn("kc", "icons/skull.svg", driver_ == Driver::Mssql ? "Kill Session" : "Kill Connection",
                           PaletteEntry::Danger, bar);
  QObject::connect(kc, &QAbstractButton::clicked, this, [this] { kill(true); });
  toolbar_->addWidget(kc);
  bar_->track(kc);
  toolbar_->addStretch(1);
  count_ = text(fmt::format("{} processes", processes_.size()), 12, PaletteEntry::TextDim, bar);
  count_->setObjectName("proc-count");
  toolbar_->addWidget(count_);
  // Comes after the last widget, so that the overflow is worked out from the complete row.
  bar_->update_overflow();
}

void ServerTab::build_dashboard() {
  auto* box = new QWidget;
  box->setObjectName("dash-content");
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(0);
  auto* cards = new QWidget(box);
  auto* flow = new widgets::FlowLayout(12, 12, cards);
  flow->set_grow(true);
  std::size_t i = 0;
  // The old entries point into the content that `setWidget` deletes below, and `update_dashboard`
  // compares sizes, so the list must start empty. The note's pointer is reset for the same reason.
  dash_cards_.clear();
  collecting_ = nullptr;
  for (const Card& c : dashboard_cards(driver_, status_, samples_)) {
    auto* card = new QWidget(cards);
    card->setObjectName(widgets::element_id("card", i++));
    card->setAttribute(Qt::WA_StyledBackground);
    // Each card takes its share of the row, at least 220 wide.
    card->setMinimumWidth(220);
    card->setStyleSheet(QString("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(card->objectName(), rgba(PaletteEntry::BgPanel), rgba(PaletteEntry::Border)));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(6);
    v->addWidget(widgets::section(QString::fromStdString(c.label), card));
    auto* value = text(c.value, 24, PaletteEntry::Text, card, 600);
    value->setObjectName("card-value");
    v->addWidget(value);
    auto* sub = text(c.sub, 11, PaletteEntry::TextDim, card);
    sub->setObjectName("card-sub");
    sub->setMinimumHeight(14);
    v->addWidget(sub);
    auto* line = new Sparkline(c.series, c.color, card);
    v->addWidget(line);
    flow->addWidget(card);
    dash_cards_.push_back({c.label, value, sub, line});
  }
  col->addWidget(cards);
  auto note = [&](const char* t, const char* id) {
    auto* l = text(t, 12, PaletteEntry::TextDim, box);
    l->setObjectName(id);
    l->setContentsMargins(0, 12, 0, 0);
    col->addWidget(l);
    return l;
  };
  if (driver_ != Driver::Mysql) note("Network counters and slow-query counts are MySQL only for now.", "dash-note");
  if (samples_.empty()) collecting_ = note("Collecting samples every 2 s…", "dash-collecting");
  col->addStretch(1);
  // The scroll area takes ownership of the box and deletes the previous one. Qt wants the box's
  // layout in place before this call, or the content does not become visible.
  static_cast<QScrollArea*>(dash_)->setWidget(box);
}

QWidget* make_server_tab(std::shared_ptr<tavix_core::Session> session, grid::GridServices grid, QWidget* parent) {
  ServerTabInit init;
  init.session = std::move(session);
  init.grid = std::move(grid);
  auto* tab = new ServerTab(std::move(init), parent);
  // Starts the first list before the event loop runs the constructor's queued tick; that tick
  // starts no second one while this fetch is still running.
  tab->refresh();
  return tab;
}

}  // namespace tavix::server
