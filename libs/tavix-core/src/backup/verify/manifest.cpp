// Sealing a dump folder: the SHA-256 manifest.

#include <fmt/format.h>

#include <algorithm>

#include "files.hpp"
#include "tavix/backup/verify.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::backup::verify {

std::string manifest_text(const std::vector<std::pair<std::string, ManifestEntry>>& files) {
  json::Object list;
  for (const auto& [name, entry] : files)
    list.add(name, json::Object().add("size", entry.size).add("sha256", entry.sha256));
  return json::to_pretty(json::Object().add("algorithm", "sha256").add("files", std::move(list)));
}

// Reads a manifest leniently: an entry may be an object with `size` and `sha256`, or a two-element
// array of size and digest. Entries of another shape are dropped without an error, and a manifest
// without a `files` object gives an empty list.
std::vector<std::pair<std::string, ManifestEntry>> manifest_entries(const json::Value& manifest) {
  std::vector<std::pair<std::string, ManifestEntry>> out;
  if (!manifest.is_object()) return out;
  const json::Value* files = manifest.as_object().find("files");
  if (!files || !files->is_object()) return out;
  for (const auto& [name, v] : files->as_object()) {
    const json::Value* size = nullptr;
    const json::Value* digest = nullptr;
    if (v.is_object()) {
      size = v.as_object().find("size");
      digest = v.as_object().find("sha256");
    } else if (v.is_array() && v.as_array().size() == 2) {
      size = &v.as_array()[0];
      digest = &v.as_array()[1];
    }
    if (size && size->is_uint() && digest && digest->is_string())
      out.emplace_back(name, ManifestEntry{size->as_uint(), digest->as_string()});
  }
  return out;
}

// Hashes the folder's files on several threads, then writes the list in one step and returns how
// many files it holds. The files should no longer be changing, since the digest and the size are
// taken one after the other.
Result<std::uint64_t> write_manifest(const std::filesystem::path& dir, unsigned threads, const Progress& progress) {
  std::vector<std::string> names = dump_files(dir);
  std::sort(names.begin(), names.end());
  using Hashed = std::pair<std::string, Result<ManifestEntry>>;
  auto results = parallel(names, threads, progress, [&](const std::string& name) -> Hashed {
    auto digest = sha256_file(dir / name);
    // A failure travels back as a value beside its name, so the calling thread decides what to
    // report.
    if (!digest.ok()) return {name, digest.error()};
    // A file that vanished after being hashed is recorded with size 0.
    auto entry = detail::look(dir / name);
    return {name, ManifestEntry{entry ? entry->size : 0, std::move(digest).value()}};
  });
  // One unreadable file stops the whole seal, before old temporaries are removed or anything is
  // written.
  for (const auto& [name, r] : results)
    if (!r.ok()) return Error::io(fmt::format("hashing the dump failed: {}", r.error().text()));
  // Sorted again by name so that the manifest's order doesn't depend on how the workers' results
  // were gathered.
  std::sort(results.begin(), results.end(), [](const Hashed& a, const Hashed& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, ManifestEntry>> files;
  files.reserve(results.size());
  for (auto& [name, r] : results) files.emplace_back(name, std::move(r).value());
  // Atomic, so a crash never leaves a truncated manifest that reads as none;
  // 0666 before the umask like the dump's own files.
  saved::remove_stale_temporaries(dir / std::string(kManifestName));
  TAVIX_TRY(saved::write_atomic(dir / std::string(kManifestName), manifest_text(files), 0666));
  return static_cast<std::uint64_t>(files.size());
}

}  // namespace tavix_core::backup::verify
