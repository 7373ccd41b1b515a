// Whether a dump folder is whole: metadata, chunks, decoding and the manifest.

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "files.hpp"
#include "tavix/backup/dump_json.hpp"
#include "tavix/backup/verify.hpp"

namespace tavix_core::backup::verify {

namespace {

using detail::look;
using namespace dump_json;
namespace fs = std::filesystem;

std::string not_in_folder(std::string_view name) { return fmt::format("{} is not a file of the dump folder", name); }

// A data file as `@.done.json` records it. `size` is the number of decoded bytes, not the size on
// disk, and is 0 when the metadata gives no usable count.
struct Chunk {
  std::string name;
  std::uint64_t size = 0;
};

// Compares the recorded chunks with the folder without decoding them. The checks run from the name
// to the index, and the first that fails ends the work on that chunk, so each chunk adds at most
// one problem.
void check_chunks(const fs::path& dir, const std::vector<Chunk>& chunks, std::vector<std::string>& problems) {
  for (const auto& c : chunks) {
    if (!plain_file_name(c.name)) {
      problems.push_back(not_in_folder(c.name));
      continue;
    }
    // Joined after the name check, since the name comes from a file in the dump and could
    // otherwise point elsewhere.
    const fs::path path = dir / c.name;
    auto entry = look(path);
    if (!entry) {
      problems.push_back(fmt::format("chunk {} is missing", c.name));
      continue;
    }
    if (!entry->regular) {
      problems.push_back(fmt::format("{} is not a regular file", c.name));
      continue;
    }
    // An uncompressed empty table is one empty chunk of recorded size 0.
    if (entry->size == 0 && c.size > 0) {
      problems.push_back(fmt::format("chunk {} is empty", c.name));
      continue;
    }
    // The index is optional: a chunk without one passes, but one that exists and can't be read is
    // a problem. Its trailer must equal the recorded decoded size.
    if (auto idx = idx_len(path)) {
      if (*idx != c.size)
        problems.push_back(fmt::format("chunk {}: index says {} bytes, metadata says {}", c.name, *idx, c.size));
    } else if (look(fs::path(path.native() + ".idx"))) {
      problems.push_back(fmt::format("chunk {}: unreadable index", c.name));
    }
  }
}

// Walks from the schema list in `@.json` to each schema's own JSON and from there to each table's.
// Along the way it reports missing metadata, missing SQL files and tables without data, and it
// fills `out.tables` and `out.rows` with what the dump claims to hold.
void check_schemas(const fs::path& dir, const json::Value& at, const json::Value& done, bool ddl_only,
                   const std::vector<Chunk>& chunks, bool have_chunks, DumpVerify& out) {
  const json::Value* schemas = member(&at, "schemas");
  if (!schemas || !schemas->is_array()) return;
  const json::Value* db_basenames = member(&at, "basenames");
  const json::Value* table_rows = member(&done, "tableRows");
  auto regular = [&](const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(dir / name, ec);
  };
  for (const auto& s : schemas->as_array()) {
    if (!s.is_string()) continue;
    const std::string& db = s.as_string();
    const std::string base = base_of(db_basenames, db, db);
    if (!plain_file_name(base)) {
      out.problems.push_back(not_in_folder(base));
      continue;
    }
    auto meta = read_json(dir / (base + ".json"));
    // Malformed JSON also lands here, because `read_json` doesn't tell it from an absent file. The
    // schema's tables are unknown then, so none are added to `out.tables`.
    if (!meta) {
      out.problems.push_back(fmt::format("{}.json is missing", base));
      continue;
    }
    if (!regular(base + ".sql")) out.problems.push_back(fmt::format("{}.sql is missing", base));
    // Table SQL files are not expected if either the whole dump or this schema's metadata says
    // that they were left out.
    const bool no_ddl = ddl_only || flag_is(member(&*meta, "includesDdl"), false);
    const json::Value* tables = member(&*meta, "tables");
    if (!tables || !tables->is_array()) continue;
    const json::Value* table_basenames = member(&*meta, "basenames");
    for (const auto& t : tables->as_array()) {
      if (!t.is_string()) continue;
      const std::string& table = t.as_string();
      const std::string tbase = base_of(table_basenames, table, fmt::format("{}@{}", base, table));
      std::optional<json::Value> tmeta;
      if (!plain_file_name(tbase)) {
        out.problems.push_back(not_in_folder(tbase));
      } else {
        tmeta = read_json(dir / (tbase + ".json"));
        if (!tmeta) out.problems.push_back(fmt::format("{}.json is missing", tbase));
        if (!no_ddl && !regular(tbase + ".sql")) out.problems.push_back(fmt::format("{}.sql is missing", tbase));
      }
      const json::Value* includes = tmeta ? member(&*tmeta, "includesData") : nullptr;
      // The table's own `includesData` decides; without a boolean there, the dump-wide option
      // does.
      const bool data = includes && includes->is_bool() ? includes->as_bool() : !ddl_only;
      if (data) {
        // The closing `@` keeps tables with a common start apart: the prefix `shop@orders@`
        // doesn't match a chunk of `shop@orders2`.
        const std::string prefix = tbase + "@";
        const bool found = have_chunks && std::any_of(chunks.begin(), chunks.end(), [&](const Chunk& c) {
                             return c.name.compare(0, prefix.size(), prefix) == 0;
                           });
        if (!found) out.problems.push_back(fmt::format("no data chunks for `{}`.`{}`", db, table));
      }
      // Added even when problems were found above, so the result lists each table named in
      // readable schema metadata. Without a usable row count, `expected` stays empty and adds 0 to
      // the total.
      types::TableCheck check;
      check.schema = db;
      check.table = table;
      check.expected = count(member(member(table_rows, db), table));
      out.rows += check.expected.value_or(0);
      out.tables.push_back(std::move(check));
    }
  }
}

// Picks the chunks to decode: all of them in recorded order for a full check, otherwise a small
// sample.
std::vector<std::string> decode_list(const std::vector<Chunk>& chunks, bool full) {
  std::vector<std::string> names;
  if (full) {
    for (const auto& c : chunks) names.push_back(c.name);
    return names;
  }
  // Sorts a copy by name, so the same dump gives the same sample each time. The sampled indices
  // refer to this copy, not to `chunks`.
  std::vector<Chunk> sorted = chunks;
  std::sort(sorted.begin(), sorted.end(),
            [](const Chunk& a, const Chunk& b) { return std::tie(a.name, a.size) < std::tie(b.name, b.size); });
  std::vector<std::uint64_t> sizes;
  sizes.reserve(sorted.size());
  for (const auto& c : sorted) sizes.push_back(c.size);
  for (std::size_t i : sample_indices(sizes)) names.push_back(sorted[i].name);
  return names;
}

// Decodes the listed chunks on a pool of workers and compares each decoded length with the
// recorded one. Workers share the counters and the local problem list; `out` is written after the
// pool has run.
void decode(const fs::path& dir, const std::vector<std::string>& names, const std::vector<Chunk>& chunks,
            unsigned threads, const Progress& progress, DumpVerify& out) {
  std::vector<std::string> list;
  // Bad names are dropped without a word because `check_chunks` has already reported them.
  for (const auto& n : names)
    if (plain_file_name(n)) list.push_back(n);
  // Guards `problems`; the counters are atomic and need no lock.
  std::mutex lock;
  std::vector<std::string> problems;
  std::atomic<std::uint64_t> decoded{0}, bytes{0};
  // Filled before the workers start and just read by them, so it needs no lock either.
  std::unordered_map<std::string, std::uint64_t> sizes;
  for (const auto& c : chunks) sizes.emplace(c.name, c.size);
  // `at` finds its key because the names were taken from these same chunks.
  auto recorded = [&](const std::string& name) { return sizes.at(name); };
  run_pool(list.size(), threads, progress, [&](std::size_t i) {
    const std::string& name = list[i];
    const fs::path path = dir / name;
    auto entry = look(path);
    // Already reported by `check_chunks`, so it is neither reported again nor counted as decoded.
    if (!entry || !entry->regular) return false;
    auto size = detail::decoded_size(path, name);
    std::optional<std::string> problem;
    if (!size.ok()) {
      problem = fmt::format("chunk {} is corrupt: {}", name, size.error().text());
    } else {
      const std::uint64_t want = recorded(name);
      if (size.value() != want)
        problem = fmt::format("chunk {} decodes to {} bytes, metadata says {}", name, size.value(), want);
      // A chunk of the wrong length still adds its bytes; one that failed to decode adds none.
      bytes.fetch_add(size.value());
    }
    if (problem) {
      std::lock_guard guard(lock);
      problems.push_back(std::move(*problem));
    }
    // Counts chunks that were tried, corrupt ones included.
    decoded.fetch_add(1);
    return true;
  });
  out.decoded = decoded.load();
  out.decoded_bytes = bytes.load();
  // These problems come in the order the workers met them, which can differ between runs.
  out.problems.insert(out.problems.end(), problems.begin(), problems.end());
}

// Compares the folder with its manifest: names, types and sizes in both modes, digests in a full
// check. A dump without a readable manifest is not a problem; `out.sealed` is then left untouched.
void check_manifest(const fs::path& dir, bool full, unsigned threads, const Progress& progress, DumpVerify& out) {
  auto manifest = read_json(dir / std::string(kManifestName));
  if (!manifest) return;
  auto entries = manifest_entries(*manifest);
  std::vector<std::pair<std::string, ManifestEntry>> hash;
  for (auto& [name, entry] : entries) {
    if (!plain_file_name(name)) {
      out.problems.push_back(not_in_folder(name));
      continue;
    }
    auto found = look(dir / name);
    if (!found) {
      out.problems.push_back(fmt::format("{} is missing (listed in the manifest)", name));
      continue;
    }
    if (!found->regular) {
      out.problems.push_back(fmt::format("{} is not a regular file", name));
      continue;
    }
    // A wrong size doesn't end the work on the file: in a full check it is hashed as well and may
    // give a second problem.
    if (found->size != entry.size)
      out.problems.push_back(fmt::format("{} is {} bytes, the manifest says {}", name, found->size, entry.size));
    hash.emplace_back(name, entry);
  }
  if (!full) {
    // Zero tells the caller that a manifest was found but no digests were compared.
    out.sealed = 0;
    return;
  }
  // Each worker returns its finding instead of adding it to `out`, so no lock is needed and the
  // calling thread collects the texts.
  auto results = parallel(hash, threads, progress, [&](const std::pair<std::string, ManifestEntry>& e) {
    auto digest = sha256_file(dir / e.first);
    if (!digest.ok())
      return std::optional<std::string>(fmt::format("{} can't be read: {}", e.first, digest.error().text()));
    if (digest.value() != e.second.sha256)
      return std::optional<std::string>(fmt::format("{} is corrupt: SHA-256 differs from the manifest", e.first));
    return std::optional<std::string>();
  });
  for (auto& r : results)
    if (r) out.problems.push_back(std::move(*r));
  // The number of entries read from the manifest, including those reported above.
  out.sealed = entries.size();
}

}  // namespace

// Chooses the first, the last and the largest item plus eight spread evenly between, at most 11 in
// all. Indices come back ascending and without repeats.
std::vector<std::size_t> sample_indices(const std::vector<std::uint64_t>& sorted_sizes) {
  const std::size_t n = sorted_sizes.size();
  if (n == 0) return {};
  std::vector<std::size_t> picks{0, n - 1};
  std::size_t largest = 0;
  // `>=` takes the last of equal sizes: for 5, 9, 9 it picks index 2.
  for (std::size_t i = 1; i < n; ++i)
    if (sorted_sizes[i] >= sorted_sizes[largest]) largest = i;
  picks.push_back(largest);
  // With 100 items this adds 11, 22, 33 and so on up to 88. With 9 or fewer, the picks cover each
  // item. `8 * n / 9` stays below `n`, so no index is out of range.
  for (std::size_t k = 1; k <= 8; ++k) picks.push_back(k * n / 9);
  // `unique` removes neighbours that are equal, so the sort must come first.
  std::sort(picks.begin(), picks.end());
  picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
  return picks;
}

// Runs the checks from cheap to costly and gathers all problems instead of stopping at the first.
// Without the two top-level metadata files there is nothing to compare against, so it returns at
// once with that one problem.
DumpVerify verify_dump(const fs::path& dir, bool full, unsigned threads, const Progress& progress) {
  DumpVerify out;
  auto at = read_json(dir / "@.json");
  if (!at) {
    out.problems.push_back("@.json is missing or unreadable");
    return out;
  }
  auto done = read_json(dir / "@.done.json");
  if (!done) {
    out.problems.push_back("@.done.json is missing: the dump did not finish");
    return out;
  }
  const bool ddl_only = flag_is(member(member(&*at, "options"), "ddlOnly"), true);
  std::vector<Chunk> chunks;
  const json::Value* files = member(&*done, "chunkFileBytes");
  // An empty object counts as no chunks, so each table that should have data is then reported.
  const bool have_chunks = files && files->is_object() && !files->as_object().empty();
  if (have_chunks)
    for (const auto& [name, size] : files->as_object()) chunks.push_back({name, count(&size).value_or(0)});
  out.chunks = chunks.size();
  check_chunks(dir, chunks, out.problems);
  check_schemas(dir, *at, *done, ddl_only, chunks, have_chunks, out);
  // Must follow `check_chunks`, which reports the missing and misnamed chunks that decoding passes
  // over.
  decode(dir, decode_list(chunks, full), chunks, threads, progress, out);
  check_manifest(dir, full, threads, progress, out);
  out.ok = out.problems.empty();
  return out;
}

}  // namespace tavix_core::backup::verify
