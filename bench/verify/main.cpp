// Dump verification speed against the command-line tools on the same files.
// TAVIX_BENCH_VERIFY_MB sets the decoded size (default 2048 MB, 32 chunks).

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "../support/short.hpp"
#include "dumpkit.hpp"
#include "tavix/backup/verify.hpp"
#include "tavix/json/write.hpp"

namespace fs = std::filesystem;
namespace verify = tavix_core::backup::verify;
using Clock = std::chrono::steady_clock;

namespace {

// Both dumps derive from this count: each chunk holds a 32nd of the decoded size (64 MiB at the
// default 2048 MB), and the larger dump lists 320 chunks linked back to these 32.
constexpr int kChunks = 32;

// Wall time, not CPU time, so work spread over threads or child processes counts only for as long
// as the caller waits.
double seconds_of(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lines of numbers and words: compresses about like table data.
std::string chunk_data(std::size_t bytes, unsigned seed) {
  std::mt19937_64 rng(seed);
  static const char* kWords[] = {"alpha", "beta", "gamma", "delta", "north", "south", "paid", "open", "closed"};
  std::string out;
  // A row takes at most 23 bytes, so the overshoot of the last one fits the spare 64 and the
  // string never reallocates.
  out.reserve(bytes + 64);
  while (out.size() < bytes) {
    out += std::to_string(rng() % 100000000);
    out += '\t';
    out += kWords[rng() % 9];
    out += '\t';
    out += std::to_string(rng() % 1000);
    out += ".";
    out += std::to_string(rng() % 100);
    out += '\n';
  }
  // The cut may fall inside a row; the last byte then becomes a line break, which keeps the size
  // exact and the final line ended.
  out.resize(bytes);
  out.back() = '\n';
  return out;
}

// The folder layout of dumpkit with `copies` times the chunks, the extra ones
// hard links to the first set (sample mode opens only a few).
void make_dump(const fs::path& dir, std::size_t chunk_bytes, int copies, const fs::path* link_from) {
  dumpkit::Dump d;
  dumpkit::Table t{"t", {}, 1, 0, {}};
  d.schemas.push_back({"bench", {}, 0, 0, 0, 0, {}});
  // Without `link_from` the chunks are really written, and `copies` plays no part.
  if (!link_from) {
    for (int i = 0; i < kChunks; ++i) t.chunks.push_back(chunk_data(chunk_bytes, static_cast<unsigned>(i)));
    d.schemas[0].tables.push_back(std::move(t));
    dumpkit::write(dir, d);
    return;
  }
  // Metadata by dumpkit from tiny chunks, then the chunk list rewritten.
  for (int i = 0; i < kChunks * copies; ++i) t.chunks.push_back("x\n");
  d.schemas[0].tables.push_back(std::move(t));
  dumpkit::write(dir, d);
  tavix_core::json::Object sizes;
  for (int i = 0; i < kChunks * copies; ++i) {
    const std::string name =
        dumpkit::chunk_name("bench@t", i, static_cast<std::size_t>(kChunks) * copies, dumpkit::Codec::Zstd);
    // Chunk names depend on the total count, so the source name is built with 32 and the new one
    // with 320; chunk 33 links to source chunk 1. `link_from` must therefore be a dump of exactly
    // kChunks zstd chunks, on the same file system.
    const std::string src = dumpkit::chunk_name("bench@t", i % kChunks, kChunks, dumpkit::Codec::Zstd);
    // create_hard_link fails on an existing name, so the tiny placeholder has to go first.
    fs::remove(dir / name);
    fs::remove(dir / (name + ".idx"));
    fs::create_hard_link(*link_from / src, dir / name);
    fs::create_hard_link(*link_from / (src + ".idx"), dir / (name + ".idx"));
    sizes.add(name, chunk_bytes);
  }
  // The placeholders were two bytes each; the recorded sizes must match the linked chunks instead.
  dumpkit::set_json(dir / "@.done.json", "", "chunkFileBytes", tavix_core::json::to_compact(sizes));
}

double tools_seconds(const fs::path& dir, unsigned threads) {
  // Two passes, decompressing and then hashing, joined by && so that a failed step shows in the
  // exit status. The inner sh receives the file name as $0.
  const std::string cmd = fmt::format(
      "cd '{0}' && ls *.zst | xargs -P {1} -n 1 sh -c 'zstd -q -dc \"$0\" > /dev/null' && "
      "ls | xargs -P {1} -n 4 sha256sum > /dev/null",
      dir.string(), threads);
  return seconds_of([&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "the command-line tools failed\n");
  });
}

double tavix_seconds(const fs::path& dir, unsigned threads) {
  return seconds_of([&] {
    // Full check plus manifest, timed together as the counterpart of the tools' two passes.
    // Problems are only printed; the time is still returned.
    auto v = verify::verify_dump(dir, true, threads, nullptr);
    for (const auto& p : v.problems) std::fprintf(stderr, "verification: %s (%s)\n", p.c_str(), dir.c_str());
    if (!verify::write_manifest(dir, threads, nullptr).ok()) std::fprintf(stderr, "sealing failed\n");
  });
}

}  // namespace

