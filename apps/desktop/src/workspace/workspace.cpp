/*
 * Builds the main window's content and redraws it from the workspace's state. The constructor sets
 * up stores and services, then build makes the widgets that the later steps connect to, so their
 * order matters. Handlers change state and call notify, which queues one sync on the event loop;
 * sync then brings the menus, side panels, tabs, overlays and status up to date in one pass. The
 * tab area is made by made_tab_body when first needed, so code that may run earlier tests its
 * pointers for null. Dragging the sidebar edge goes through the event filter and the mouse
 * handlers.
 */
#include "workspace/workspace.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include <fmt/format.h>

#include "about/about.hpp"
#include "ai_panel/registry.hpp"
#include "ai_panel/settings_cache.hpp"
#include "app/build_info.hpp"
#include "app/desktop.hpp"
#include "app/env.hpp"
#include "app/services.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/label.hpp"
#include "menus/menus.hpp"
#include "perf/frame_clock.hpp"
#include "query/query_tab_view.hpp"
#include "saved/saved.hpp"
#include "schedules/scheduler.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/perf/resident.hpp"
#include "theme/font_px.hpp"
#include "theme/registry.hpp"
#include "theme/restyle.hpp"
#include "theme/ui.hpp"
#include "welcome/welcome.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"
#include "workspace/chrome.hpp"
#include "workspace/chrome_style.hpp"
#include "workspace/hud.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/palette_view.hpp"
#include "workspace/rail.hpp"
#include "workspace/saved_host.hpp"
#include "workspace/status_bar.hpp"
#include "workspace/tab_strip.hpp"
#include "workspace/title_bar.hpp"

