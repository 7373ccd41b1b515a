/*
 * Derives the backup form's texts and flags from its current state, without changing the form.
 * scope_label() decides whether anything is chosen: without a label the estimate is empty and the
 * status asks for a choice. The estimate builds on selected_bytes() and a fixed ratio per
 * compression, while the hint and the problem flags are read from the checks of the last
 * preflight.
 */
#include "backup/model/form_facts.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "tavix/backup/shell/script.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/process/child.hpp"

namespace tavix::backup {

namespace tf = tavix_core::fmt;
using types::Compression;
using types::Content;

namespace {

constexpr std::string_view kFreeSuffix = "free on the destination disk";

// Rough dump size as a share of the table bytes: 1 GB gives about 200 MB with zstd, 250 MB with
// gzip and 800 MB uncompressed.
double dump_ratio(Compression c) {
  switch (c) {
    case Compression::Zstd:
      return 0.2;
    case Compression::Gzip:
      return 0.25;
    case Compression::None:
      return 0.8;
  }
  return 0.8;
}

const char* compression_name(Compression c) {
  switch (c) {
    case Compression::Zstd:
      return "zstd";
    case Compression::Gzip:
      return "gzip";
    case Compression::None:
      return "none";
  }
  return "none";
}

}  // namespace

std::optional<std::string> scope_label(const BackupForm& f) {
  switch (f.scope_kind) {
    case ScopeKind::Everything:
      return std::string("Everything");
    case ScopeKind::Databases:
      if (f.selected_databases.empty()) return std::nullopt;
      if (f.selected_databases.size() == 1) return *f.selected_databases.begin();
      return fmt::format("{} databases", f.selected_databases.size());
    case ScopeKind::Tables:
      if (!f.table_schema || f.selected_tables.empty()) return std::nullopt;
      return fmt::format("{} \u00b7 {} table{}", *f.table_schema, f.selected_tables.size(),
                         f.selected_tables.size() == 1 ? "" : "s");
  }
  return std::nullopt;
}

// Sums over the loaded lists, not over the selection, so a selected name that is absent from its
// list adds nothing.
std::uint64_t selected_bytes(const BackupForm& f) {
  std::uint64_t sum = 0;
  switch (f.scope_kind) {
    case ScopeKind::Everything:
      for (const auto& s : f.databases)
        if (!s.is_system) sum += s.bytes;
      break;
    case ScopeKind::Databases:
      for (const auto& s : f.databases)
        if (f.selected_databases.contains(s.name)) sum += s.bytes;
      break;
    case ScopeKind::Tables:
      for (const auto& t : f.tables)
        if (f.selected_tables.contains(t.name)) sum += t.bytes;
      break;
  }
  return sum;
}

std::string estimate(const BackupForm& f) {
  const auto label = scope_label(f);
  if (!label) return {};
  const std::uint64_t size = selected_bytes(f);
  const auto dump = static_cast<std::uint64_t>(static_cast<double>(size) * dump_ratio(f.options.compression));
  // Assumes 120 MB per second of source data with a floor of 3 seconds: 1.2 GB gives 10 s, while
  // 60 MB would give 0.5 s and is shown as 3 s.
  const double seconds = std::max(static_cast<double>(size) / 120'000'000.0, 3.0);
  return fmt::format("{} \u00b7 {} \u2192 ~{} \u00b7 ~{}", *label, tf::bytes(size), tf::bytes(dump),
                     tf::duration(std::chrono::duration<double>(seconds)));
}

std::string options_summary(const types::DumpOptions& o, unsigned processors) {
  // Zero threads means automatic, so the text shows the count that thread_count() works out from
  // the processors.
  const std::uint32_t threads = o.threads ? o.threads : tavix_core::backup::shell::thread_count(0, processors);
  std::string content;
  if (o.content == Content::DdlOnly) content = " \u00b7 schema only";
  if (o.content == Content::DataOnly) content = " \u00b7 data only";
  return fmt::format("{} \u00b7 {} threads \u00b7 {}{}{}", compression_name(o.compression), threads,
                     o.consistent ? "consistent snapshot" : "not consistent", o.checksum ? " \u00b7 checksums" : "",
                     content);
}

std::string options_summary(const types::DumpOptions& o) {
  return options_summary(o, tavix_core::process::processor_count());
}

std::string folder_hint(const std::optional<preflight::Preflight>& p) {
  static constexpr std::string_view kRest =
      "A new folder per run; it's named \u201c.partial\u201d until the dump is verified.";
  if (p)
    for (const auto& c : p->checks)
      if (c.title.size() >= kFreeSuffix.size() && c.title.ends_with(kFreeSuffix))
        return fmt::format("{}. {}", c.title, kRest);
  return std::string(kRest);
}

bool has_blocking(const std::optional<preflight::Preflight>& p) {
  // Only level 3 blocks; form_status() already reports problems from level 2, so a form can show
  // problems without being blocked.
  return p && std::any_of(p->checks.begin(), p->checks.end(), [](const preflight::Check& c) { return c.level == 3; });
}

FormStatus form_status(const BackupForm& f) {
  if (!scope_label(f)) return FormStatus::PickSomething;
  // A form whose preflight has not arrived counts as ready, since there are no checks to look at.
  if (f.preflight && std::any_of(f.preflight->checks.begin(), f.preflight->checks.end(),
                                 [](const preflight::Check& c) { return c.level >= 2; }))
    return FormStatus::Problems;
  return FormStatus::Ready;
}

std::vector<IncludeBox> include_boxes(const BackupForm& f) {
  const bool everything = f.scope_kind == ScopeKind::Everything;
  const bool tables = f.scope_kind == ScopeKind::Tables;
  const auto& o = f.options;
  // Users is shown checked only for the Everything scope. With o.users true and the Tables scope
  // the box is unchecked and disabled, but the stored option stays true and shows again when the
  // scope goes back.
  return {{"o-users", "Users", o.users && everything, everything},
          {"o-rt", "Routines", o.routines, !tables},
          {"o-ev", "Events", o.events, !tables},
          {"o-tr", "Triggers", o.triggers, true}};
}

}  // namespace tavix::backup
