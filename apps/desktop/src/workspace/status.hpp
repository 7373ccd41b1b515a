#pragma once
// The status bar's content as a plain value, computed from the workspace's
// state on every draw; the StatusBar widget only draws it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "theme/palette.hpp"
#include "workspace/state.hpp"
#include "workspace/tab_readout.hpp"

namespace tavix::app {

namespace render {
/// Aggregate text: whole numbers below 1e15 grouped ("-1,234"), others with
/// two decimals and a grouped integer part ("1,234.50", "-0.00").
std::string num(double v);
}  // namespace render

struct StatusInfo {
  bool production = false;
  bool connected = false;
  std::string name;
  std::string version;
  std::string color;
  tavix_core::Driver driver = tavix_core::Driver::Mysql;
  /// The database shown ("—" when empty).
  std::string database;
  /// "{} rows × {} cols" with the aggregates; none without a selection.
  std::optional<std::string> selection;
  /// "Fetching… {} rows", "Running…" or "Loading…".
  std::optional<std::string> run;
  /// The zoom chip's percentage, shown when the zoom is not 100 %.
  std::optional<int> zoom;
  std::string memory;
  friend bool operator==(const StatusInfo&, const StatusInfo&) = default;
};

/// The selection segment's text.
std::string selection_text(const SelectionCounts& s);

/// The bar's memory walk: bytes held by the result sets of every query and
/// table tab of every connection, each set read under its own lock in turn.
/// A set whose writer holds its lock right now keeps its figure from the
/// previous walk instead of holding up the frame.
class ResultsMemory {
 public:
  std::uint64_t walk(const WorkspaceState& state, const TabReader& reader);

 private:
  // (set id, bytes) of the last walk, and the one being built.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> last_, next_;
};

/// The bar for the state, the zoom, the process's resident bytes and the
/// results' bytes.
StatusInfo status_info(const WorkspaceState& state, const TabReader& reader, float zoom, std::uint64_t rss,
                       std::uint64_t results);

/// The bar's palette: with the production look, red panel and white text.
theme::Palette status_palette(theme::Palette palette, bool production);

}  // namespace tavix::app