namespace tavix::app {

using keys::Action;
using tavix_core::config::ConnectionStore;

namespace {

// Makes an empty named panel whose background a style sheet can paint. A width or height of 0
// leaves that side to the layout: (sidebar-drag, 4, 0) is fixed at 4 pixels wide and as tall as
// its row.
QWidget* slot(QWidget* parent, const char* id, int width, int height) {
  auto* w = new QWidget(parent);
  w->setObjectName(id);
  w->setAttribute(Qt::WA_StyledBackground);
  if (width) w->setFixedWidth(width);
  if (height) w->setFixedHeight(height);
  return w;
}

}  // namespace

Workspace::Workspace(QWidget* parent, WorkspaceOptions options) : QWidget(parent) {
  setObjectName("workspace");
  // 1-2: the store and the connection list.
  store = options.store ? options.store : ConnectionStore::open_at(tavix_core::config::data_dir() / "connections.json");
  // Stores not given in the options fall back to the shared ones, so passing them is how a caller
  // keeps a workspace apart from the rest of the process.
  saved_store = options.saved ? options.saved : tavix_core::saved::SHARED.get();
  history_store = options.history ? options.history : tavix_core::history::SHARED.get();
  services_ = options.services;
  // 3-4: the connection list and the sidebar's filter come with the window
  // (build); the two editors when first needed.
  // 5: subscriptions.
  services_.new_connection = [this] {
    // Leaves the list synced and asked for before the form opens on it. The welcome page is made
    // later, in build, so this callback must not run before then.
    show_connection_list();
    welcome->open_form();
  };
  ai_panels_ = options.ai_panels ? options.ai_panels : std::make_shared<ai_panel::Registry>();
  // The closure keeps its own hold on the settings cache and asks for the text when called, so it
  // gives the value of that moment and not of start-up.
  services_.ai_text = [cache = ai_panels_->settings()] { return cache->about_text(); };
  // 6: the saved-query side, opening its tabs here.
  saved::SavedEnv saved_env;
  saved_env.store = saved_store;
  saved_env.history = history_store;
  // Hosts are made on demand, and each refers to this workspace.
  saved_env.host = [this] { return std::make_unique<SavedHost>(*this); };
  saved_ = std::make_unique<saved::Saved>(std::move(saved_env));
  // Has to come before the connections below: welcome and tree_filter are created in it.
  build();
  QObject::connect(welcome, &welcome::Welcome::connect_requested, this,
                   [this](const welcome::WelcomeEvent& e) { connect(e.profile, e.password); });
  QObject::connect(tree_filter, &QLineEdit::textChanged, this, [this] { notify(); });
  bind_actions();
  start(options);
  // The first sync: start-up runs it before the window shows, so that the
  // first frame is the workspace's.
  notify();
}

Workspace::~Workspace() {
  // Tabs delete their views later; do it now while the widgets still exist.
  conns.clear();
}

// Takes the caller's pointer by reference and fills it on the first call; later calls return the
// same editor and ignore the language and id. The editor starts hidden, and the workspace is its
// parent.
widgets::CodeEditor* Workspace::made_editor(widgets::CodeEditor*& editor, const char* language, const char* id) {
  if (!editor) {
    editor = new widgets::CodeEditor(language, this);
    editor->setObjectName(id);
    editor->hide();
  }
  return editor;
}

// Runs the start-up steps that need the widgets. The environment switches act here once and are
// not read again by this code.
void Workspace::start(const WorkspaceOptions& options) {
  // 7: the in-window menu bar.
  if (dev_env("TAVIX_DEV_MENUBAR")) {
    // A bar that is already registered is used as it is; a new one is made and registered only
    // when there is none.
    QMenuBar* bar = menus::in_window_bar();
    if (!bar) {
      bar = new QMenuBar(this);
      bar->setObjectName("in-window-menu-bar");
      menus::set_in_window_bar(bar);
    }
    menu_bar = bar;
  }
  menus::refresh();
  // 8: the scheduler.
  scheduler_started = schedules::start_scheduler(store, this);
  // 10, 13: HUD and inspector.
  hud_open = dev_env("TAVIX_DEV_HUD") == "1";
  if (hud_open) start_hud();
  // Only the value 0 closes the inspector. Any other value, or none, leaves the default.
  if (dev_env("TAVIX_DEV_INSPECTOR") == "0") inspector_open = false;
  // menu_bar is null unless the switch above made or found one; the title bar then keeps its menu
  // slot hidden.
  if (title_bar_) title_bar_->set_menu_bar(menu_bar);
  // 14-15: the developer auto-connect.
  if (options.dev_runner) dev_ = options.dev_runner(*this);
  // A runner may be set without being started: both the option and the runner are needed to go on.
  if (!options.dev_start || !dev_) return;
  DevStart dev = dev_->start();
  if (dev.connect) {
    // Set before connect, so that it already holds for whatever runs as part of connecting.
    dev_hooks_pending = true;
    connect(std::move(dev.connect->first), std::move(dev.connect->second));
  } else if (dev.open_form) {
    welcome->open_form();
  }
}

void Workspace::set_dev_runner(std::unique_ptr<DevRunner> runner) { dev_ = std::move(runner); }

void Workspace::run_dev_hooks() {
  if (dev_) dev_->run_hooks();
}

// Creates the permanent widgets from top to bottom and connects their signals. The tab area is
// left out and comes with made_tab_body.
void Workspace::build() {
  // Before the children: each is polished once, as it is shown.
  style();
  keys::declare_context(this, keys::kWorkspace);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground);
  setMouseTracking(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  title_bar_ = new TitleBar(this);
  column->addWidget(title_bar_);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  column->addLayout(body, 1);
  rail_ = new RailView(this);
  body->addWidget(rail_);
  sidebar_ = slot(this, "sidebar", static_cast<int>(sidebar_width), 0);
  // Hidden with the sidebar until its contents take it.
  tree_filter = new QLineEdit(sidebar_);
  tree_filter->setObjectName("tree-filter");
  tree_filter->setPlaceholderText("Filter objects");
  body->addWidget(sidebar_);
  drag_handle_ = slot(this, "sidebar-drag", 4, 0);
  drag_handle_->setCursor(Qt::SplitHCursor);
  // Mouse events on the handle go to this widget's eventFilter, which turns them into a drag of
  // the sidebar's width.
  drag_handle_->installEventFilter(this);
  drag_handle_->setMouseTracking(true);
  body->addWidget(drag_handle_);
  main_ = new QStackedWidget(this);
  main_->setObjectName("main-area");
  // Each page is made inside the stack: moving a built page there would
  // restyle every widget of it.
  welcome = new welcome::Welcome(store, main_, services_.color);
  main_->addWidget(welcome);
  body->addWidget(main_, 1);
  inspector_ = slot(this, "inspector", kInspectorWidth, 0);
  body->addWidget(inspector_);
  status_bar_ = new StatusBar(this);
  column->addWidget(status_bar_);
  // The reset runs inside zoom_step, which gets it as a function, and is not called directly.
  QObject::connect(status_bar_, &StatusBar::zoom_reset_clicked, this,
                   [this] { zoom_step([this] { services_.zoom_reset(); }); });

  // The zoom toast floats over the bottom of the window.
  zoom_toast_ = new QFrame(this);
  // The toast is in no layout, so sync_zoom_toast has to size and place it by hand.
  zoom_toast_->setObjectName("zoom-toast");
  zoom_toast_->setFixedHeight(34);
  auto* zl = new QHBoxLayout(zoom_toast_);
  zl->setContentsMargins(14, 0, 14, 0);
  zl->setSpacing(8);
  zl->addWidget(widgets::icon("icons/a-large-small.svg", theme::PaletteEntry::Accent, 14, zoom_toast_));
  auto* zoom_label = new QLabel("Text size", zoom_toast_);
  zoom_text_ = new QLabel(zoom_toast_);
  zoom_text_->setObjectName("zoom-percent");
  for (QLabel* l : {zoom_label, zoom_text_}) theme::set_font_px(*l, 12.5);
  zl->addWidget(zoom_label);
  zl->addWidget(zoom_text_);
  zoom_toast_->hide();
  // A window without a connection shows neither side; sync shows them.
  for (QWidget* w : {sidebar_, drag_handle_, inspector_}) w->hide();
  // The call at the top had only the root to style; by now the rail, the side panels and the toast
  // exist.
  style();
  // A new child is stacked above its older siblings, so the overlays are made after the main
  // content to lie over it. The HUD comes last, and the palette is then put below it.
  modal_layer_ = new ModalLayer(this);
  build_overlays();
  hud_ = new PerfHud(this);
  palette_.stack_under(hud_);
  hud_timer_ = new QTimer(this);
  // The timer stops itself: whoever closes the HUD only clears hud_open, and the next tick ends
  // the series. While it is open, each tick asks for a sync, which refreshes the figures.
  QObject::connect(hud_timer_, &QTimer::timeout, this, [this] {
    if (!hud_open) {
      hud_timer_->stop();
      return;
    }
    ++hud_ticks_;
    notify();
  });
  QObject::connect(modal_layer_, &ModalLayer::close_requested, this, [this] { close_modal(); });
  QObject::connect(modal_layer_, &ModalLayer::confirm_requested, this, [this] { confirm_modal(); });
  QObject::connect(modal_layer_, &ModalLayer::raw_toggled, this, [this](std::size_t i) { toggle_raw(i); });
  // Both restyle calls mark their rows for rebuilding, and the sync queued by notify does it. The
  // tab strip may not exist yet.
  QObject::connect(&theme::notifier(), &theme::ThemeNotifier::applied, this, [this] {
    style();
    title_bar_->restyle();
    if (tab_strip_) tab_strip_->restyle();
    notify();
  });

  QObject::connect(title_bar_, &TitleBar::conn_clicked, this, [this](std::size_t i) { activate_conn(i); });
  QObject::connect(title_bar_, &TitleBar::conn_closed, this, [this](std::size_t i) { disconnect(i); });
  QObject::connect(title_bar_, &TitleBar::plus_clicked, this, [this] { show_connection_list(); });
  QObject::connect(title_bar_, &TitleBar::search_clicked, this, [this] { open_palette(PaletteMode::Everything); });
  QObject::connect(title_bar_, &TitleBar::inspector_clicked, this, [this] {
    // Changing the flag is enough; the sync shows or hides the panel and swaps the button's icon.
    inspector_open = !inspector_open;
    notify();
  });
  QObject::connect(title_bar_, &TitleBar::theme_clicked, this, [this] {
    Appearance look = services_.appearance();
    services_.set_pref(look.is_dark ? 1 : 0, look.is_dark);
  });
}

// Builds the tab column on the first call and returns the same stack afterwards. Callers that only
// want to look at the tabs test tab_body_ instead, so that they do not create it.
QStackedWidget* Workspace::made_tab_body() {
  if (tab_body_) return tab_body_;
  tab_column_ = new QWidget(main_);
  tab_column_->setObjectName("tab-column");
  auto* tabs = new QVBoxLayout(tab_column_);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  tab_strip_ = new TabStrip(tab_column_);
  tabs->addWidget(tab_strip_);
  tab_body_ = new QStackedWidget(tab_column_);
  tab_body_->setObjectName("tab-body");
  auto* hint = new QLabel(QString::fromStdString(keys::label("cmd-t") + " new query"), tab_body_);
  hint->setObjectName("new-query-hint");
  hint->setAlignment(Qt::AlignCenter);
  theme::set_font_px(*hint, 12.5);
  hint_ = hint;
  // The hint is the first page, so the stack has something to show while a connection has no tabs.
  tab_body_->addWidget(hint_);
  tabs->addWidget(tab_body_, 1);
  main_->addWidget(tab_column_);
  // Colours the hint, which did not exist when build last called this.
  style();
  QObject::connect(tab_strip_, &TabStrip::tab_clicked, this, [this](std::size_t k) { activate_tab(k); });
  QObject::connect(tab_strip_, &TabStrip::tab_closed, this, [this](std::size_t k) { close_tab(k); });
  QObject::connect(tab_strip_, &TabStrip::plus_clicked, this, [this] { new_query(std::string()); });
  QObject::connect(tab_strip_, &TabStrip::tab_renamed, this, [this](std::size_t k) {
    Conn* conn = active_conn();
    // The index comes from the strip as last drawn, so it is checked against the tabs as they are
    // now. Only query tabs can be renamed.
    if (!conn || k >= conn->tabs.size() || conn->tabs[k].view.kind != TabKind::Query) return;
    Modal m = Modal::of_kind(Modal::Kind::Rename);
    // The modal keeps the id and not the index, so it still means the same tab if others close
    // meanwhile.
    m.tab = conn->tabs[k].view.id;
    show_modal(std::move(m));
  });
  return tab_body_;
}

void Workspace::show_connection_list() {
  show_connections = true;
  welcome->sync();
  notify();
}

// An index past the end changes neither the connection nor the title, but still asks for a redraw.
// A valid one also leaves the connection list.
void Workspace::activate_conn(std::size_t index) {
  if (index < conns.size()) {
    active = index;
    show_connections = false;
    set_title_from(conns[index].profile);
  }
  sync_visibility();
  notify();
}

// Asks for a redraw soon. The flag folds repeated calls into one: three calls while handling a
// click start one timer and lead to one sync. With this as the timer's context, nothing fires once
// the workspace is destroyed.
void Workspace::notify() {
  if (notify_pending_) return;
  notify_pending_ = true;
  QTimer::singleShot(0, this, [this] { sync_pending(); });
}

void Workspace::sync_pending() {
  // If the pending sync was already run by a direct call, the timer that fires later finds the
  // flag clear and does nothing.
  if (!notify_pending_) return;
  // Cleared before the sync and not after, so that a notify made during it queues another one and
  // is not lost.
  notify_pending_ = false;
  sync();  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
}

// Updates every part from the current state. It runs on each notify, so parts that are costly to
// redraw compare before they rebuild, as the title bar does.
void Workspace::sync() {
  ++sync_count_;
  if (!first_frame_logged) {
    first_frame_logged = true;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - created_at).count();
    std::fputs(fmt::format("[tavix] first frame after {:.0f} ms\n", ms).c_str(), stderr);
  }
  // Comes first because it can change which database the connection is on, and the steps below
  // draw from that.
  follow_tab_database();
  sync_menus();
  bool layout = connection_layout();
  sidebar_->setVisible(layout && sidebar_open);
  drag_handle_->setVisible(layout && sidebar_open);
  sidebar_->setFixedWidth(static_cast<int>(sidebar_width));
  if (layout && sidebar_open) render_sidebar();
  // An open inspector still hides when the window is too narrow for it; inspector_open is left
  // alone, so it comes back when there is room.
  const bool inspector = layout && inspector_open && inspector_room();
  inspector_->setVisible(inspector);
  if (inspector) render_inspector();
  // Needed before the next line: tab_column_ is created here and would otherwise have no page to
  // switch to.
  if (layout) made_tab_body();
  main_->setCurrentWidget(layout ? tab_column_ : static_cast<QWidget*>(welcome));
  title_bar_->sync(title_items(*this), menu_bar, connection_layout(), inspector_open);
  if (tab_strip_) tab_strip_->sync(tab_items(*this));
  sync_tab_body();
  sync_rail();
  sync_overlays();
  sync_zoom_toast();
  sync_status();
}

