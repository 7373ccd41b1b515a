#include "saved/links.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <fmt/format.h>

#include "app/qt_foreground.hpp"
#include "saved/workspace_slot.hpp"
#include "tavix/saved/saved_store.hpp"
#include "widgets/toast.hpp"

namespace tavix::saved {

using tavix_core::saved::SavedStore;

namespace {

thread_local std::shared_ptr<SavedStore> STORE;
thread_local ui::Foreground* TIMERS = nullptr;

// The running `ensure_database` tasks, by a number of their own.
thread_local std::unordered_map<std::uint64_t, std::unique_ptr<ui::Loop>> TASKS;
thread_local std::uint64_t NEXT_TASK = 0;

}  // namespace

std::shared_ptr<SavedStore> store() { return STORE ? STORE : tavix_core::saved::SHARED.get(); }

void set_store(std::shared_ptr<SavedStore> replacement) { STORE = std::move(replacement); }

ui::Foreground& timers() { return TIMERS ? *TIMERS : ui::foreground(); }

void set_timers(ui::Foreground* replacement) { TIMERS = replacement; }

void link(std::uint64_t tab, std::string saved_id) { TAB_SAVED[tab] = std::move(saved_id); }

std::optional<std::string> saved_id_for(std::uint64_t tab) {
  auto it = TAB_SAVED.find(tab);
  if (it == TAB_SAVED.end()) return std::nullopt;
  if (!store()->get(it->second)) return std::nullopt;
  return it->second;
}

void report(const tavix_core::Error* error, QWidget* window) {
  if (error && window) widgets::toast(window, QString::fromStdString(error->text()));
}

void ensure_database(std::shared_ptr<TabRef> tab, std::string database, std::function<void(bool)> done) {
  struct Task {
    std::shared_ptr<TabRef> tab;
    std::string database;
    std::function<void(bool)> done;
    int tries = 0;
    // One try; false when the task is over.
    bool step() {
      if (!tab->alive()) return false;
      if (tab->database() == database) {
        if (done) done(true);
        return false;
      }
      if (tries == kDatabaseTries) {
        if (done) done(false);
        return false;
      }
      ++tries;
      tab->use_database(database);
      return true;
    }
  };
  auto task = std::make_shared<Task>(Task{std::move(tab), std::move(database), std::move(done)});
  if (!task->step()) return;
  const std::uint64_t key = NEXT_TASK++;
  // Qt's timers go while the application still exists.
  static thread_local bool hooked = false;
  if (!hooked && !TIMERS)
    if (auto* app = QCoreApplication::instance()) {
      hooked = true;
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { TASKS.clear(); });
    }
  TASKS[key] = timers().every(std::chrono::milliseconds(kDatabaseWaitMs), [task, key] {
    if (task->step()) return true;
    TASKS.erase(key);
    return false;
  });
}

std::shared_ptr<TabRef> open_in_workspace(Host& host, std::string sql, std::optional<std::string> saved_id, bool run) {
  std::optional<tavix_core::saved::SavedQuery> found;
  if (saved_id) found = store()->get(*saved_id);
  auto tab = host.new_query(std::move(sql));
  if (!tab) return nullptr;
  if (found) {
    link(tab->id(), found->id);
    tab->set_title(found->name);
  }
  tab->set_modified(false);
  tab->redraw();

  const std::string database = found && found->database ? *found->database : std::string();
  std::optional<std::string> counted;
  if (found) counted = found->id;
  auto run_now = [counted](TabRef& t) {
    t.run_all();
    if (counted) (void)store()->mark_run(*counted);
  };
  if (!database.empty()) {
    std::function<void(bool)> then;
    // The run waits for the switch: run before it, the statements would
    // reach the database the tab started on.
    if (run)
      then = [weak = std::weak_ptr<TabRef>(tab), database, run_now](bool switched) {
        auto t = weak.lock();
        if (!t) return;
        if (switched)
          run_now(*t);
        else
          t->toast(fmt::format("Couldn't switch to {}, so the query was not run", database));
      };
    ensure_database(tab, database, std::move(then));
  } else if (run) {
    run_now(*tab);
  }
  host.redraw();
  return tab;
}

std::function<std::unique_ptr<Host>(QWidget*)>& host_factory() {
  static std::function<std::unique_ptr<Host>(QWidget*)> factory;
  return factory;
}

void open_new_tab(std::string sql, std::optional<std::string> saved_id, bool run, QWidget*) {
  if (!WORKSPACE || !host_factory()) return;
  if (auto host = host_factory()(WORKSPACE.data())) open_in_workspace(*host, std::move(sql), std::move(saved_id), run);
}

void load_into_tab(TabRef& tab, std::string name, std::string sql) {
  tab.set_text(std::move(sql));
  tab.set_title(std::move(name));
  tab.set_modified(false);
  tab.focus_editor();
  tab.redraw();
}

void toggle_library(std::shared_ptr<TabRef> tab, QWidget* window) {
  if (!window) return;
  QTimer::singleShot(0, window, [tab = std::move(tab), guard = QPointer<QWidget>(window)] {
    if (guard) library::toggle(*tab, guard);
  });
}

namespace library {

std::function<void(TabRef&, QWidget*)>& toggle_hook() {
  static std::function<void(TabRef&, QWidget*)> hook = [](TabRef&, QWidget*) {};
  return hook;
}

void toggle(TabRef& tab, QWidget* window) { toggle_hook()(tab, window); }

}  // namespace library

}  // namespace tavix::saved
