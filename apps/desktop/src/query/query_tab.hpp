#pragma once
// The query tab: an SQL editor on a console of the connection's session.
// This form edits and holds the console; running statements and showing
// results build on the same members.

#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tab_event.hpp"
#include "widgets/code_editor.hpp"

namespace tavix_core {
class Session;
class Console;
}  // namespace tavix_core

namespace tavix::query {

/// How results are shown.
enum class ResultMode : std::uint8_t { Grid, Text };

/// What a query tab is built with.
struct QueryTabInit {
  std::string title;
  std::shared_ptr<tavix_core::Session> session;
  std::string database;
  std::vector<std::string> databases;
  std::string sql;
  ResultMode mode = ResultMode::Grid;
};

class QueryTab : public QWidget {
  Q_OBJECT
 public:
  explicit QueryTab(QueryTabInit init, QWidget* parent = nullptr);

  const std::string& title() const { return title_; }
  void set_title(std::string title);
  /// The database the tab works in (the console's after each run).
  const std::string& database() const { return database_; }
  const std::vector<std::string>& databases() const { return databases_; }
  ResultMode mode() const { return mode_; }
  widgets::CodeEditor* editor() const { return editor_; }
  QLineEdit* search() const { return search_; }
  const std::shared_ptr<tavix_core::Console>& console() const { return console_; }
  const std::shared_ptr<tavix_core::Session>& session() const { return session_; }

  /// Opens the tab's own console on its database; sends Changed when it
  /// arrives, a "Couldn't open a console" message when it fails.
  void open_console();
  /// Switches the tab's console to another database.
  void use_database(std::string name);
  /// Runs every statement of the editor.
  void run_all();
  /// Runs the given statements.
  void run(std::vector<std::string> statements);
  /// Runs the previous run's statements again (Refresh); nothing while a run
  /// is in flight or before the first run.
  void refresh();
  /// Stops the statement the console runs.
  void cancel();
  /// The statements of the previous run, in order.
  const std::vector<std::string>& last_run() const { return last_run_; }
  /// Whether a run is in flight.
  bool running() const { return false; }

 Q_SIGNALS:
  void tab_event(const tavix::app::TabEvent& event);

 private:
  std::string title_;
  std::shared_ptr<tavix_core::Session> session_;
  std::string database_;
  std::vector<std::string> databases_;
  ResultMode mode_;
  std::shared_ptr<tavix_core::Console> console_;
  std::vector<std::string> last_run_;
  widgets::CodeEditor* editor_;
  QLineEdit* search_;
};

/// The result mode of a new tab: text when TAVIX_DEV_RESULT_MODE is exactly "text".
ResultMode result_mode_from_env();

}  // namespace tavix::query
