#pragma once
// Designer-mode state of the diagram tab: the staged table designs by key,
// the statements and findings they give, and the table and column edits.
// Plain C++: the tab owns one while designer mode is on.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erd/model/designer.hpp"
#include "erd/model/designer/link.hpp"
#include "erd/model/designer/review.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/ddl/server_meta.hpp"

namespace tavix_core {
struct Catalog;
class Console;
}  // namespace tavix_core

namespace tavix::erd::designer {

/// A finished table load.
struct Loaded {
  /// None with an empty error: the table wasn't found.
  std::optional<tavix_core::ddl::TableDesign> design;
  std::string error;
  /// The server's metadata read with it; the designer keeps the first.
  std::optional<tavix_core::ddl::ServerMeta> meta;
};

/// The designer's console once it opened, or why it could not be opened.
struct Opened {
  std::shared_ptr<tavix_core::Console> console;
  std::string error;
};

/// What a designer reads outside itself.
struct StateEnv {
  const tavix_core::ddl::Dialect* dialect = nullptr;
  tavix_core::ddl::ServerMeta meta;
  std::string schema;
  /// The current database's catalog, when it loaded.
  std::shared_ptr<const tavix_core::Catalog> catalog;
  /// Starts opening a console on the schema; `done` runs later on the UI
  /// thread (or at once), or never when the tab is gone.
  std::function<void(std::function<void(Opened)> done)> open_console;
  /// Starts reading the server's metadata and a table's design (none: the
  /// metadata alone) on the console, the same way.
  std::function<void(std::shared_ptr<tavix_core::Console> console, std::optional<std::string> table,
                     std::function<void(Loaded)> done)>
      load;
  /// Runs statements in order on the console, the same way; `build` gives
  /// them for the server they run on (its string rules read then).
  std::function<void(std::shared_ptr<tavix_core::Console> console, std::vector<std::string> statements,
                     tavix_core::ddl::StatementBuilder build, std::function<void(RunResult)> done)>
      apply;
  /// Runs `fn` on the UI thread after `ms` milliseconds, or never when the tab is gone.
  std::function<void(int ms, std::function<void()> fn)> after;
  /// The view's review panel and popover widgets, owned by `parent`.
  std::function<QWidget*(QWidget*parent)> review_view, popover_view;
  /// The connection's port, and whether it is the developer auto-connect's:
  /// the developer hooks act only there, never on port 3306.
  unsigned port = 0;
  bool dev_connection = false;
  /// Where the hooks' "[erd] " lines go (standard error).
  std::function<void(const std::string&)> log;
};

/// The statements of the drafts for `server`: foreign-key drops, then the
/// tables' own changes, then foreign-key additions.
std::vector<std::string> statements_of(const tavix_core::ddl::Dialect& dialect,
                                       const std::map<std::string, Draft>& drafts,
                                       const tavix_core::ddl::ServerInfo& server);

/// A finding on one draft.
struct DraftIssue {
  std::string key;
  tavix_core::ddl::Issue issue;
};

class State : public Designer {
 public:
  explicit State(StateEnv env);

  std::vector<std::pair<std::string, const Draft*>> drafts() const override;
  std::optional<std::string> key_for(const std::string& table) const override;
  tavix_core::erd::ErdTable table_from(const Draft& draft, Overlay& overlay) const override;
  std::vector<std::string> statements() const override;
  bool review() const override { return review_; }
  void toggle_review() override { review_ = !review_; }
  QWidget* render_review(QWidget* parent) override {
    return review_ && env_.review_view ? env_.review_view(parent) : nullptr;
  }
  QWidget* render_fk_popover(QWidget* parent) override {
    return pop_ && env_.popover_view ? env_.popover_view(parent) : nullptr;
  }
  bool popover_open() const override { return pop_.has_value(); }
  void close_popover() override { pop_.reset(); }

  void new_table(ErdTab& tab, float x, float y) override;
  void add_column(ErdTab& tab, const std::string& table) override;
  void link(ErdTab& tab, std::size_t source_table, std::size_t source_column, std::size_t target_table,
            std::optional<std::size_t> target_column) override;
  void drop_fk(ErdTab& tab, const std::string& table, const std::string& constraint) override;
  void set_primary(ErdTab& tab, const std::string& table, const std::string& column) override;
  void toggle_null(ErdTab& tab, const std::string& table, const std::string& column) override;
  void drop_column(ErdTab& tab, const std::string& table, const std::string& column) override;
  void rename_table(ErdTab& tab, const std::string& table, const std::string& name) override;
  void rename_column(ErdTab& tab, const std::string& table, const std::string& column,
                     const std::string& name) override;
  void retype(ErdTab& tab, const std::string& table, const std::string& column, const std::string& type) override;
  std::optional<std::string> type_error(const std::string& type) const override;
  std::optional<Draft> discard(const std::string& table) override;

