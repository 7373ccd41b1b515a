#pragma once
// The server tab: one connection's sessions in a grid and a dashboard of
// status cards, refreshed by a 2-second ticker while the tab is shown, and
// kills of a query or a session after a confirmation.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/tab_event.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/model/grid_owner.hpp"
#include "server/model/server_model.hpp"
#include "tavix/lib/error.hpp"
#include "widgets/overflow_row.hpp"

class QLabel;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace tavix_core {
class Session;
}

namespace tavix::widgets {
class Button;
}

namespace tavix::grid {
class GridView;
}

namespace tavix::server {

/// The database work of the tab; each call answers once through `done` on
/// the UI thread (or never, when the tab is gone). Tests replace them.
struct ServerWork {
  using ListDone = std::function<void(tavix_core::Result<std::vector<ProcessInfo>>)>;
  using StatusDone = std::function<void(tavix_core::Result<ServerStatus>)>;
  using KillDone = std::function<void(tavix_core::Status)>;
  std::function<void(QObject* owner, ListDone)> processlist;
  std::function<void(QObject* owner, StatusDone)> status;
  std::function<void(QObject* owner, std::uint64_t id, bool connection, KillDone)> kill;

  /// The work through a session on the runtime.
  static ServerWork of(std::shared_ptr<tavix_core::Session> session);
};

struct ServerTabInit {
  std::shared_ptr<tavix_core::Session> session;
  Driver driver = Driver::Mysql;
  /// Empty: ServerWork::of(session).
  std::optional<ServerWork> work;
  /// The processes grid's services (clipboard, URLs, export dialog).
  grid::GridServices grid;
  int interval_ms = 2000;
};

/// A sparkline: 60 slots of bars, 44 px high.
class Sparkline : public QWidget {
  Q_OBJECT
 public:
  Sparkline(std::vector<double> series, theme::PaletteEntry color, QWidget* parent = nullptr);
  const std::vector<double>& series() const { return series_; }
  /// New values and colour; repaints when either changed.
  void set_series(std::vector<double> series, theme::PaletteEntry color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> series_;
  theme::PaletteEntry color_;
};

/// The tab; while the Processes view is shown it owns the grid the
/// workspace's inspector and status line read.
class ServerTab : public QWidget, public grid::GridOwner {
  Q_OBJECT
 public:
  explicit ServerTab(ServerTabInit init, QWidget* parent = nullptr);
  ~ServerTab() override;

  /// One process-list fetch (also while another runs).
  void refresh();
  /// One status fetch.
  void poll_status();
  /// Asks to kill the cursor row's query (`connection` false) or session.
  void kill(bool connection);
  /// Kills the first SLEEP( statement's query without asking (developer hook).
  void dev_kill_sleep();
  void set_dashboard(bool dashboard);
  void toggle_auto();
  /// One tick of the ticker (the timer calls it; so may tests).
  void tick();

  const std::vector<ProcessInfo>& processes() const { return processes_; }
  const std::deque<Sample>& samples() const { return samples_; }
  const std::optional<ServerStatus>& status() const { return status_; }
  const Ticker& ticker() const { return ticker_; }
  const std::shared_ptr<grid::DataGrid>& grid() const { return grid_; }
  grid::GridView* grid_view() const { return table_; }
  /// The processes grid; none on the Dashboard view.
  std::shared_ptr<grid::DataGrid> shown_grid() const override;
  /// The list is read-only: nothing to commit.
  void commit() override {}
  /// Gives the processes grid the keyboard; nothing on the Dashboard view.
  void focus_grid();
  Driver driver() const { return driver_; }
  QTimer* timer() const { return timer_; }
  /// Rebuilds the toolbar and the content from the state.
  void sync();

 Q_SIGNALS:
  void tab_event(const tavix::app::TabEvent& event);

 protected:
  bool event(QEvent* event) override;

 private:
  void build_toolbar();
  void build_dashboard();
  /// The cards' values in place; false when the cards must be built anew.
  bool update_dashboard();
  void apply_list(tavix_core::Result<std::vector<ProcessInfo>> result, std::uint64_t number);
  void apply_status(tavix_core::Result<ServerStatus> result, std::uint64_t number);
  void toast(std::string text);

  std::shared_ptr<tavix_core::Session> session_;
  Driver driver_;
  ServerWork work_;
  std::shared_ptr<grid::DataGrid> grid_;
  grid::DataGrid::Subscription grid_subscription_;
  std::vector<ProcessInfo> processes_;
  std::deque<Sample> samples_;
  std::optional<ServerStatus> status_;
  Ticker ticker_;
  QTimer* timer_;
  widgets::OverflowRow* bar_;
  QHBoxLayout* toolbar_;
  int toolbar_shape_ = -1;
  QLabel* count_ = nullptr;
  QStackedWidget* content_;
  grid::GridView* table_;
  QWidget* dash_;
  // What each status tick changes on the Dashboard, kept to update in place.
  struct DashCard {
    std::string label;
    QLabel* value;
    QLabel* sub;
    Sparkline* line;
  };
  std::vector<DashCard> dash_cards_;
  QLabel* collecting_ = nullptr;
};

/// The application's server tab factory (the workspace's make_server_tab):
/// a tab for the session with its first refresh started.
QWidget* make_server_tab(std::shared_ptr<tavix_core::Session> session, grid::GridServices grid, QWidget* parent);

}  // namespace tavix::server