void Workspace::sync_status() {
  float zoom = theme::ui_installed() ? theme::ui().zoom : 1.0f;
  std::uint64_t rss = tavix_core::perf::resident_bytes();
  StatusInfo info = status_info(*this, tab_reader(), zoom, rss, results_memory_.walk(*this, tab_reader()));
  status_bar_->show_info(info, status_palette(widgets::palette_now(), info.production));
  // Stops before the frame statistics and the count of held rows are gathered, which only the HUD
  // needs.
  if (!hud_open) {
    hud_->hide();
    return;
  }
  hud_->show_info(hud_info(perf::frame_clock().stats.summary(), bench_phase(), rss, rows_held(*this, tab_reader())));
  hud_->show();
  hud_->place();
}

// Applies the palette to the widgets that exist so far. It is called before, during and after
// building and on each theme change, so every widget but the root is tested for null.
void Workspace::style() {
  using theme::PaletteEntry;
  // The root's colours are palette roles: its sheet stays as it is, for a new
  // sheet on the root would polish every widget of the window again.
  theme::set_style_sheet(
      *this, "QWidget#workspace { background: palette(window); color: palette(window-text); font-size: 13px; }");
  QString panel = css(PaletteEntry::BgPanel), border = css(PaletteEntry::Border);
  auto side = [&](QWidget* w, const char* id, const char* edge) {
    if (w)
      theme::set_style_sheet(
          *w, QString("QWidget#%1 { background: %2; border-%3: 1px solid %4; }").arg(id, panel, edge, border));
  };
  side(rail_, "rail", "right");
  side(sidebar_, "sidebar", "right");
  side(inspector_, "inspector", "left");
  if (hint_)
    theme::set_style_sheet(*hint_, QString("QLabel#new-query-hint { color: %1; }").arg(css(PaletteEntry::TextDim)));
  if (zoom_toast_)
    theme::set_style_sheet(*zoom_toast_,
                           QString("QFrame#zoom-toast { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                   "QFrame#zoom-toast QLabel { color: %3; }"
                                   "QLabel#zoom-percent { color: %4; font-weight: 600; }")
                               .arg(css(PaletteEntry::BgElevated), css(PaletteEntry::BorderStrong),
                                    css(PaletteEntry::TextMuted), css(PaletteEntry::Text)));
}