int main() {
  const char* mb_env = std::getenv("TAVIX_BENCH_VERIFY_MB");
  const std::size_t total_mb = mb_env ? std::strtoul(mb_env, nullptr, 10) : bench_short::pick<std::size_t>(2048, 128);
  const std::size_t chunk_bytes = total_mb * 1024 * 1024 / kChunks;
  // hardware_concurrency may return 0 when the count is unknown.
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  const fs::path root = fs::temp_directory_path() / fmt::format("tavix-bench-verify-{}", ::getpid());
  const fs::path dump = root / "dump";
  const fs::path big = root / "dump-x10";
  make_dump(dump, chunk_bytes, 1, nullptr);
  make_dump(big, chunk_bytes, 10, &dump);
  const double decoded_mb = static_cast<double>(chunk_bytes) * kChunks / (1024.0 * 1024.0);

  // A first pass warms the page cache for both sides.
  (void)tools_seconds(dump, all);
  const double tools = tools_seconds(dump, all);
  // Capped at the machine's threads: with six, the runs use 1, 4, 6 and 6. The last always equals
  // the tools' job count, which makes at[3] the one to compare with them.
  const unsigned counts[4] = {1, std::min(4u, all), std::min(8u, all), all};
  double at[4] = {};
  for (int i = 0; i < 4; ++i) {
    at[i] = tavix_seconds(dump, counts[i]);
    fmt::print("figure verify_full_{}_threads {:.0f} MB/s\n", counts[i], decoded_mb / at[i]);
  }
  fmt::print("figure tools_parallel_{}_jobs {:.0f} MB/s\n", all, decoded_mb / tools);
  fmt::print("ratio verify_full_vs_parallel_tools {:.2f}\n", tools / at[3]);
  fmt::print("ratio verify_scaling_4_threads_over_1 {:.2f}\n", at[0] / at[1]);
  fmt::print("ratio verify_scaling_8_threads_over_1 {:.2f}\n", at[0] / at[2]);

  // Sample mode on 32 and then 320 chunks: a ratio near 1 means the time hardly grows with the
  // chunk count, near 0.1 that it grows in proportion.
  const double sample = seconds_of([&] { (void)verify::verify_dump(dump, false, all, nullptr); });
  const double sample_big = seconds_of([&] { (void)verify::verify_dump(big, false, all, nullptr); });
  fmt::print("figure verify_sample_{}_chunks {:.1f} ms\n", kChunks, sample * 1000);
  fmt::print("figure verify_sample_{}_chunks {:.1f} ms\n", kChunks * 10, sample_big * 1000);
  fmt::print("ratio verify_sample_small_over_large {:.2f}\n", sample / sample_big);
  std::error_code ec;
  if (!std::getenv("TAVIX_BENCH_KEEP")) fs::remove_all(root, ec);
  return 0;
}
