#pragma once
// The query tab's model: its own console, the runs of the statement at the
// cursor, the selection or the whole text with parameters and
// confirmations, and the sync of the current execution into result views.
// Plain C++ on the UI thread; the tab's widget draws it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foreground.hpp"
#include "app/tab_event.hpp"
#include "grid/model/data_grid.hpp"
#include "query/model/editor.hpp"
#include "query/model/query_tab_env.hpp"
#include "query/model/result_mode.hpp"
#include "query/model/run_rules.hpp"
#include "query/model/text_view.hpp"

namespace tavix_core {
class Console;
class Execution;
class ResultSet;
class Session;
}  // namespace tavix_core

namespace tavix::query::model {

/// Whether a result may be edited, and why not.
struct Editability {
  enum class State : std::uint8_t { Undecided, Checking, Editable, ReadOnly };
  State state = State::Undecided;
  std::string reason;  ///< ReadOnly: the sentence shown to the user (may be empty)
  std::string table;   ///< Editable: the table the edits go to
  static Editability read_only(std::string reason) { return {State::ReadOnly, std::move(reason), {}}; }
  static Editability editable(std::string table) { return {State::Editable, {}, std::move(table)}; }
  friend bool operator==(const Editability&, const Editability&) = default;
};

/// One result set of a run that has columns.
struct ResultView {
  std::shared_ptr<tavix_core::ResultSet> result;
  std::shared_ptr<grid::DataGrid> grid;
  std::shared_ptr<TextView> text = std::make_shared<TextView>();
  grid::DataGrid::Subscription subscription;
  Editability editability;
  bool plan = false;
  /// The table keeps statements that ran before a failure (MyISAM, Aria,
  /// MEMORY): a failed commit may have changed rows.
  bool non_transactional = false;
};

/// A run waiting for the console.
struct PendingRun {
  Request request;
  bool confirmed = false;
  bool explain = false;
};

class QueryTab : public std::enable_shared_from_this<QueryTab> {
 public:
  struct Init {
    std::shared_ptr<tavix_core::Session> session;
    std::string title;
    std::string database;
    std::vector<std::string> databases;
    std::unique_ptr<Editor> editor;
    ResultMode result_mode = ResultMode::Grid;
    /// What the result views' grids call outside themselves.
    grid::GridServices grid;
  };

  /// A tab in the Opening state; call open_console to open its console.
  /// `fg` outlives the tab and the runtime work it starts; `env` is what the
  /// tab asks of the application (the members left empty do the tab's own).
  static std::shared_ptr<QueryTab> create(Init init, ui::Foreground& fg, QueryTabEnv env = {});

  QueryTab(const QueryTab&) = delete;
  QueryTab& operator=(const QueryTab&) = delete;
  ~QueryTab();

  /// The calls into the rest of the application, every member filled.
  const QueryTabEnv& env() const { return env_; }

  /// What the tab asks of the workspace, and its own redraws.
  std::function<void(app::TabEvent)> on_event;
  std::function<void()> on_redraw;
  /// The tab's statement list in the restore registry; null when the tab
  /// has no entry.
  std::function<std::vector<std::string>*()> registry_list;

  /// Opens the tab's console on `database` (again after a failure).
  void open_console();
  /// Switches the console's database; nothing without a console.
  void use_database(std::string name);
  /// Before the console is open: the database it opens on. Sends Changed.
  void open_on(std::string name);

  EditorState selection_or_text() const;
  void run_statement();
  void run_all();
  /// The entry of user runs: ignored when empty or while a run is going.
  void run(Request request);
  void confirm_then_execute(Request request);
  /// Starts the run (or parks it until the console is open).
  void execute(Request request, bool confirmed, bool explain);
  void explain();
  /// Runs the last run's statements again, unconfirmed (the console asks
  /// where a statement needs it); nothing while running or before a run.
  void refresh();
  /// Stops the console's running statement.
  void stop();

  /// Observes an execution of the tab's statements from now on: clears the
  /// views and starts the poll. `execute` calls it with the console's run.
  void observe(std::shared_ptr<tavix_core::Execution> execution, Request request);

  /// One poll step: true while the run goes on.
  bool sync();
  void start_poll();

