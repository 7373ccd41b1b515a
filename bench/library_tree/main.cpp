// Builds the Saved rows of a library of 5,000 queries in 500 folders (every
// folder open) and runs a search over it; prints both beside 16 ms.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "saved/saved_rows.hpp"
#include "tavix/saved/saved_store.hpp"

namespace {

namespace fs = std::filesystem;
namespace core = tavix_core::saved;
using Clock = std::chrono::steady_clock;

// Returns the upper median of n timed calls: 30 runs give out[15], the 16th smallest. n must be at
// least 1, as an empty vector has no middle element.
template <class F>
double p50_ms(int n, F f) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const auto t = Clock::now();
    f();
    out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::sort(out.begin(), out.end());
  return out[out.size() / 2];
}

}  // namespace

int main() {
  // The process id keeps simultaneous runs out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / fmt::format("tavix-bench-tree-{}", ::getpid());
  fs::create_directories(dir);
  core::SavedFile file;
  file.version = 1;
  for (int i = 0; i < 5000; ++i) {
    core::SavedQuery q = core::SavedQuery::blank();
    q.name = fmt::format("Report {}", i);
    q.sql = fmt::format("SELECT id, total\n  FROM orders\n WHERE region = {}\n ORDER BY total DESC", i % 37);
    // The two remainders give 500 distinct paths with ten queries each: queries 37 and 537 both
    // land in Team 37/Area 0.
    q.folder = fmt::format("Team {}/Area {}", i % 50, (i / 50) % 10);
    q.connection_id = i % 3 == 0 ? std::optional<std::string>("c1") : std::nullopt;
    q.favorite = i % 11 == 0;
    file.queries.push_back(std::move(q));
  }
  {
    // The file has to be closed before open_at reads it, since fclose flushes what fwrite
    // buffered.
    FILE* f = std::fopen((dir / "saved_queries.json").c_str(), "wb");
    const std::string text = core::saved_file_text(file);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  auto store = core::SavedStore::open_at(dir / "saved_queries.json");
  std::size_t rows = 0;
  const double tree = p50_ms(30, [&] { rows = tavix::saved::library::saved_rows(*store, "", "c1", {}).rows.size(); });
  std::size_t hits = 0;
  // Only the folder can match: no name or SQL text holds "area 7", while 500 queries sit in an
  // Area 7 folder, spelled with a capital.
  const double search =
      p50_ms(30, [&] { hits = tavix::saved::library::saved_rows(*store, "area 7", "c1", {}).rows.size(); });
  fmt::print("figure library_tree_rows_p50 {:.3f} ms\n", tree);
  fmt::print("ratio library_tree_rows_vs_16ms {:.2f}\n", 16.0 / tree);
  fmt::print("figure library_tree_search_p50 {:.3f} ms\n", search);
  fmt::print("ratio library_tree_search_vs_16ms {:.2f}\n", 16.0 / search);
  // Reading both counts here makes a run that built nothing show up beside its timings.
  if (rows == 0 || hits == 0) std::puts("no rows");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
