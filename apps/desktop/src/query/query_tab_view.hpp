#pragma once
// The query tab's widget: the SQL editor with the statement box over the
// results pane, a splitter between them, and the tab's key actions. It owns
// the tab's model (model::QueryTab), which runs statements and holds the
// results; this widget only draws it and routes input to it.

#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tab_event.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/model/grid_owner.hpp"
#include "query/model/query_tab_env.hpp"
#include "query/model/result_mode.hpp"
#include "widgets/code_editor.hpp"

namespace tavix_core {
class Session;
class Console;
}  // namespace tavix_core

namespace tavix::query {

namespace model {
class QueryTab;
}
class ResultsPane;
class Toolbar;
class StatementBoxOverlay;
class EditorCompletion;

using model::ResultMode;

class QueryTabView;

/// What a query tab is built with.
struct QueryTabInit {
  std::string title;
  std::shared_ptr<tavix_core::Session> session;
  std::string database;
  std::vector<std::string> databases;
  std::string sql;
  ResultMode mode = ResultMode::Grid;
  /// What the tab's grids call outside themselves.
  grid::GridServices grid;
  /// Makes the model's env for the widget being built (its callbacks reach
  /// that widget); none: the env's defaults.
  std::function<model::QueryTabEnv(QueryTabView& view)> env;
};

class QueryTabView : public QWidget, public grid::GridOwner {
  Q_OBJECT
 public:
  explicit QueryTabView(QueryTabInit init, QWidget* parent = nullptr);
  ~QueryTabView() override;

  const std::shared_ptr<model::QueryTab>& model() const { return model_; }
  /// The grid of the active result (the row inspector reads it); null in
  /// text mode and without a result.
  std::shared_ptr<grid::DataGrid> shown_grid() const override;
  /// Commits the active result's staged edits (the model's `commit`).
  void commit() override;
  const std::string& title() const { return title_; }
  void set_title(std::string title);
  /// Set at the first change of the editor text; cleared by its owner.
  bool modified() const { return modified_; }
  void set_modified(bool modified) { modified_ = modified; }
  /// Grows with every change of the editor text.
  std::uint64_t edits() const { return edits_; }
  /// The workspace's monotonic id of the tab's view (0 until it is added).
  std::uint64_t entity_id() const { return entity_id_; }
  void set_entity_id(std::uint64_t id) { entity_id_ = id; }
  /// The database the tab works in (the console's after each run).
  const std::string& database() const;
  const std::vector<std::string>& databases() const;
  ResultMode mode() const;
  widgets::CodeEditor* editor() const { return editor_; }
  QLineEdit* search() const { return search_; }
  ResultsPane* results() const { return results_; }
  Toolbar* toolbar() const { return toolbar_; }
  StatementBoxOverlay* statement_box() const { return box_; }
  EditorCompletion* completion() const { return completion_; }
  QWidget* splitter() const { return splitter_; }
  const std::shared_ptr<tavix_core::Console>& console() const;
  const std::shared_ptr<tavix_core::Session>& session() const;

  /// Opens the tab's own console on its database.
  void open_console();
  /// Switches the tab's console to another database.
  void use_database(std::string name);
  /// Runs every statement of the editor.
  void run_all();
  /// Runs these statements as a user run; the editor is not touched.
  void run(std::vector<std::string> statements);
  /// Runs the previous run's statements again; nothing while running or
  /// before the first run.
  void refresh();
  /// Stops the statement the console runs.
  void cancel();
  /// The statements of the latest run (or of the run waiting for the console).
  std::vector<std::string> last_run() const;
  /// Whether a run is in flight.
  bool running() const;
  /// Lays out editor, splitter and results for the model's split.
  void layout_body();

 Q_SIGNALS:
  void tab_event(const tavix::app::TabEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void bind_actions();
  /// Runs `fn` on the tab after the current event, unless the window or the tab went.
  void later(std::function<void(model::QueryTab&)> fn);

  std::string title_;
  bool modified_ = false;
  std::uint64_t edits_ = 0;
  std::uint64_t entity_id_ = 0;
  widgets::CodeEditor* editor_;
  QLineEdit* search_;
  std::shared_ptr<model::QueryTab> model_;
  QWidget* body_;
  QWidget* editor_pane_;
  QWidget* splitter_;
  ResultsPane* results_;
  Toolbar* toolbar_;
  StatementBoxOverlay* box_;
  EditorCompletion* completion_;
  bool shown_once_ = false;
  bool dragging_ = false;
  float drag_from_y_ = 0;
  float drag_from_split_ = 0;
};

/// The result mode of a new tab: text when TAVIX_DEV_RESULT_MODE is exactly "text".
ResultMode result_mode_from_env();

}  // namespace tavix::query
