#pragma once
// What the diagram tab asks of designer mode. Designer mode itself comes
// later; until then no implementation exists and the tab never enters it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erd/model/overlay.hpp"
#include "tavix/ddl/design.hpp"
#include "tavix/erd/model.hpp"

class QWidget;

namespace tavix::erd {
class ErdTab;
}

namespace tavix::erd::designer {

/// The staged change of one table: the edited design and, for a table that
/// exists on the server, the design as loaded.
struct Draft {
  tavix_core::ddl::TableDesign edited;
  std::optional<tavix_core::ddl::TableDesign> server;
};

/// One staged change of a table's design; false: it changed nothing.
using Edit = std::function<bool(ErdTab& tab, tavix_core::ddl::TableDesign& design)>;

/// Designer-mode state, present in the tab while designer mode is on.
class Designer {
 public:
  virtual ~Designer() = default;
  /// Designer mode was entered with this designer: starts what it reads first.
  virtual void entered(ErdTab&) {}
  /// Runs an edit on the table's draft, loading its design first when it
  /// has none; see ErdTab::with_design.
  virtual void stage(ErdTab&, const std::string&, Edit) {}
  /// The drafts by table-name key, in ascending key order.
  virtual std::vector<std::pair<std::string, const Draft*>> drafts() const = 0;
  /// The draft key of a table, following renames.
  virtual std::optional<std::string> key_for(const std::string& table) const = 0;
  /// The diagram table of a draft's edited design; records the table's and
  /// its columns' statuses in `overlay`.
  virtual tavix_core::erd::ErdTable table_from(const Draft& draft, Overlay& overlay) const = 0;
  /// The statements applying the staged changes would run, in order.
  virtual std::vector<std::string> statements() const = 0;
  /// The review side panel is open.
  virtual bool review() const = 0;
  /// Opens or closes the review side panel.
  virtual void toggle_review() = 0;
  /// Opens or closes the review side panel (what a view rebuilds it from).
  virtual void set_review(bool open) {
    if (open != review()) toggle_review();
  }
  /// The review panel while it is open, else null; owned by `parent`.
  virtual QWidget* render_review(QWidget* parent) = 0;
  /// The new-relationship popover while one is open, else null.
  virtual QWidget* render_fk_popover(QWidget* parent) = 0;
  /// The new-relationship popover is open.
  virtual bool popover_open() const = 0;
  /// Closes the new-relationship popover.
  virtual void close_popover() = 0;

  // Edits started from the canvas; each calls back into the tab.
  /// Stages a new table at a world point.
  virtual void new_table(ErdTab& tab, float x, float y) = 0;
  /// Stages a new column on a table.
  virtual void add_column(ErdTab& tab, const std::string& table) = 0;
  /// Checks a relationship from a source column to a target table (and
  /// column) and opens the popover, or tells why it cannot.
  virtual void link(ErdTab& tab, std::size_t source_table, std::size_t source_column, std::size_t target_table,
                    std::optional<std::size_t> target_column) = 0;
  /// Stages dropping a foreign key of a child table.
  virtual void drop_fk(ErdTab& tab, const std::string& table, const std::string& constraint) = 0;
  /// Stages making the column the table's primary key.
  virtual void set_primary(ErdTab& tab, const std::string& table, const std::string& column) = 0;
  /// Stages flipping the column's nullability (refused on a key column).
  virtual void toggle_null(ErdTab& tab, const std::string& table, const std::string& column) = 0;
  /// Stages dropping the column and the relationships using it, asking first
  /// where the connection wants that.
  virtual void drop_column(ErdTab& tab, const std::string& table, const std::string& column) = 0;
  /// Stages renaming a table.
  virtual void rename_table(ErdTab& tab, const std::string& table, const std::string& name) = 0;
  /// Stages renaming a column (nothing when another column has the name).
  virtual void rename_column(ErdTab& tab, const std::string& table, const std::string& column,
                             const std::string& name) = 0;
  /// Stages a new type for a column.
  virtual void retype(ErdTab& tab, const std::string& table, const std::string& column, const std::string& type) = 0;
  /// The message for a type text the session's dialect refuses, if any.
  virtual std::optional<std::string> type_error(const std::string& type) const = 0;
  /// Removes the draft `key_for(table)` finds and returns it.
  virtual std::optional<Draft> discard(const std::string& table) = 0;
};

}  // namespace tavix::erd::designer
