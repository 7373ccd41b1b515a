// Retention of a schedule's old dumps.

#include <fmt/format.h>

#include "tavix/backup/history.hpp"
#include "tavix/backup/schedule/execute.hpp"

namespace tavix_core::backup::schedule {

namespace fs = std::filesystem;

namespace {

fs::path canonical_or_given(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// The canonical dump folder when it may be deleted: directly inside the
// schedule's folder, a MySQL Shell dump ("@.json" a regular file), not a
// working ".partial" folder. Links are resolved first, so a link that leads
// out of the folder is left alone.
std::optional<fs::path> deletable(const fs::path& recorded, const fs::path& folder) {
  const fs::path dir = canonical_or_given(recorded);
  if (!dir.has_parent_path() || dir.parent_path() != folder) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return std::nullopt;
  if (!fs::is_regular_file(fs::symlink_status(dir / "@.json", ec))) return std::nullopt;
  if (dir.filename().string().ends_with(".partial")) return std::nullopt;
  return dir;
}

}  // namespace

std::uint32_t apply_retention(const Schedule& schedule) {
  if (!schedule.keep_last || *schedule.keep_last == 0) return 0;
  const std::uint32_t keep = *schedule.keep_last;
  const fs::path folder = canonical_or_given(schedule.folder);

  std::vector<history::RunRecord> candidates;
  for (auto& r : history::load())
    if (r.schedule_id == schedule.id && r.kind == job::JobKind::Backup && r.status == job::RunStatus::Succeeded &&
        !r.path.empty())
      candidates.push_back(std::move(r));
  if (candidates.size() <= keep) return 0;

  std::uint32_t removed = 0;
  for (std::size_t i = keep; i < candidates.size(); ++i) {
    const history::RunRecord& old = candidates[i];
    // Checked right before the delete, on the path that is deleted.
    const auto dir = deletable(old.path, folder);
    if (!dir) continue;
    std::error_code ec;
    fs::remove_all(*dir, ec);
    if (ec) continue;
    (void)history::update([&](history::HistoryFile& file) {
      for (auto& r : file.runs) {
        if (r.id != old.id) continue;
        r.message = ::fmt::format("Removed by retention (keep last {}).", keep);
        r.path.clear();
        break;
      }
    });
    ++removed;
  }
  return removed;
}

}  // namespace tavix_core::backup::schedule
