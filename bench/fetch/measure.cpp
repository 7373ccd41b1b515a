// The shared half of each engine's fetch.

#include "measure.hpp"

#include <algorithm>

#include "tavix/driver/statement_run.hpp"
#include "tavix/result/result_set.hpp"

namespace fetch_bench {

namespace {

// Kept between runs so the last run's memory is still resident when measured.
std::shared_ptr<tavix_core::Execution> g_last;

}  // namespace

Cost store_last_run() {
  if (!g_last || g_last->results().empty()) return {};
  const tavix_core::ResultSet& rs = *g_last->results()[0];
  auto rows = rs.rows();
  const std::size_t ncols = rs.columns().size();
  auto copy = tavix_core::ResultSet::create(rs.sql(), rs.columns());
  // Started after the source rows and the empty copy exist, so only filling, appending and
  // completing are counted.
  const CostMeter meter;
  tavix_core::RowBatch batch(ncols, tavix_core::driver::kBatchRoomRows);
  for (std::uint64_t r = 0; r < rows->count(); ++r) {
    batch.add_row([&](std::size_t c) -> std::optional<std::string_view> {
      const auto cell = rows->cell(r, c);
      if (!cell.has_value()) return std::nullopt;
      return cell.bytes();
    });
    if (batch.rows() >= tavix_core::driver::kFlushRows) copy->append(batch);
  }
  // Takes the rows left below kFlushRows; the batch may be empty here.
  copy->append(batch);
  copy->complete(tavix_core::kStatusDone);
  return meter.finish();
}

void release_last_run() { g_last.reset(); }

CellKeeper::CellKeeper() {
  chunks_.reserve(1024);
  ends_.reserve(1024);
}

void CellKeeper::next_chunk(std::size_t n) {
  const std::size_t size = std::max(kChunk, n);
  // Read before the push, so size() is the new chunk's index. That index goes in the high bits and
  // the offset in the low kOffsetBits. A value longer than kChunk gets a chunk of its own length.
  base_ = static_cast<std::uint64_t>(chunks_.size()) << kOffsetBits;
  chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  begin_ = at_ = chunks_.back().get();
  lim_ = at_ + size;
}

// Only ends are stored, so a value begins where the one before it ended. With ends 5 and 12 in
// chunk 0, the second value is bytes 5 to 11 and adds 7 plus its first byte. A null adds nothing
// but still moves `prev`, so its entry must hold the position reached so far.
std::size_t CellKeeper::read_all() const {
  constexpr std::uint64_t mask = (std::uint64_t{1} << kOffsetBits) - 1;
  std::size_t touched = 0;
  std::uint64_t prev = 0;
  for (std::size_t k = 0; k < ends_.size(); ++k) {
    // Blocks before the last are full; end_at_ counts the entries of the last one only.
    const std::size_t n = k + 1 == ends_.size() ? end_at_ : kEnds;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t e = ends_[k][i] & ~kNullBit;
      // A value that begins a chunk starts at its offset 0.
      const std::uint64_t from = (prev >> kOffsetBits) == (e >> kOffsetBits) ? prev & mask : 0;
      const std::uint64_t to = e & mask;
      if (!(ends_[k][i] & kNullBit) && to > from)
        touched += (to - from) + static_cast<unsigned char>(chunks_[e >> kOffsetBits][from]);
      prev = e;
    }
  }
  return touched;
}

void CellKeeper::next_ends() {
  ends_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kEnds));
  end_at_ = 0;
}

namespace {
bool g_painting = false;
}  // namespace

void paint_while_fetching(bool on) { g_painting = on; }
bool painting() { return g_painting; }

namespace {
bool g_tls = false;
}  // namespace

void fetch_over_tls(bool on) { g_tls = on; }
bool over_tls() { return g_tls; }

// Needs at least one result in `exec`, which measure() checks first.
Run finish_run(std::shared_ptr<tavix_core::Execution> exec, std::chrono::steady_clock::time_point start,
               const Cost& cost, double rss_before, bool measure_memory) {
  const auto rs = exec->results()[0];
  Run run;
  run.cost = cost;
  // Counted from the caller's `start`, not the statement's own: started 2 ms later with a first
  // row at 5000 us gives 7 ms.
  const auto first = rs->started() + std::chrono::microseconds(rs->first_row_us()) - start;
  run.first_batch_ms = std::chrono::duration<double, std::milli>(first).count();
  run.rows = rs->row_count();
  run.cells = run.rows * rs->columns().size();
  {
    auto rows = rs->rows();
    for (const auto& col : rows->cols()) run.raw_bytes += static_cast<double>(col.byte_count());
  }
  run.stored_bytes = static_cast<double>(rs->allocated_bytes());
  {
    // Every cell once, as a reader of the result (painting, exporting) does.
    const CostMeter meter;
    auto rows = rs->rows();
    const std::size_t ncols = rs->columns().size();
    std::size_t touched = 0;
    for (std::uint64_t r = 0; r < rows->count(); ++r) {
      for (std::size_t c = 0; c < ncols; ++c) {
        const auto cell = rows->cell(r, c);
        if (cell.has_value() && !cell.bytes().empty())
          touched += cell.bytes().size() + static_cast<unsigned char>(cell.bytes()[0]);
      }
    }
    run.read = meter.finish();
    // With no non-empty cell nothing was read; the zero cost makes print_sides leave out the read
    // figures.
    if (touched == 0) run.read = Cost{};
  }
  // Held past the return, since store_last_run() reads its cells from here.
  g_last = std::move(exec);
  if (measure_memory) run.rss_delta_bytes = resident_bytes() - rss_before;
  return run;
}

}  // namespace fetch_bench
