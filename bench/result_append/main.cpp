// Appends 1,000,000 rows x 10 text columns into a ResultSet in 2048-row
// batches and compares: rows/s against one std::optional<std::string> per
// cell, memory per cell against the raw cell bytes + 10, and search /
// sort_order against a plain scan and std::stable_sort over the same bytes.

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../support/short.hpp"
#include "tavix/result/result_set.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavix_core::ResultSet;
using tavix_core::RowBatch;

const std::size_t kRows = bench_short::pick<std::size_t>(1'000'000, 50'000);
constexpr std::size_t kCols = 10;
constexpr std::size_t kBatchRows = 2048;
const int kRuns = bench_short::pick(3, 1);
constexpr const char* kNeedle = "Qz7";

// The cells as a driver would receive them: one arena, row-major.
struct Source {
  std::string bytes;
  std::vector<std::size_t> ends;   // per cell
  std::vector<std::uint8_t> null;  // per cell

  // ends[i] is where cell i stops, so its start is the end of the cell before. A null cell repeats
  // that end: with ends 5, 5, 12, cell 1 is empty and cell 2 covers bytes 5 to 11. An empty view
  // therefore doesn't mean null; callers test null[i] first. The view points into bytes and must
  // not outlive the Source.
  std::string_view cell(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(start, ends[i] - start);
  }
};

Source make_source() {
  Source s;
  s.ends.reserve(kRows * kCols);
  s.null.reserve(kRows * kCols);
  // A fixed seed gives the same cells on every run, so figures can be compared. The state must not
  // be zero: shifts and xors would keep it zero forever.
  std::uint64_t x = 88172645463325252ULL;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.";
  for (std::size_t i = 0; i < kRows * kCols; ++i) {
    const std::uint64_t r = next();
    const bool is_null = r % 100 == 0;
    if (!is_null) {
      const std::size_t len = 4 + (r >> 8) % 17;  // 4..20 bytes, 12 on average
      for (std::size_t k = 0; k < len; ++k) s.bytes += kAlphabet[next() % kAlphabet.size()];
    }
    // Pushed for null cells too, so that ends and null share one index, row * kCols + column.
    s.ends.push_back(s.bytes.size());
    s.null.push_back(is_null);
  }
  return s;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::size_t heap_in_use() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;  // small blocks and mmapped ones
}

// Longest single append() seen: the writer's exclusive lock is held within it.
double longest_append_s = 0;

// Builds the set the way a driver would, cell by cell into one reused batch. The loop counts on
// append() leaving the batch empty. The append timing also updates longest_append_s, which keeps
// its maximum over every call of fill, the one for the memory figure included.
std::shared_ptr<ResultSet> fill(const Source& src) {
  std::vector<tavix_core::ColumnMeta> cols(kCols);
  for (std::size_t c = 0; c < kCols; ++c) cols[c].name = "c" + std::to_string(c);
  auto rs = ResultSet::create("select", cols);
  RowBatch batch(kCols);
  for (std::size_t r = 0, i = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < kCols; ++c, ++i) {
      if (src.null[i]) {
        batch.add_null();
      } else {
        batch.add(src.cell(i));
      }
    }
    if (batch.rows() == kBatchRows) {
      const auto t = Clock::now();
      rs->append(batch);
      longest_append_s = std::max(longest_append_s, seconds_since(t));
    }
  }
  // The rows left after the last full batch: 1,000,000 is 488 batches of 2048 plus 576 rows. This
  // shorter append isn't timed for longest_append_s.
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  return rs;
}

using PeerColumns = std::vector<std::vector<std::optional<std::string>>>;

// The columns grow without a reserve, so regrowth counts in the peer's time and spare capacity in
// its memory.
PeerColumns fill_peer(const Source& src) {
  PeerColumns cols(kCols);
  for (std::size_t r = 0, i = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < kCols; ++c, ++i) {
      if (src.null[i]) {
        cols[c].emplace_back();
      } else {
        cols[c].emplace_back(std::string(src.cell(i)));
      }
    }
  }
  return cols;
}

// Folds ASCII letters only; bytes from 128 up map to themselves.
constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
  return t;
}();

// The peer search: per row and cell, memchr for either case of the first
// byte, then a folded compare, over the source arena.
bool peer_contains(std::string_view hay, std::string_view low) {
  // low must be non-empty and already folded to lower case, since only the bytes of hay go through
  // kFold.
  const auto first = static_cast<unsigned char>(low[0]);
  const int upper = first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first;
  for (std::size_t at = 0; at + low.size() <= hay.size(); ++at) {
    const void* a = std::memchr(hay.data() + at, first, hay.size() - at);
    const void* b = std::memchr(hay.data() + at, upper, hay.size() - at);
    // The nearer of the two hits, or the one that exists. For a first byte that isn't a letter
    // both searches look for the same byte.
    const char* p = static_cast<const char*>(!a ? b : !b ? a : std::min(a, b));
    if (!p) return false;
    // Jumps to the candidate; on a mismatch the loop's ++at resumes one byte after it. In "aQqz7"
    // with low "qz7", at goes to 1, fails on the second byte, then matches at 2.
    at = static_cast<std::size_t>(p - hay.data());
    if (at + low.size() > hay.size()) return false;
    std::size_t k = 1;
    while (k < low.size() && kFold[static_cast<unsigned char>(hay[at + k])] == static_cast<unsigned char>(low[k])) ++k;
    if (k == low.size()) return true;
  }
  return false;
}

