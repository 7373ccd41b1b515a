// The load's progress file: its name, the resume rule, and its watcher.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "tavix/backup/preflight.hpp"
#include "tavix/backup/restore_run.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup {

namespace fs = std::filesystem;

// The name is a hash of dump folder, host, port and target, for example
// "/dumps/shop|db1:3306|shop_new". A change in any of them leads to another file, so the earlier
// progress is no longer found.
std::string progress_file_name(const fs::path& dump_dir, std::string_view host, std::uint16_t port,
                               std::string_view target) {
  const std::string key = ::fmt::format("{}|{}:{}|{}", canonical_or_given(dump_dir).native(), host, port, target);
  return sha256_hex(key).substr(0, 24) + ".json";
}

fs::path progress_file(const fs::path& dump_dir, const config::ConnectionConfig& profile, std::string_view target) {
  const fs::path dir = config::data_dir() / "restore-progress";
  std::error_code ec;
  // A failure is ignored here; the path is returned either way.
  fs::create_directories(dir, ec);
  return dir / progress_file_name(dump_dir, profile.host, profile.port, target);
}

// Has to give the same text as prepare() in the restore run, or can_resume would look for a
// different file from the one the load writes.
std::string target_text(const dump_info::DumpInfo& dump, const types::RestoreOptions& options) {
  if (options.mode != types::RestoreMode::Replace) return std::string(chars::trim_white_space(options.name));
  const auto targets = preflight::target_schemas(dump, options);
  return targets.empty() ? std::string() : replace_temp_name(dump.path, targets.front());
}

bool can_resume(const dump_info::DumpInfo& dump, const config::ConnectionConfig& profile,
                const types::RestoreOptions& options) {
  std::error_code ec;
  // With the error code passed in, a path that can't be examined counts as absent instead of
  // throwing.
  return fs::exists(progress_file(dump.path, profile, target_text(dump, options)), ec);
}

namespace {

using Key = std::tuple<std::string, std::string, std::optional<std::uint64_t>, job::ActivityKind>;

// Operations outside these three groups give no kind, and handle() then drops the line.
std::optional<job::ActivityKind> kind_of(std::string_view op) {
  if (op == "TABLE-DDL") return job::ActivityKind::Ddl;
  if (op == "TABLE-DATA" || op == "TABLE-SUB-DATA") return job::ActivityKind::Data;
  if (op == "TABLE-INDEX") return job::ActivityKind::Index;
  return std::nullopt;
}

std::string text_member(const json::Object& o, std::string_view key) {
  const json::Value* v = o.find(key);
  return v && v->is_string() ? v->as_string() : std::string();
}

std::optional<std::uint64_t> chunk_of(const json::Object& o) {
  const json::Value* v = o.find("chunk");
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->as_double();
  // 9007199254740992 is 2^53, the limit up to which a double holds every whole number. The range
  // tests come first so that the cast is defined; 2.5 casts to 2, differs, and is refused.
  if (d < 0 || d > 9.007199254740992e15 || d != static_cast<double>(static_cast<std::uint64_t>(d))) return std::nullopt;
  return static_cast<std::uint64_t>(d);
}

// What the watcher remembers between polls: how far it has read, the unfinished last line, and the
// operations begun but not yet done, with the time each was seen.
struct WatchState {
  fs::path path;
  std::uint64_t offset = 0;
  std::string pending;
  std::map<Key, job::Clock::time_point> open;

  // The bytes appended since the last call; none when nothing new can be read.
  std::optional<std::string> appended() {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (size < offset) {  // replaced or truncated: start over
      offset = 0;
      pending.clear();
      open.clear();
    }
    std::optional<std::string> out;
    if (size > offset) {
      std::string bytes(size - offset, '\0');
      std::size_t got = 0;
      // pread may return fewer bytes than asked, so it is repeated until the range is full, or
      // fails or hits the end.
      while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // The offset moves only after a full, valid read. If the file ends in the middle of a
      // multi-byte character, nothing is consumed and the next poll reads the same range again,
      // longer by then.
      if (got == bytes.size() && chars::is_valid_utf8(bytes)) {
        offset = size;
        out = std::move(bytes);
      }
    }
    ::close(fd);
    return out;
  }

  // Lines that aren't JSON objects with a known "op" are skipped without an error, as the progress
  // file holds other entries too.
  void handle(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto parsed = json::parse(line);
    if (!parsed.ok() || !parsed->is_object()) return;
    const auto& o = parsed->as_object();
    const json::Value* op = o.find("op");
    if (!op || !op->is_string()) return;
    const auto kind = kind_of(op->as_string());
    if (!kind) return;
    Key key{text_member(o, "schema"), text_member(o, "table"), chunk_of(o), *kind};
    const json::Value* done = o.find("done");
    // Only a true "done" closes an entry; anything else opens it, and a repeated start resets its
    // time. Erasing a key that isn't open does nothing.
    if (done && done->is_bool() && done->as_bool())
      open.erase(key);
    else
      open[key] = job::now();
  }
};

}  // namespace

shell::Watcher load_watcher(fs::path progress) {
  // Held by shared_ptr so that copies of the returned callable go on from the same offset and open
  // list.
  auto state = std::make_shared<WatchState>();
  state->path = std::move(progress);
  return [state](const std::shared_ptr<job::Job>& job) {
    auto bytes = state->appended();
    if (!bytes) return;
    state->pending += *bytes;
    // Only whole lines are handled. With "A\nB\nC" pending, A and B are processed and "C" waits
    // for its newline.
    const std::size_t end = state->pending.rfind('\n');
    if (end == std::string::npos) return;
    const std::string complete = state->pending.substr(0, end + 1);
    state->pending.erase(0, end + 1);
    for (std::size_t from = 0; from < complete.size();) {
      const std::size_t nl = complete.find('\n', from);
      state->handle(std::string_view(complete).substr(from, nl - from));
      from = nl + 1;
    }
    std::vector<job::Activity> items;
    for (const auto& [key, since] : state->open) {
      job::Activity a;
      a.schema = std::get<0>(key);
      a.table = std::get<1>(key);
      a.chunk = std::get<2>(key);
      a.kind = std::get<3>(key);
      a.since = since;
      items.push_back(std::move(a));
    }
    // The map yields items in key order; the stable sort puts the oldest first and keeps key order
    // among equal times.
    std::stable_sort(items.begin(), items.end(),
                     [](const job::Activity& a, const job::Activity& b) { return a.since < b.since; });
    job->with_state([&](job::JobState& s) { s.activity = std::move(items); });
  };
}

}  // namespace tavix_core::backup