  /// Decides whether view `index` (finished, with columns) can be edited:
  /// one base table with a usable key. The key lookup runs on the runtime.
  void setup_result_edits(std::size_t index);
  /// Copies every view's refusal into its grid's read-only reason.
  void sync_readonly_reasons();
  /// Commits the active view's staged edits (after a confirmation when the
  /// profile asks for one).
  void commit();
  /// The SQL of a grid's staged edits in a text window.
  void show_preview(grid::DataGrid& grid);
  /// Applies the changes in one transaction, then refetches on success.
  void apply_commit(std::vector<tavix_core::RowChange> changes, std::string database, std::string table,
                    std::shared_ptr<grid::DataGrid> grid, bool non_transactional);
  /// Comments or uncomments the lines of the selection or the cursor.
  void toggle_comment();
  /// Formats the selection, or the whole text.
  void format();
  /// Asks the assistant to fix result `index` of the run (its full
  /// statement and error); nothing for a result without an error.
  void ask_fix(std::size_t index);
  /// Copies the active result as a text table, written in the background;
  /// toasts rows, size and time.
  void copy_all_text();
  /// Drops the active grid's staged edits.
  void discard_edits();

  /// The editor's text changed.
  void editor_changed();
  /// The results' search box changed.
  void find_changed(const std::string& text);

  bool idle() const;
  tavix_core::Driver dialect() const;

  const std::shared_ptr<tavix_core::Session>& session() const { return session_; }
  const std::string& title() const { return title_; }
  Editor& editor() const { return *editor_; }
  const std::string& database() const { return *database_; }
  const std::vector<std::string>& databases() const { return *databases_; }
  /// The same two as cells shared with the tab's completion: a switch of
  /// database is seen by its next request.
  const std::shared_ptr<std::string>& database_cell() const { return database_; }
  const std::shared_ptr<std::vector<std::string>>& databases_cell() const { return databases_; }
  const std::shared_ptr<tavix_core::Console>& console() const { return console_; }
  const std::shared_ptr<tavix_core::Execution>& execution() const { return execution_; }
  const std::optional<PendingRun>& pending() const { return pending_; }
  const std::vector<std::string>& statements() const { return statements_; }
  const std::vector<std::shared_ptr<tavix_core::ResultSet>>& results() const { return results_; }
  /// The Messages pane's entries: one done entry per client command line the
  /// run skipped ("Skipped a psql command: …"), then `results`.
  std::vector<std::shared_ptr<tavix_core::ResultSet>> messages() const;
  std::vector<ResultView>& views() { return views_; }
  const std::vector<ResultView>& views() const { return views_; }
  std::size_t active = 0;
  std::uint64_t limit = 0;
  std::optional<std::uint64_t> row_cap = 5'000'000;
  /// The text revision: +1 on every change of the editor's text.
  std::uint64_t edits() const { return edits_; }
  bool edited() const { return edited_; }
  ResultMode result_mode = ResultMode::Grid;
  bool confirm_shown() const { return confirm_shown_; }
  bool committing = false;
  float split = 0.4F;
  bool polling() const { return poll_ != nullptr; }
  /// The services of the tab's grids.
  const grid::GridServices& grid_services() const { return grid_services_; }
  /// Console opens asked for so far.
  std::uint32_t opens() const { return opens_; }

 private:
  QueryTab(Init init, ui::Foreground& fg, QueryTabEnv env);
  void send(app::TabEvent event);
  void redraw();
  void make_view(const std::shared_ptr<tavix_core::ResultSet>& result);
  void on_grid(const grid::GridEvent& event);
  void ask_run_anyway(const std::string& confirmation);

  ui::Foreground& fg_;
  const grid::GridServices grid_services_;
  QueryTabEnv env_;
  std::shared_ptr<tavix_core::Session> session_;
  std::string title_;
  std::unique_ptr<Editor> editor_;
  std::shared_ptr<std::string> database_;
  std::shared_ptr<std::vector<std::string>> databases_;
  std::shared_ptr<tavix_core::Console> console_;
  bool opening_ = false;
  std::uint32_t opens_ = 0;
  std::shared_ptr<tavix_core::Execution> execution_;
  std::optional<PendingRun> pending_;
  std::vector<std::string> statements_;
  std::vector<tavix_core::RepeatedBatch> repeats_;
  std::vector<std::shared_ptr<tavix_core::ResultSet>> results_;
  std::vector<std::shared_ptr<tavix_core::ResultSet>> skipped_;
  std::vector<ResultView> views_;
  std::uint64_t seen_ = UINT64_MAX;
  std::unique_ptr<ui::Loop> poll_;
  std::uint64_t edits_ = 0;
  bool edited_ = false;
  bool confirm_shown_ = false;
};

}  // namespace tavix::query::model
