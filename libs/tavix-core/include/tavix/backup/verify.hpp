#pragma once
// Whether a MySQL Shell dump folder is whole, and its seal: a manifest of the
// SHA-256 digests of its files. Both operations block and spread the per-file
// work over at most 32 OS threads scoped to the call; callers run them on the
// runtime's blocking pool (run_blocking).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavix/backup/types.hpp"
#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup::verify {

/// The seal this system writes into a dump folder.
inline constexpr std::string_view kManifestName = "@.tavix-manifest.json";
/// No pool ever has more workers.
inline constexpr unsigned kMaxThreads = 32;

/// (done, total) after each item of a parallel step; called on the worker
/// threads, possibly from several at once.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// One file of a manifest: its length and lower-case hexadecimal SHA-256.
struct ManifestEntry {
  std::uint64_t size = 0;
  std::string sha256;
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

/// The outcome of verify_dump. Plain value.
struct DumpVerify {
  /// Manifest entries whose digests were compared: none without a readable
  /// manifest, 0 in sample mode.
  std::optional<std::uint64_t> sealed;
  /// One sentence per problem, in the order found.
  std::vector<std::string> problems;
  /// One per table of the databases' metadata, in dump order.
  std::vector<types::TableCheck> tables;
  /// Entries of "chunkFileBytes".
  std::uint64_t chunks = 0;
  /// Chunks the decoders opened or failed to open.
  std::uint64_t decoded = 0;
  /// Decoded bytes of the chunks that decoded without error.
  std::uint64_t decoded_bytes = 0;
  /// The dump's recorded rows over `tables`.
  std::uint64_t rows = 0;
  /// No problem at the end of a complete run.
  bool ok = false;
};

/// Checks the metadata files, the presence and sizes of the chunks, decodes
/// every chunk (`full`) or a sample of at most 11, and checks the files
/// against the manifest when there is one (digests in full mode, lengths
/// always). `threads` 0 means one worker. Never fails: findings are problems.
/// Every name read from the dump's JSON must be a plain file name; only
/// regular files are opened (links are not followed).
DumpVerify verify_dump(const std::filesystem::path& dir, bool full, unsigned threads, const Progress& progress);

/// Hashes every file of dump_files and writes the manifest through
/// saved::write_atomic (mode 0666 before the umask). Returns the number of
/// files sealed; fails with "hashing the dump failed: {}" or the write's error.
Result<std::uint64_t> write_manifest(const std::filesystem::path& dir, unsigned threads, const Progress& progress);

/// The manifest text: {"algorithm": "sha256", "files": {name: {"size", "sha256"}}}
/// pretty-printed, names in the order given.
std::string manifest_text(const std::vector<std::pair<std::string, ManifestEntry>>& files);
/// The accepted entries of a manifest, in file order: objects with "size"
/// and "sha256", or [size, sha256] arrays; others are skipped.
std::vector<std::pair<std::string, ManifestEntry>> manifest_entries(const json::Value& manifest);

/// Lower-case hexadecimal SHA-256 of a regular file's content, or the error
/// that stopped the reading ("not a regular file" for anything else).
Result<std::string> sha256_file(const std::filesystem::path& path);

/// The last 8 bytes of "{chunk}.idx" as a big-endian count; none when that
/// file cannot be read, is not a regular file or is shorter than 8 bytes.
std::optional<std::uint64_t> idx_len(const std::filesystem::path& chunk);

/// The whole file parsed as one JSON value; none on any failure, and for
/// anything but a regular file.
std::optional<json::Value> read_json(const std::filesystem::path& path);

/// The regular files directly in the folder, the manifest left out, in
/// directory order; links and folders are not listed.
std::vector<std::string> dump_files(const std::filesystem::path& dir);

/// True for a name that stays inside the folder: not empty, not "." or "..",
/// no "/" and no NUL.
bool plain_file_name(std::string_view name);

/// The positions that sample mode decodes, ascending, for chunks sorted by
/// name then size: the first, the last, the largest (the later on a tie) and
/// ⌊k·n/9⌋ for k = 1…8.
std::vector<std::size_t> sample_indices(const std::vector<std::uint64_t>& sorted_sizes);

/// Workers of a pool: 1 for 0 requested, else min(threads, max(items, 1), 32).
unsigned worker_count(unsigned threads, std::size_t items);

/// Runs `work(i)` for i in [0, total) on worker_count scoped threads that
/// take indices from a shared counter. When `work` returns true the item
/// counts as done and progress(done, total) follows. Returns after every
/// worker has ended; a thread that cannot start leaves its share to the
/// others (or to the calling thread when none started).
template <class Work>
void run_pool(std::size_t total, unsigned threads, const Progress& progress, Work work) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> done{0};
  auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= total) return;
      if (!work(i)) continue;
      const std::uint64_t d = done.fetch_add(1) + 1;
      if (progress) progress(d, total);
    }
  };
  const unsigned workers = worker_count(threads, total);
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (pool.empty()) worker();
}

/// `fn` over the items on a pool; the results in completion order.
template <class Item, class Fn>
auto parallel(const std::vector<Item>& items, unsigned threads, const Progress& progress, Fn fn)
    -> std::vector<std::invoke_result_t<Fn&, const Item&>> {
  using R = std::invoke_result_t<Fn&, const Item&>;
  std::mutex lock;
  std::vector<R> results;
  results.reserve(items.size());
  run_pool(items.size(), threads, progress, [&](std::size_t i) {
    R r = fn(items[i]);
    std::lock_guard guard(lock);
    results.push_back(std::move(r));
    return true;
  });
  return results;
}

}  // namespace tavix_core::backup::verify
