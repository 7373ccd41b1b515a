#pragma once
// The table designer's state: one table's draft beside the design as last
// loaded, the findings and statements of the draft, the apply workflow, the
// selections and the visible section. Plain value used without a window;
// the view (designer_view.hpp) owns the text inputs and runs the tasks, and
// hands their outcomes to the handlers here. UI thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/ddl/design.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Console;
struct Catalog;
}  // namespace tavix_core

namespace tavix::designer {

namespace ddl = tavix_core::ddl;

/// The visible section.
enum class Section : std::uint8_t { Columns = 0, Indexes = 1, ForeignKeys = 2, Options = 3 };

/// The apply workflow's state and the text it carries.
struct ApplyState {
  enum class Kind : std::uint8_t { Idle, Confirm, Applying, Done, Failed };
  Kind kind = Kind::Idle;
  /// The confirmation question (Confirm) or the report (Done, Failed).
  std::string text;

  static ApplyState idle() { return {}; }
  static ApplyState confirm(std::string t) { return {Kind::Confirm, std::move(t)}; }
  static ApplyState applying() { return {Kind::Applying, {}}; }
  static ApplyState done(std::string t) { return {Kind::Done, std::move(t)}; }
  static ApplyState failed(std::string t) { return {Kind::Failed, std::move(t)}; }

  friend bool operator==(const ApplyState&, const ApplyState&) = default;
};

/// Which draft field a text input edits, in this order.
enum class KeyKind : std::uint8_t {
  ColumnName,
  ColumnLength,
  ColumnScale,
  ColumnValues,
  ColumnDefault,
  ColumnComment,
  ColumnGenerated,
  IndexName,
  IndexComment,
  PartPrefix,
  PartExpression,
  FkName,
  TableName,
  TableComment,
  AutoIncrement,
};

/// A text input's field: the kind, the object's id and, for index parts,
/// the part's position.
struct Key {
  KeyKind kind = KeyKind::TableName;
  std::uint32_t id = 0;
  std::uint32_t part = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return (static_cast<std::size_t>(k.kind) << 56) ^ (static_cast<std::size_t>(k.id) << 16) ^ k.part;
  }
};

/// What a successful apply reports.
struct DesignerEvent {
  /// The statements created the table.
  bool created = false;
  std::string database;
  std::string table;

  friend bool operator==(const DesignerEvent&, const DesignerEvent&) = default;
};

/// The copies an apply task runs with.
struct ApplyRun {
  std::vector<std::string> statements;
  /// The same statements for the server the apply runs on (its string
  /// rules read then); empty when `statements` run as they are.
  ddl::StatementBuilder build;
  /// The server the statements were built for.
  ddl::ServerInfo server;
  std::shared_ptr<tavix_core::Console> console;
  std::string database;
  /// The draft's name; the reload looks for it first.
  std::string table;
  /// The loaded design's name, tried when the first reload fails.
  std::optional<std::string> original_name;
  /// No design was loaded: the statements create the table.
  bool created = false;
};

/// What an apply task hands back.
struct ApplyOutcome {
  ddl::Executed run;
  tavix_core::Result<ddl::Loaded> reload = tavix_core::Error::message("not reloaded");
  std::size_t count = 0;
};

/// The state of one designer.
class Designer {
 public:
  /// A designer in the loading state: a placeholder draft named after the
  /// table, the dialect of the profile's driver, the server read from its
  /// version text.
  Designer(tavix_core::config::ConnectionConfig profile, std::string_view server_version, std::string database,
           std::string table);

  tavix_core::config::ConnectionConfig profile;
  std::string database;
  const ddl::Dialect* dialect = nullptr;
  ddl::ServerMeta meta;
  std::shared_ptr<tavix_core::Console> console;
  std::shared_ptr<const tavix_core::Catalog> catalog;
  std::optional<ddl::TableDesign> original;
  ddl::TableDesign draft;
  std::optional<std::string> load_error;
  std::vector<ddl::Issue> issues;
  std::vector<std::string> statements;
  ApplyState apply;
  /// The statements the shown confirmation asked about; "d-run" runs only these.
  std::vector<std::string> confirmed;
  /// A run is in flight, whatever the status line shows.
  bool running = false;
  std::optional<std::uint32_t> selected_column;
  std::optional<std::uint32_t> selected_index;
  std::optional<std::uint32_t> selected_fk;
  Section section = Section::Columns;
  bool show_sql = true;
  bool sql_dirty = true;
  bool loading = true;
  std::uint32_t next_column = 1;
  /// Called when every input is to be rebuilt from the draft.
  std::function<void()> on_reset_inputs;
  /// Called when the inputs of one kind of one object are to be rebuilt.
  std::function<void(KeyKind, std::uint32_t)> on_drop_inputs;

  // Inputs.
  /// The text of a field in the draft; empty when its object is gone.
  std::string model_text(const Key& key) const;
  /// The edit handler: writes the typed text into the field, then refreshes.
  void edit(const Key& key, std::string_view text);
  /// Every input is dropped and rebuilt from the draft on the next sync.
  void reset_inputs();
  /// The inputs of that kind of that object are dropped likewise.
  void drop_inputs(KeyKind kind, std::uint32_t id) {
    if (on_drop_inputs) on_drop_inputs(kind, id);
  }

  // Recomputation and structural edits (each edit ends in refresh).
  void refresh();
  void add_column();
  void add_index(ddl::IndexKind kind);
  void add_fk();
  void move_col(std::uint32_t id, std::size_t to);
  /// The draft back to the loaded design (or the starter of a new table).
  void discard();

  // Selections.
  const ddl::ColumnDef* column(std::uint32_t id) const;
  ddl::ColumnDef* column(std::uint32_t id);
  /// The issue's object selected and its section shown.
  void jump(const ddl::IssueTarget& target);

  // Load and apply.
  std::size_t error_count() const;
  /// The Apply button: a refusal, a confirmation or the run to start.
  std::optional<ApplyRun> request_apply();
  /// The confirmation's run button: the statements asked about, run only
  /// while they are still the draft's and the draft has no errors; else
  /// the request starts over.
  std::optional<ApplyRun> confirm_run();
  /// Starts a run of the current statements (none while one runs, without
  /// a console, or on a read-only connection).
  std::optional<ApplyRun> run_apply();
  void cancel_confirm();
  /// The status line's close button; a run in flight goes on.
  void dismiss_status();
  /// The load's result, or why the load or its task failed.
  void on_loaded(tavix_core::Result<ddl::Loaded> outcome);
  /// The apply task's result; the event when every statement ran.
  std::optional<DesignerEvent> on_applied(tavix_core::Result<ApplyOutcome> outcome, bool created);

 private:
  std::optional<ApplyRun> start(std::vector<std::string> run);
  void rebase_after_partial(const ddl::TableDesign& reloaded);
};

/// The CREATE statement without an original design, else the ALTER
/// statements from it to the draft, for `server`.
std::vector<std::string> statements_for(const ddl::Dialect& dialect, const std::optional<ddl::TableDesign>& original,
                                        const ddl::TableDesign& draft, const ddl::ServerInfo& server);

/// "{} statement{}" with "s" unless one.
std::string statements_word(std::size_t n);

}  // namespace tavix::designer
