/*
 * Hands out tab and connection ids from atomic counters that start at 1, and ties a view's
 * lifetime to its Tab: a move passes view and subscription on, while destruction or overwriting
 * releases them.
 */
#include "workspace/conn.hpp"

#include <atomic>

namespace tavix::app {

TabId next_tab_id() {
  static std::atomic<TabId> last{0};
  return ++last;
}

std::uint64_t next_conn_id() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

Tab::Tab(TabView v, QMetaObject::Connection subscription) : view(std::move(v)), subscription_(subscription) {}

Tab::Tab(Tab&& other) noexcept : view(std::move(other.view)), subscription_(std::move(other.subscription_)) {
  // Emptying the source leaves its destructor nothing to release; otherwise it would delete the
  // view that now belongs to this tab.
  other.view = TabView{};
  other.subscription_ = {};
}

Tab& Tab::operator=(Tab&& other) noexcept {
  if (this != &other) {
    release();
    view = std::move(other.view);
    subscription_ = std::move(other.subscription_);
    other.view = TabView{};
    other.subscription_ = {};
  }
  return *this;
}

Tab::~Tab() { release(); }

void Tab::release() {
  // Unsubscribing comes first, so nothing the view emits while it is hidden reaches the
  // subscriber.
  if (subscription_) QObject::disconnect(subscription_);
  subscription_ = {};
  if (QWidget* w = view.view.data()) {
    w->hide();
    w->deleteLater();
  }
  view.view.clear();
}

std::vector<TabView> Conn::tab_views() const {
  std::vector<TabView> views;
  views.reserve(tabs.size());
  for (const auto& tab : tabs) views.push_back(tab.view);
  return views;
}

std::optional<TabView> Conn::active_view() const {
  if (active_tab >= tabs.size()) return std::nullopt;
  return tabs[active_tab].view;
}

}  // namespace tavix::app
