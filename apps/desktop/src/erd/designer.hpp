#pragma once
// What the diagram tab asks of designer mode. Designer mode itself comes
// later; until then no implementation exists and the tab never enters it.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erd/overlay.hpp"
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

/// Designer-mode state, present in the tab while designer mode is on.
class Designer {
 public:
  virtual ~Designer() = default;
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
};

}  // namespace tavix::erd::designer