  /// The findings of every draft, in key order.
  std::vector<DraftIssue> issues() const;
  /// A table name no table or draft has ("new_table", "new_table_2", ...).
  std::string free_table_name() const;
  /// Drops every draft of a server table edited back to its loaded state.
  void settle();

  /// The server's metadata: the first load's once one finished.
  const tavix_core::ddl::ServerMeta& meta() const { return env_.meta; }
  /// The draft of a table, or null.
  Draft* draft(const std::string& table);
  /// The tables being loaded.
  const std::map<std::string, std::vector<std::function<bool(ErdTab&, tavix_core::ddl::TableDesign&)>>>& loading()
      const {
    return pending_;
  }

  /// Runs an edit on a table's draft at once, or after loading the table
  /// (edits asked for during one load run in order), then settles and tells
  /// the tab once.
  void stage(ErdTab& tab, const std::string& table, Edit edit) override;
  /// Starts the metadata load; its result goes to whichever designer the
  /// tab holds when it arrives.
  void entered(ErdTab& tab) override;
  /// The metadata load ended: its metadata, or its error for the review panel.
  void meta_loaded(ErdTab& tab, Loaded loaded);
  /// The open popover, or null; `pop_serial` grows with every new one.
  FkPop* pop() { return pop_ ? &*pop_ : nullptr; }
  std::uint64_t pop_serial() const { return pop_serial_; }
  /// "Add relationship": stages the open popover's relationship when it can.
  void confirm_link(ErdTab& tab);
  /// The review panel's Discard: every draft, queued edit and load in flight.
  void discard_all(ErdTab& tab);
  /// The review panel's Apply: checks, then asks or runs.
  void apply(ErdTab& tab);
  /// Runs exactly these statements and takes in the outcome.
  void apply_now(ErdTab& tab, std::vector<std::string> statements);
  bool applying() const { return applying_; }
  /// The findings hold an error.
  bool has_errors() const;
  const tavix_core::ddl::Dialect* dialect() const { return env_.dialect; }
  const std::string& schema() const { return env_.schema; }
  /// The developer demo and apply hooks (after the metadata load).
  void run_hooks(ErdTab& tab);
  bool demo_done() const { return demo_done_; }

  /// The server's metadata arrived (by the metadata load or a table load).
  bool has_meta() const { return have_meta_; }
  /// The last failure to show in the review panel.
  const std::optional<std::string>& error() const { return error_; }
  /// The console loads and the apply run on, once it opened.
  const std::shared_ptr<tavix_core::Console>& console() const { return console_; }

 private:
  /// Runs `need` with the console, opening it first when there is none
  /// (needs arriving while it opens wait for the same one); with a null
  /// console and the error when it couldn't be opened.
  void with_console(std::function<void(State&, const Opened&)> need);
  void console_opened(Opened opened);
  void finish(ErdTab& tab, const std::string& table, Loaded loaded);
  /// Refuses staging while an apply runs; true: refused.
  bool busy(ErdTab& tab);
  void applied(ErdTab& tab, std::size_t total, RunResult result);
  void demo_tables(ErdTab& tab);
  void demo_edits(ErdTab& tab);
  void demo_link(ErdTab& tab, const std::string& spec);
  void arm_apply_hook(ErdTab& tab);
  void log(const std::string& line) const;

  StateEnv env_;
  std::map<std::string, Draft> drafts_;
  std::map<std::string, std::vector<Edit>> pending_;
  /// Expires with this designer: loads finishing later are dropped.
  std::shared_ptr<State*> alive_;
  bool have_meta_ = false;
  std::uint32_t next_new_ = 1;
  bool review_ = false;
  std::optional<std::string> error_;
  std::optional<FkPop> pop_;
  std::uint64_t pop_serial_ = 0;
  bool applying_ = false;
  bool demo_done_ = false;
  /// Counts the discards: a load started before one is dropped when it ends.
  std::uint64_t discards_ = 0;
  /// Released with the designer; a failed open leaves it empty for the next need.
  std::shared_ptr<tavix_core::Console> console_;
  bool opening_ = false;
  std::vector<std::function<void(State&, const Opened&)>> needs_;
};

/// The column named exactly `name`, else null.
tavix_core::ddl::ColumnDef* find_column(tavix_core::ddl::TableDesign& design, const std::string& name);

}  // namespace tavix::erd::designer
