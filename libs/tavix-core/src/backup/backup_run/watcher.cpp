/*
 * Reports a running dump's progress by looking at its working folder. Each call of the watcher
 * lists the folder, adds up the file sizes, and turns names ending in ".dumping" into activities
 * with schema, table and chunk. Start times are carried from one call to the next in a shared map,
 * and the result replaces the job's byte count and activity list.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "tavix/backup/backup_run.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup {

namespace {

constexpr std::string_view kDumping = ".dumping";

// A chunk being written, from its file name; none for other files.
std::optional<job::Activity> in_progress(std::string_view name) {
  if (!name.ends_with(kDumping)) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - kDumping.size());
  std::size_t cut = rest.find(".tsv");
  if (cut == std::string_view::npos) cut = rest.find(".csv");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = rest.find('@', from);
    parts.push_back(rest.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  if (parts.size() < 2) return std::nullopt;
  job::Activity a;
  a.schema = std::string(parts[0]);
  a.table = std::string(parts[1]);
  const std::string_view last = parts.back();
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), n);
  // The chunk is set only if the whole last part is a number; for "shop@orders" it stays unset.
  if (ec == std::errc() && end == last.data() + last.size() && !last.empty()) a.chunk = n;
  a.kind = job::ActivityKind::Data;
  return a;
}

}  // namespace

shell::Watcher dump_watcher(std::filesystem::path working) {
  // Held by shared_ptr so that copies of the returned function use the same start times.
  auto first_seen = std::make_shared<std::map<std::string, job::Clock::time_point>>();
  return [working = std::move(working), first_seen](const std::shared_ptr<job::Job>& job) {
    std::uint64_t total = 0;
    std::vector<job::Activity> items;
    std::map<std::string, job::Clock::time_point> still;
    if (DIR* dir = ::opendir(working.c_str())) {
      const int fd = ::dirfd(dir);
      while (const dirent* e = ::readdir(dir)) {
        const std::string_view raw = e->d_name;
        if (raw == "." || raw == "..") continue;
        struct stat st {};
        // Finished files count too. A file that disappears after being listed adds nothing, and a
        // link counts with its own size.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) total += static_cast<std::uint64_t>(st.st_size);
        const std::string name = chars::utf8_lossy(raw);
        auto item = in_progress(name);
        if (!item) continue;
        auto known = first_seen->find(name);
        item->since = known != first_seen->end() ? known->second : job::now();
        still.emplace(name, item->since);
        items.push_back(std::move(*item));
      }
      ::closedir(dir);
    }
    *first_seen = std::move(still);
    // Oldest first, so long-running chunks stay at the top; equal times keep the listing order.
    std::stable_sort(items.begin(), items.end(),
                     [](const job::Activity& a, const job::Activity& b) { return a.since < b.since; });
    job->with_state([&](job::JobState& s) {
      s.written = total;
      s.activity = std::move(items);
    });
  };
}

}  // namespace tavix_core::backup