std::vector<std::uint32_t> peer_search(const Source& src, std::string_view low) {
  std::vector<std::uint32_t> out;
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < kCols; ++c) {
      const std::size_t i = r * kCols + c;
      if (!src.null[i] && peer_contains(src.cell(i), low)) {
        out.push_back(static_cast<std::uint32_t>(r));
        // One matching cell is enough, so a row is listed once and the rows come out ascending.
        break;
      }
    }
  }
  return out;
}

std::vector<std::uint32_t> peer_sort(const Source& src, std::size_t col) {
  std::vector<std::uint32_t> order(kRows);
  // Starting from row order, the stable sort leaves equal cells in that order, which makes the
  // result comparable index by index.
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::size_t ia = a * kCols + col, ib = b * kCols + col;
    // Nulls sort first. Two nulls compare false both ways and so count as equal, as a strict weak
    // ordering requires.
    if (src.null[ia] || src.null[ib]) return src.null[ia] && !src.null[ib];
    return src.cell(ia) < src.cell(ib);
  });
  return order;
}

// Time of the fastest of kRuns calls. Whatever f builds and drops is destroyed inside the timed
// span, so the append figures include that on both sides.
template <class F>
double best_of(F&& f) {
  double best = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    const auto t = Clock::now();
    f();
    best = std::min(best, seconds_since(t));
  }
  return best;
}

}  // namespace

int main() {
  const Source src = make_source();
  const double cells = static_cast<double>(kRows * kCols);
  // Null cells count in the divisor: about 12 bytes for 99 cells in 100 gives roughly 11.9.
  const double raw_per_cell = static_cast<double>(src.bytes.size()) / cells;

  const double append_s = best_of([&] { fill(src); });
  const double peer_append_s = best_of([&] { fill_peer(src); });

  const std::size_t heap_before = heap_in_use();
  // Kept alive past the heap reading, because the search and sort below run on this set.
  const auto rs = fill(src);
  const double tavix_per_cell = static_cast<double>(heap_in_use() - heap_before) / cells;
  const std::size_t peer_before = heap_in_use();
  std::size_t peer_heap = 0;
  {
    // Lives only in this block, so the peer's memory is read while it exists and released before
    // the searches.
    const PeerColumns peer = fill_peer(src);
    peer_heap = heap_in_use() - peer_before;
  }
  const double peer_per_cell = static_cast<double>(peer_heap) / cells;

  std::size_t hits = 0, peer_hits = 0;
  const double search_s = best_of([&] { hits = rs->search(kNeedle).size(); });
  std::string low(kNeedle);
  // peer_contains needs a folded needle: "Qz7" becomes "qz7". The set's search gets it as written.
  for (char& ch : low) ch = static_cast<char>(kFold[static_cast<unsigned char>(ch)]);
  const double peer_search_s = best_of([&] { peer_hits = peer_search(src, low).size(); });

  bool same_order = false;
  // Run for the order check; its time covers both sorts and the comparison, so the two sorts are
  // timed apart below.
  const double sort_s = best_of([&] { same_order = rs->sort_order(0, true) == peer_sort(src, 0); });
  const double sort_only_s = best_of([&] { (void)rs->sort_order(0, true); });
  const double peer_sort_s = best_of([&] { (void)peer_sort(src, 0); });
  (void)sort_s;

  const double rows_per_s = kRows / append_s;
  const double peer_rows_per_s = kRows / peer_append_s;
  std::printf("result_append: %zu rows x %zu text columns in %zu-row batches, %.1f raw bytes per cell\n", kRows, kCols,
              kBatchRows, raw_per_cell);
  std::printf("append: %.0f rows/s (%.3f s); one std::optional<std::string> per cell: %.0f rows/s (%.3f s)\n",
              rows_per_s, append_s, peer_rows_per_s, peer_append_s);
  std::printf("longest append() of one %zu-row batch: %.0f us\n", kBatchRows, longest_append_s * 1e6);
  std::printf(
      "memory: %.2f B per cell = raw %.2f + %.2f overhead (target: raw + 10); allocated by the set: %.2f B; "
      "optional<string> per cell: %.2f B\n",
      tavix_per_cell, raw_per_cell, tavix_per_cell - raw_per_cell, static_cast<double>(rs->allocated_bytes()) / cells,
      peer_per_cell);
  std::printf("search \"%s\": %.1f ms, %zu rows; memchr scan of the same bytes: %.1f ms, %zu rows\n", kNeedle,
              search_s * 1e3, hits, peer_search_s * 1e3, peer_hits);
  std::printf("sort_order on a text column: %.1f ms; std::stable_sort over the same bytes: %.1f ms; same order: %s\n",
              sort_only_s * 1e3, peer_sort_s * 1e3, same_order ? "yes" : "NO");
  std::printf("figure result_append_rows_per_s %.0f rows/s\n", rows_per_s);
  std::printf("figure result_append_overhead_per_cell %.2f B\n", tavix_per_cell - raw_per_cell);
  std::printf("figure result_search_ms %.1f ms\n", search_s * 1e3);
  std::printf("figure result_sort_order_ms %.1f ms\n", sort_only_s * 1e3);
  // The ratios are arranged so that above 1 favours the set: its rate over the peer's here, the
  // peer's time over its own for search and sort.
  std::printf("ratio result_append_vs_string_per_cell %.2f\n", rows_per_s / peer_rows_per_s);
  // With 11.9 raw bytes and 20 used per cell, this gives 21.9 / 20, about 1.10.
  std::printf("ratio result_memory_vs_target %.2f\n", (raw_per_cell + 10.0) / tavix_per_cell);
  std::printf("ratio result_search_vs_memchr %.2f\n", peer_search_s / search_s);
  std::printf("ratio result_sort_order_vs_std_sort %.2f\n", peer_sort_s / sort_only_s);
  return 0;
}
