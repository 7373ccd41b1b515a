/*
 * Opens saved queries in tabs, remembers which tab belongs to which saved query, and moves tabs
 * onto a query's database. The switch is asked for and then polled: ensure_database keeps a timer
 * per task in tasks_ and reports through a callback, and open_in_workspace hangs the run on that
 * callback. The links refer to tabs by id, while the tabs themselves are reached through TabRef,
 * which can outlive the tab.
 */
#include "saved/links.hpp"

#include <QTimer>

#include <fmt/format.h>

#include "app/qt_foreground.hpp"
#include "saved/saved.hpp"
#include "tavix/saved/saved_store.hpp"
#include "widgets/toast.hpp"

namespace tavix::saved {

using tavix_core::saved::SavedStore;

Links::Links(std::shared_ptr<SavedStore> store, ui::Foreground* timers) : store_(std::move(store)), timers_(timers) {}

Links::~Links() = default;

// The shared store is looked up on each call, not in the constructor.
std::shared_ptr<SavedStore> Links::store() const { return store_ ? store_ : tavix_core::saved::SHARED.get(); }

ui::Foreground& Links::timers() const { return timers_ ? *timers_ : ui::foreground(); }

void Links::link(std::uint64_t tab, std::string saved_id) { tab_saved_[tab] = std::move(saved_id); }

// A link whose saved query no longer exists gives none, though its entry stays in the map.
std::optional<std::string> Links::saved_id_for(std::uint64_t tab) const {
  auto it = tab_saved_.find(tab);
  if (it == tab_saved_.end()) return std::nullopt;
  if (!store()->get(it->second)) return std::nullopt;
  return it->second;
}

void report(const tavix_core::Error* error, QWidget* window) {
  if (error && window) widgets::toast(window, QString::fromStdString(error->text()));
}

void Links::ensure_database(std::shared_ptr<TabRef> tab, std::string database, std::function<void(bool)> done) {
  // Shared between the first direct step and the timer's callback, so both count the same tries.
  struct Task {
    std::shared_ptr<TabRef> tab;
    std::string database;
    std::function<void(bool)> done;
    int tries = 0;
    // One try; false when the task is over.
    bool step() {
      // The order matters: a closed tab ends the task without a call, and the database is compared
      // before the tries are counted, so a switch made by the last request still succeeds.
      if (!tab->alive()) return false;
      if (tab->database() == database) {
        if (done) done(true);
        return false;
      }
      // The 25 requests go out at 0 to 6000 ms, and the step at about 6250 ms gives up if the
      // database still differs.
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
  // When the tab already shows the database, `done` has run before this function returns, and no
  // timer is made.
  if (!task->step()) return;
  const std::uint64_t key = next_task_++;
  // The loop is owned here: it stops when the links go.
  tasks_[key] = timers().every(std::chrono::milliseconds(kDatabaseWaitMs), [this, task, key] {
    if (task->step()) return true;
    tasks_.erase(key);
    return false;
  });
}

std::shared_ptr<TabRef> Links::open_in_workspace(Host& host, std::string sql, std::optional<std::string> saved_id,
                                                 bool run) {
  std::optional<tavix_core::saved::SavedQuery> found;
  // An id the store doesn't know leaves `found` empty: the SQL still opens, but unlinked and
  // without a database of its own.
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
  // Holds the store itself rather than `this`, so counting the run doesn't depend on the links.
  auto run_now = [counted, store = store()](TabRef& t) {
    t.run_all();
    if (counted) (void)store->mark_run(*counted);
  };
  if (!database.empty()) {
    // Stays empty when nothing is to run; the task tests it before calling.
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
  // Reached while a database switch may still be pending, so the returned tab can show another
  // database for a moment.
  host.redraw();
  return tab;
}

void load_into_tab(TabRef& tab, std::string name, std::string sql) {
  tab.set_text(std::move(sql));
  tab.set_title(std::move(name));
  // Cleared after text and title are in place, so the loaded query counts as unchanged.
  tab.set_modified(false);
  tab.focus_editor();
  tab.redraw();
}

void toggle_library(Saved& saved, std::shared_ptr<TabRef> tab, QWidget* window) {
  if (!window) return;
  // The window can go before the timer fires, which the guard detects; `saved` is held by
  // reference and has to outlive the wait.
  QTimer::singleShot(0, window, [&saved, tab = std::move(tab), guard = QPointer<QWidget>(window)] {
    if (guard) saved.library.toggle(tab->id());
  });
}

}  // namespace tavix::saved