void Workspace::sync_zoom_toast() {
  if (!zoom_flash) {
    zoom_toast_->hide();
    return;
  }
  float zoom = theme::ui_installed() ? theme::ui().zoom : 1.0f;
  zoom_text_->setText(QString("%1%").arg(zoom_percent(zoom)));
  // The size has to follow the new text before it is used for centring. In a window of 1200 by
  // 800, a toast 200 wide and 34 high goes to x = (1200 - 200) / 2 = 500 and y = 800 - 64 - 34 =
  // 702.
  zoom_toast_->adjustSize();
  zoom_toast_->move((width() - zoom_toast_->width()) / 2, height() - 64 - zoom_toast_->height());
  zoom_toast_->show();
  zoom_toast_->raise();
}

// Tells whether the main area is wide enough for the inspector. With a window of 1200, a rail of
// 50 and an open sidebar of 260 plus its handle of 4, 1200 - 50 - 264 = 886 is left to judge by.
// An open saved-query library counts only while a query tab is active.
bool Workspace::inspector_room() const {
  int main = width() - rail_->width();
  if (sidebar_open) main -= sidebar_->width() + drag_handle_->width();
  bool library = false;
  if (const Conn* conn = active_conn()) {
    const auto view = conn->active_view();
    library = view && view->kind == TabKind::Query && saved_->library.prefs.current().open;
  }
  return inspector_fits(main, library);
}

