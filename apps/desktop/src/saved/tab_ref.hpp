#pragma once
// What the saved-query glue uses of a query tab and of the workspace that
// opens tabs, as small interfaces: the application wraps its query tab and
// workspace, tests use plain fakes.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavix::query {
class QueryTabView;
}

namespace tavix::saved {

/// A weak handle of a query tab: every call on a tab that is gone does
/// nothing (and reads give empty texts). UI thread.
class TabRef {
 public:
  virtual ~TabRef() = default;
  virtual bool alive() const = 0;
  /// The tab's monotonic entity id.
  virtual std::uint64_t id() const = 0;
  virtual std::string title() const = 0;
  virtual void set_title(std::string title) = 0;
  virtual void set_modified(bool modified) = 0;
  /// The editor's complete text.
  virtual std::string text() const = 0;
  virtual void set_text(std::string text) = 0;
  /// Grows with every change of the editor text.
  virtual std::uint64_t edits() const = 0;
  /// The caret as a byte offset (the head of the first selection).
  virtual std::size_t cursor() const = 0;
  /// Puts the caret at a byte offset with nothing selected.
  virtual void set_cursor(std::size_t offset) = 0;
  /// Inserts text at a byte offset; a selection keeps its text.
  virtual void insert_at(std::size_t offset, const std::string& text) = 0;
  virtual void focus_editor() = 0;
  /// The tab's current database ("" when none).
  virtual std::string database() const = 0;
  virtual void use_database(std::string name) = 0;
  virtual void run_all() = 0;
  /// Runs these statements as a user run; the editor is not touched.
  virtual void run_statements(std::vector<std::string> statements) = 0;
  virtual void redraw() = 0;
  /// The id and name of the tab's connection profile.
  virtual std::string connection_id() const = 0;
  virtual std::string connection_name() const = 0;
  /// Shows a notification on the tab's window.
  virtual void toast(std::string text) = 0;
  /// The tab's window, or null.
  virtual QWidget* window() const = 0;
};

/// What opening a tab needs of the workspace.
class Host {
 public:
  virtual ~Host() = default;
  /// A new query tab of the active connection holding the SQL, made active;
  /// null without an active connection.
  virtual std::shared_ptr<TabRef> new_query(std::string sql) = 0;
  virtual void redraw() = 0;
};

/// The handle of the application's query tab with its entity id.
std::shared_ptr<TabRef> ref_of(query::QueryTabView* tab);

}  // namespace tavix::saved
