#pragma once
// What the Restore form and the History rows show, worked out from the
// view's state as plain values: the recent dumps, the dump's summary and
// the estimate, the badge and the start button, the lock row, the warnings'
// colours, the options' summary and the history rows' texts and buttons.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/safety.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/config/connection_config.hpp"
#include "theme/palette.hpp"

namespace tavix::backup {

class BackupView;
struct RestoreForm;

/// Whether two paths name one folder: their normal forms, trailing
/// separators dropped, compared component by component.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

/// The last plain component of a folder once trailing separators are
/// dropped: "/dumps/x/" gives "x"; "/" and ".." give "".
std::string folder_name(const std::filesystem::path& path);

/// Positions in `history` of the first six succeeded backups whose folder
/// is a directory (`is_dir` answers for a path).
std::vector<std::size_t> recent_dumps(const std::vector<tavix_core::backup::history::RunRecord>& history,
                                      const std::function<bool(const std::string&)>& is_dir);

/// "{n} table{s} · {rows} rows · MySQL {v} · from {host}{:port} · taken {begin} UTC{ · checksums}".
std::string dump_summary(const tavix_core::backup::dump_info::DumpInfo& dump);

/// "{databases} · {size} → {target} / {names}": the one name typed for a
/// one-database dump, else the chosen databases sorted.
std::string restore_estimate(const tavix_core::backup::dump_info::DumpInfo& dump,
                             const std::optional<tavix_core::config::ConnectionConfig>& target,
                             const std::string& name_input, const std::set<std::string>& chosen);

struct Badge {
  std::string text;
  theme::PaletteEntry colour = theme::PaletteEntry::TextDim;
  friend bool operator==(const Badge&, const Badge&) = default;
};

/// The state of the form's target side and start button.
struct RestoreLook {
  std::optional<Badge> badge;
  bool resuming = false;
  bool danger = false;
  bool enabled = false;
  /// The existing databases' row with Keep, Merge and Replace.
  bool existing_row = false;
  std::vector<std::string> reasons;
  std::string button;
  std::string icon;
  theme::PaletteEntry colour = theme::PaletteEntry::Accent;
};

/// The look from the form, its verdict, whether the restore could resume
/// and whether a restore runs.
RestoreLook restore_look(const RestoreForm& form, const std::optional<tavix_core::backup::safety::Verdict>& verdict,
                         bool resumable, bool job_running);
/// Whether the form's restore would pick up an interrupted one.
bool restore_resumable(const BackupView& view);

/// The row that unlocks a protected target.
struct LockRow {
  std::string icon;
  theme::PaletteEntry icon_colour = theme::PaletteEntry::Danger;
  std::string text;
  friend bool operator==(const LockRow&, const LockRow&) = default;
};
std::optional<LockRow> lock_row(const tavix_core::backup::safety::Verdict& verdict,
                                const std::optional<tavix_core::config::ConnectionConfig>& target);

/// The colour and icon of the verdict's warning at `position`.
struct NoticeLook {
  theme::PaletteEntry colour = theme::PaletteEntry::Warning;
  std::string icon;
  friend bool operator==(const NoticeLook&, const NoticeLook&) = default;
};
NoticeLook warning_look(const tavix_core::backup::safety::Verdict& verdict, std::size_t position);

/// The Options header's one-line summary.
std::string restore_options_summary(bool dump_has_checksums, const tavix_core::backup::types::RestoreOptions& o);

/// One history row's texts.
struct HistoryText {
  std::string title;
  std::string badge;   // the status, upper case
  std::string second;  // "{meta}  ·  {detail}"
  theme::PaletteEntry colour = theme::PaletteEntry::Accent;
  bool failed = false;
  friend bool operator==(const HistoryText&, const HistoryText&) = default;
};
HistoryText history_text(const tavix_core::backup::history::RunRecord& record);

/// The buttons a history row offers, by which of its files exist.
struct HistoryButtons {
  bool restore = false;
  bool reveal = false;
  bool log = false;
  friend bool operator==(const HistoryButtons&, const HistoryButtons&) = default;
};
HistoryButtons history_buttons(const tavix_core::backup::history::RunRecord& record, bool folder_exists,
                               bool log_exists);

}  // namespace tavix::backup
