#pragma once
// The join builder's state: one SELECT over up to four tables of one
// database, kept consistent with the database's catalog, its region counts
// and its row limit. A plain model; the view binds its inputs to `search`
// and `limit` and hands in a `Host` for what needs the window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "join_builder/model/choice.hpp"
#include "join_builder/model/count.hpp"
#include "join_builder/model/text_field.hpp"
#include "keys/action.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/join/query.hpp"
#include "tavix/lib/error.hpp"

class QObject;

namespace tavix_core {
class Session;
}

namespace tavix::join_builder {

using tavix_core::Catalog;
using tavix_core::Driver;
using tavix_core::join::JoinKind;
using tavix_core::join::JoinQuery;

/// The developer settings of the TAVIX_DEV_JOIN hooks, applied once when the
/// catalog load ends.
struct JoinDevSettings {
  enum class Insert : std::uint8_t { None, Insert, InsertAndRun };
  std::optional<std::string> add;
  std::optional<JoinKind> kind;
  bool columns = false;
  bool counts = false;
  bool pick = false;
  Insert insert = Insert::None;
};

/// The left table, the right table and their column pairs of the active step.
struct ActivePair {
  std::string left;
  std::string right;
  std::vector<std::pair<std::string, std::string>> pairs;
  friend bool operator==(const ActivePair&, const ActivePair&) = default;
};

/// What the builder needs of its window. Every member may be empty.
struct Host {
  /// Redraws the builder's view.
  std::function<void()> redraw;
  /// Gives the builder's view the keyboard focus.
  std::function<void()> focus;
  /// Dispatches an action from the builder's view.
  std::function<void(keys::Action)> dispatch;
  /// Runs a call after the current update of the window.
  std::function<void(std::function<void()>)> defer;
};

/// Called once with the SQL and the run flag when the user inserts.
using OnDone = std::function<void(const std::string& sql, bool run)>;

/// The join builder's state. Held shared; tasks hold it weakly. UI thread.
class JoinBuilder : public std::enable_shared_from_this<JoinBuilder> {
 public:
  struct Options {
    std::shared_ptr<tavix_core::Session> session;
    /// The session's engine (taken from the session by `open`).
    Driver dialect = Driver::Mysql;
    std::string database;
    std::optional<std::string> first;
    std::optional<std::string> second;
    std::shared_ptr<OnDone> on_done;
    std::optional<JoinDevSettings> dev;
    Host host;
    /// A count running longer than this is stopped on the server.
    std::chrono::milliseconds count_limit{8000};
  };

  /// A builder with the placeholder query; loads nothing (see `open`).
  explicit JoinBuilder(Options options);
  // The input hooks point at this builder.
  JoinBuilder(const JoinBuilder&) = delete;
  JoinBuilder& operator=(const JoinBuilder&) = delete;

  /// A builder for the session's engine whose catalog load has started; the
  /// load's result is dropped when `view` is gone first.
  static std::shared_ptr<JoinBuilder> open(Options options, QObject* view);

  /// Starts the catalog load for `database` (see `open`).
  void load(QObject* view);
  /// Applies the load's outcome: rebuilds the query from the catalog or
  /// keeps the failure's text, then applies the developer settings once.
  void loaded(tavix_core::Result<std::shared_ptr<const Catalog>> result);

  /// The column names of the table at a position (0 base, k step k - 1).
  std::vector<std::string> columns_of(std::size_t position) const;
  /// The table name at a position, or empty past the end.
  const std::string& table_at(std::size_t position) const;
  /// The active step's pair, or nothing when `active` is past the steps.
  std::optional<ActivePair> active_pair() const;
  /// The picker entries for the table at a position: related tables first.
  std::vector<TableChoice> table_choices(std::size_t position) const;
  /// Adds a step for the table (or a related one without a name); nothing
  /// with three steps or before the catalog.
  void add_table(std::optional<std::string> table);
  /// Rebuilds step `index` around its replaced table name.
  void refill(std::size_t index);
  /// The SQL and its notes; empty SQL without a base table.
  tavix_core::join::BuiltSql built() const;
  /// Closes the builder and hands its SQL to `on_done` afterwards; nothing
  /// while the SQL is empty.
  void finish(bool run);

  /// The region-count SQL of the active pair, or nothing when not countable.
  std::optional<std::string> count_key() const;
  /// Starts a count of the active pair unless one runs or has numbers.
  void count_regions();
  /// Stores a count's outcome under its key and redraws.
  void counted(const std::string& key, Count count);

  /// The relations of a table, read through the completion index.
  std::vector<tavix_core::join::Relation> relations_of(std::string_view table) const;

  JoinQuery query;
  std::string database;
  std::shared_ptr<tavix_core::Session> session;
  Driver dialect;
  std::shared_ptr<const Catalog> catalog;
  std::optional<std::string> error;
  std::size_t active = 0;
  bool choose = false;
  std::vector<std::pair<std::size_t, std::string>> chosen;
  std::map<std::string, Count> counts;
  TextField search{"Search tables"};
  TextField limit{"no limit", "100"};
  std::shared_ptr<OnDone> on_done;
  std::optional<JoinDevSettings> dev;
  bool pick_open = false;
  Host host;
  std::chrono::milliseconds count_limit;

 private:
  void redraw() const;
  void apply_dev();

  std::optional<std::string> first_;
  std::optional<std::string> second_;
};

/// The row limit a typed text gives: blanks trimmed, "," and "_" dropped, an
/// unsigned decimal (optional "+"); nothing for 0, empty text, anything
/// else or overflow.
std::optional<std::uint64_t> parse_limit(std::string_view text);

}  // namespace tavix::join_builder
