#pragma once
// The server tab as plain values: samples from two status answers, the
// processes grid's rows, the kill prompt, the dashboard's cards and the
// ticker's rules (which fetch a tick starts, which answers are applied).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "grid/model/data_grid.hpp"
#include "tavix/catalog/server_activity.hpp"
#include "tavix/config/driver.hpp"
#include "theme/palette.hpp"

namespace tavix::server {

using tavix_core::Driver;
using tavix_core::catalog::ProcessInfo;
using tavix_core::catalog::ServerStatus;

/// One dashboard sample, computed from two status answers.
struct Sample {
  double rate = 0;
  double connected = 0;
  double running = 0;
  double bytes_in_per_s = 0;
  double bytes_out_per_s = 0;
  double hit_pct = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

inline constexpr std::size_t kMaxSamples = 60;

/// The sample between an older and a newer answer: counters that went down
/// count as no change, the elapsed time is at least 1 ms.
Sample sample_between(const ServerStatus& older, const ServerStatus& newer);

/// Appends, dropping the oldest beyond 60.
void push_sample(std::deque<Sample>& samples, Sample sample);

/// The grid's eight columns (id and time integers, the rest text).
std::vector<grid::StaticColumn> process_columns();
/// One row per process; only db, state and info turn empty into NULL.
std::vector<std::vector<std::optional<std::string>>> process_rows(const std::vector<ProcessInfo>& processes);

/// The id of the grid's cursor row: its first cell as an unsigned decimal
/// (one "+" allowed); none without a row, with NULL or anything else.
std::optional<std::uint64_t> kill_id(const std::optional<grid::RowValues>& row);

/// The confirmation of a kill.
struct KillPrompt {
  std::string title;
  std::string body;
  std::string button;
};
KillPrompt kill_prompt(std::uint64_t id, bool connection, const std::vector<ProcessInfo>& processes);

/// The first process whose statement, upper-cased, holds "SLEEP(".
std::optional<std::uint64_t> sleeping_process(const std::vector<ProcessInfo>& processes);

/// "{d}d {h}h {m}m".
std::string uptime_text(std::uint64_t seconds);

/// One dashboard card.
struct Card {
  std::string label;
  std::string value;
  std::string sub;
  theme::PaletteEntry color = theme::PaletteEntry::Accent;
  std::vector<double> series;
};
/// The cards of an engine (MySQL six, others four) from the last answer and
/// the samples (zeros before the first of each).
std::vector<Card> dashboard_cards(Driver engine, const std::optional<ServerStatus>& status,
                                  const std::deque<Sample>& samples);

/// Bar heights of a 44 px sparkline: 60 slots, placeholders (height 1,
/// `placeholder` set) first, then one bar per value scaled to the largest.
struct Bar {
  double height = 1;
  bool placeholder = true;
};
std::vector<Bar> sparkline_bars(const std::vector<double>& series);

/// The ticker's and the fetches' rules. A fetch of a kind is not started by
/// a tick while one of that kind runs (a hung server would otherwise get a
/// new one every tick); a result older than the last one applied is dropped.
struct Ticker {
  bool visible = true;
  bool dashboard = false;
  bool auto_refresh = true;

  enum class Kind : std::uint8_t { List = 0, Status = 1 };
  /// The fetch a tick starts, if any.
  std::optional<Kind> tick() const;
  /// Whether a tick may start this fetch now.
  bool idle(Kind kind) const { return running_[index(kind)] == 0; }
  /// A fetch starts: its number.
  std::uint64_t start(Kind kind);
  /// A fetch ended: whether its result is applied (not older than the last applied).
  bool finish(Kind kind, std::uint64_t number);

 private:
  static std::size_t index(Kind k) { return static_cast<std::size_t>(k); }
  std::uint64_t next_[2] = {0, 0};
  std::uint64_t applied_[2] = {0, 0};
  std::uint32_t running_[2] = {0, 0};
};

}  // namespace tavix::server