void Workspace::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize asks for a full sync only when it would make the inspector appear or vanish, not for
  // every pixel of the drag.
  if (connection_layout() && inspector_open && inspector_->isVisible() != inspector_room()) notify();
  // The overlays are in no layout, so they do not follow the window's size unless moved here.
  modal_layer_->setGeometry(rect());
  palette_.place();
  hud_->place();
  if (zoom_flash) sync_zoom_toast();
}

void Workspace::sync_menus() {
  menus::MenuState next = menu_state();
  // The menus are told only about a state that differs from the current one, since this runs with
  // every sync.
  if (!(next == menus::state())) menus::set_state(next);
}

void Workspace::sync_tab_body() {
  if (!tab_body_) return;
  const Conn* conn = active_conn();
  // The hint is the fallback: it shows when there is no connection, no tab, or when the active
  // tab's view has already been deleted.
  QWidget* shown = hint_;
  if (conn && conn->active_tab < conn->tabs.size()) {
    if (QWidget* view = conn->tabs[conn->active_tab].view.view.data()) shown = view;
  }
  // A view that is not yet a page has to be added first, as a stack can only switch to its own
  // pages.
  if (shown != hint_ && tab_body_->indexOf(shown) < 0) tab_body_->addWidget(shown);
  if (tab_body_->currentWidget() != shown) tab_body_->setCurrentWidget(shown);
}

