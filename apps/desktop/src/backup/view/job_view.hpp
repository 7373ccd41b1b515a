#pragma once
// The job view: one backup or restore from its start to its result, built
// once and synced from one snapshot of the job per redraw. Regions are
// rebuilt only when their structure changes (running to finished, the
// statistics shown, the activity rows, the notice); the log and the
// verification table are painted lists.

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "backup/model/backup_view.hpp"
#include "backup/model/job_facts.hpp"
#include "backup/render.hpp"
#include "widgets/elements.hpp"

namespace tavix::widgets {
class ProgressTrack;
}

namespace tavix::backup {

class ChecksBlock;
class FileChecks;
class LogBox;

class JobView : public QWidget {
  Q_OBJECT
 public:
  /// Shows the view's restore job when `restore_side`, else its backup job.
  JobView(BackupView& view, bool restore_side, QWidget* parent = nullptr);

  /// One snapshot of the side's job (of its log only the lines drawn), then
  /// the widgets; nothing without a job.
  void sync();
  /// The same from a snapshot taken by the caller; `log_size` is the job's
  /// line count when the snapshot holds only the log's tail.
  void sync(const std::shared_ptr<job::Job>& job, const job::JobState& state,
            std::optional<std::size_t> log_size = std::nullopt);

  const JobFacts& facts() const { return facts_; }
  render::Line* title() const { return title_; }
  render::Line* subtitle() const { return subtitle_; }
  widgets::Button* stop() const { return stop_; }
  widgets::Chip* badge() const { return badge_; }
  render::Line* percent() const { return percent_; }
  widgets::ProgressTrack* bar() const { return bar_; }
  QWidget* progress() const { return progress_; }
  /// The value shown under a statistic's label, or none.
  std::optional<QString> stat(const QString& label) const;
  QWidget* notice() const { return notice_; }
  LogBox* log() const { return log_; }
  ChecksBlock* checks() const { return checks_; }
  /// Answers the log file and dump folder lookups from the tab's cache
  /// instead of the disk.
  void use_file_checks(FileChecks* files) { files_ = files; }

 private:
  void build();
  void sync_header(const JobFacts& f);
  void sync_stats(const JobFacts& f);
  void sync_activity(const JobFacts& f);
  void sync_actions(const JobFacts& f, const job::JobState& state);

  BackupView& view_;
  FileChecks* files_ = nullptr;
  bool restore_side_;
  JobFacts facts_;
  bool built_once_ = false;

  render::Box* card_ = nullptr;
  QWidget* mark_ = nullptr;
  std::optional<std::string> mark_shown_;  // the icon name, or "" for the spinner
  render::Line* title_ = nullptr;
  render::Line* subtitle_ = nullptr;
  widgets::Button* stop_ = nullptr;
  widgets::Chip* badge_ = nullptr;
  render::Box* header_ = nullptr;

  QWidget* progress_ = nullptr;
  render::Line* percent_ = nullptr;
  render::Line* phase_ = nullptr;
  render::Line* remaining_ = nullptr;
  widgets::ProgressTrack* bar_ = nullptr;

  render::Box* stats_ = nullptr;
  std::vector<std::string> stat_labels_;
  std::vector<render::Line*> stat_values_;

  QWidget* notice_ = nullptr;
  std::optional<JobNotice> notice_shown_;
  QWidget* notice_slot_ = nullptr;

  render::Box* activity_ = nullptr;
  widgets::Chip* activity_heading_ = nullptr;
  std::vector<ActivityRow> activity_shown_;
  std::vector<render::Line*> activity_ages_;

  ChecksBlock* checks_ = nullptr;

  render::Disclosure* log_header_ = nullptr;
  LogBox* log_ = nullptr;

  render::Box* actions_ = nullptr;
  widgets::Button* open_log_ = nullptr;
  widgets::Button* reveal_ = nullptr;
  widgets::Button* restore_this_ = nullptr;
  widgets::Button* open_restored_ = nullptr;
  widgets::Button* done_ = nullptr;
  std::optional<std::string> log_path_;
  std::optional<std::string> dump_dir_;
  std::optional<std::pair<std::string, std::string>> open_target_;
};

/// The job view of one side of the backup view.
JobView* render_job(BackupView& view, bool restore_side, QWidget* parent = nullptr);

}  // namespace tavix::backup
