#pragma once
// The performance HUD: frame rate, frame times, dropped frames, memory and
// rows held, as a plain value and as the raised panel that draws it.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavix/perf/frame_stats.hpp"
#include "workspace/state.hpp"
#include "workspace/tab_readout.hpp"

namespace tavix::app {

/// A value's colour: the panel's own white or grey, or a theme colour.
enum class HudColour { Default, Label, Danger, Warning, Success };

struct HudRow {
  std::string label;
  std::string value;
  HudColour colour = HudColour::Default;
  friend bool operator==(const HudRow&, const HudRow&) = default;
};

struct HudInfo {
  /// "bench {phase}" while a benchmark runs.
  std::optional<std::string> bench;
  std::vector<HudRow> rows;
  friend bool operator==(const HudInfo&, const HudInfo&) = default;
};

/// The rows for a frame summary, the benchmark's phase name, the resident
/// bytes and the rows held.
HudInfo hud_info(const tavix_core::perf::FrameSummary& frames, std::optional<std::string> bench_phase,
                 std::uint64_t rss, std::uint64_t rows);

/// Rows of every result set of every tab of every connection, each counted
/// under its set's lock.
std::uint64_t rows_held(const WorkspaceState& state, const TabReader& reader);

class PerfHud : public QWidget {
 public:
  explicit PerfHud(QWidget* parent = nullptr);
  void show_info(const HudInfo& info);
  const HudInfo& info() const { return info_; }
  /// Places the panel 14 px from the right and 36 px from the bottom.
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  QFont font(bool bold) const;
  HudInfo info_;
};

}  // namespace tavix::app