std::optional<std::string> Workspace::tab_database(const TabView& view) const { return tab_reader()(view).database; }

void Workspace::follow_tab_database() {
  Conn* conn = active_conn();
  if (!conn) return;
  auto view = conn->active_view();
  if (!view) return;
  // The objects are loaded again only when follow_active_tab returns true, so staying on a tab
  // costs no reload with each sync.
  if (follow_active_tab(tab_database(*view))) load_objects();
}

void Workspace::mouseMoveEvent(QMouseEvent* event) {
  // The position goes through global coordinates, and the state of the left button goes along with
  // it. A redraw is asked for only when drag_move reports a change.
  if (drag_move(static_cast<float>(mapFromGlobal(event->globalPosition()).x()), event->buttons() & Qt::LeftButton))
    notify();
  QWidget::mouseMoveEvent(event);
}

void Workspace::mouseReleaseEvent(QMouseEvent* event) {
  // Also ends a drag whose release reaches the workspace itself and not the handle.
  if (event->button() == Qt::LeftButton) drag_release();
  QWidget::mouseReleaseEvent(event);
}

bool Workspace::eventFilter(QObject* watched, QEvent* event) {
  if (watched == drag_handle_) {
    // The cast is made before the type is known, so mouse may be used only in the branches for
    // mouse events.
    auto* mouse = static_cast<QMouseEvent*>(event);
    float x = 0;
    // The x is measured in the workspace, as the handle itself moves during the drag and its own
    // coordinates would shift with it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
        event->type() == QEvent::MouseButtonRelease)
      x = static_cast<float>(mapFromGlobal(mouse->globalPosition()).x());
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) drag_press(x);
        // Returning true keeps the press from the handle and from the default handling, even for
        // buttons that start no drag.
        return true;
      case QEvent::MouseMove:
        // Tracking is on, so moves arrive without a button held too; drag_move is told which it
        // is.
        if (drag_move(x, mouse->buttons() & Qt::LeftButton)) notify();
        return true;
      case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) drag_release();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavix::app
