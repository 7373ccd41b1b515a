/*
 * Builds the whole card once in the constructor, with empty labels, and fills it on each sync(). A
 * sync turns the job's snapshot and some state of the view into a JobFacts value through
 * job_facts(), and the sync_ helpers write that to the widgets. Each helper compares the new facts
 * with what it last showed, so unchanged parts are left alone. Clicks go the other way, mostly
 * into BackupView; the buttons of a finished job use the paths and target that sync_actions()
 * stored.
 */
#include "backup/view/job_view.hpp"

#include <QBoxLayout>
#include <QUrl>

#include "app/desktop.hpp"
#include "backup/model/file_checks.hpp"
#include "backup/view/checks_view.hpp"
#include "backup/view/log_box.hpp"
#include "widgets/progress_track.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Leaves an unchanged line untouched, so frequent syncs cause no needless layout or repaint.
void set_text(render::Line* line, const QString& text) {
  if (line->text() != text) line->set_text(text);
}

render::Box* box(bool row, int gap, QWidget* parent = nullptr) {
  widgets::Look l;
  l.gap = gap;
  return new render::Box(row, l, parent);
}

// A box's children removed and deleted.
void clear(render::Box* b) {
  // takeAt() hands over only the layout item, so the widget is deleted as well; for a stretch,
  // widget() is null and deleting it does nothing. Deletion is immediate, so callers must drop or
  // replace the pointers they keep to the children, such as stat_values_ and activity_ages_.
  while (QLayoutItem* item = b->box_layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

// The side is fixed here: build() bakes it into names and labels, and it decides which of the
// view's two jobs sync() reads.
JobView::JobView(BackupView& view, bool restore_side, QWidget* parent)
    : QWidget(parent), view_(view), restore_side_(restore_side) {
  setObjectName(restore_side ? "r-job" : "b-job");
  build();
}

void JobView::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  card_ = render::card(this);
  widgets::Look look = card_->look();
  look.gap = 18;
  look.pad_x = 22;
  look.pad_y = 22;
  card_->set_look(look);
  outer->addWidget(card_);
  outer->addStretch(1);

  // Header: status mark, title and subtitle, Stop or the status badge.
  header_ = box(true, 12);
  mark_ = new QWidget();
  // Left empty here; sync_header() puts in the spinner or the result icon.
  auto* mark_layout = new QHBoxLayout(mark_);
  mark_layout->setContentsMargins(0, 0, 0, 0);
  header_->add(mark_);
  auto* titles = box(false, 2);
  title_ = new render::Line(QString(), 15, E::Text, 600);
  subtitle_ = render::line(QString(), 12, E::TextDim);
  titles->add(title_);
  titles->add(subtitle_);
  titles->setMinimumWidth(0);
  header_->add(titles, true);
  widgets::Look stop_look = widgets::obtn_look();
  stop_look.text = E::Danger;
  stop_ = new widgets::Button(stop_look, QString(), "Stop");
  stop_->setObjectName("stop");
  connect(stop_, &QAbstractButton::clicked, this, [this] { view_.stop_job(restore_side_); });
  header_->add(stop_);
  card_->add(header_);

  // Progress: the percent, the phase, the time left, the bar.
  auto* progress = box(false, 8);
  auto* figures = box(true, 10);
  figures->box_layout()->setAlignment(Qt::AlignBottom);
  percent_ = new render::Line(QString(), 40, E::Text, 700);
  percent_->setFixedHeight(44);
  phase_ = render::line(QString(), 13, E::TextMuted);
  phase_->setContentsMargins(0, 0, 0, 6);
  remaining_ = render::line(QString(), 12.5f, E::TextMuted);
  figures->add(percent_);
  figures->add(phase_, true);
  figures->add(remaining_);
  progress->add(figures);
  bar_ = new widgets::ProgressTrack();
  bar_->setFixedHeight(8);
  progress->add(bar_);
  progress_ = progress;
  card_->add(progress_);

  stats_ = box(true, 16);
  stats_->box_layout()->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  card_->add(stats_);

  // Holds the notice's place between the statistics and the activity while sync() deletes and
  // recreates the notice itself.
  notice_slot_ = new QWidget();
  auto* slot = new QVBoxLayout(notice_slot_);
  slot->setContentsMargins(0, 0, 0, 0);
  card_->add(notice_slot_);

  activity_ = box(false, 2);
  card_->add(activity_);

  checks_ = new ChecksBlock(restore_side_, [this] { view_.toggle_checks(); });
  card_->add(checks_);

  auto* log_block = box(false, 6);
  log_header_ = render::disclosure("log-h", "Log", QString(), false);
  // The click only tells the view. Whether the log is open is read back from view_.log_open on the
  // next sync.
  connect(log_header_, &render::Box::clicked, this, [this] { view_.toggle_log(); });
  log_block->add(log_header_);
  log_ = new LogBox();
  log_block->add(log_);
  card_->add(log_block);

  actions_ = box(true, 8);
  open_log_ = widgets::tbtn("j-log", "file-text", "Open log", E::TextMuted);
  // The path is read at click time, because no job has been synced yet when the handler is
  // connected. fromLocalFile() makes it a file URL and escapes special characters.
  connect(open_log_, &QAbstractButton::clicked, this, [this] {
    if (log_path_) app::desktop().open_url(QUrl::fromLocalFile(q(*log_path_)).toString().toStdString());
  });
  reveal_ = widgets::tbtn("j-reveal", "folder-open", "Reveal folder", E::TextMuted);
  connect(reveal_, &QAbstractButton::clicked, this, [this] {
    if (dump_dir_) view_.reveal(*dump_dir_);
  });
  restore_this_ = widgets::obtn("j-restore", "Restore this\u2026");
  connect(restore_this_, &QAbstractButton::clicked, this, [this] {
    if (dump_dir_) view_.restore_this(*dump_dir_);
  });
  open_restored_ = widgets::obtn("j-open", "Open restored database");
  connect(open_restored_, &QAbstractButton::clicked, this, [this] {
    // open_database is a callback that may be unset, so it is tested along with the target.
    if (open_target_ && view_.open_database) view_.open_database(open_target_->first, open_target_->second);
  });
  done_ = widgets::sbtn("j-done", restore_side_ ? "Done" : "New Backup", E::Accent, theme::Hsla{0, 0, 1, 1});
  connect(done_, &QAbstractButton::clicked, this, [this] { view_.dismiss_job(restore_side_); });
  actions_->add(open_log_);
  actions_->add(reveal_);
  actions_->box_layout()->addStretch(1);
  actions_->add(restore_this_);
  actions_->add(open_restored_);
  actions_->add(done_);
  card_->add(actions_);
}

void JobView::sync() {
  const auto& j = restore_side_ ? view_.restore_job : view_.backup_job;
  // Without a job the widgets keep what they last showed.
  if (!j) return;
  const auto [state, log_size] = j->snapshot(kLogRows);
  sync(j, state, log_size);
}

void JobView::sync(const std::shared_ptr<job::Job>& j, const job::JobState& state,
                   std::optional<std::size_t> log_size) {
  JobContext cx;
  cx.log_size = log_size;
  cx.restore = j->kind() == job::JobKind::Restore;
  cx.cancel_requested = j->is_cancelled();
  cx.title = j->title();
  cx.dry_run = view_.restore.options.dry_run;
  // Needs both the callback and a known target, the same two things the j-open handler tests.
  cx.can_open_database = view_.open_database && view_.last_restore_target;
  if (files_) cx.exists = [files = files_](const std::string& path) { return files->exists(path); };
  JobFacts f = job_facts(state, cx, job::now());

  sync_header(f);
  // Once the job is finished the progress block is hidden and its texts are no longer updated.
  progress_->setVisible(!f.finished);
  if (!f.finished) {
    set_text(percent_, q(f.percent));
    set_text(phase_, q(state.phase));
    set_text(remaining_, q(f.remaining));
    if (bar_->fraction() != f.fraction) bar_->set(f.fraction, E::Accent);
    // A new bar may already report the first fraction, and the comparison above would then skip
    // it; the first sync sets it regardless, so that it gets its colour.
    if (!built_once_) bar_->set(f.fraction, E::Accent);
  }
  sync_stats(f);

  // Compared by value, so a notice that stays the same keeps its widget. Deleting the old one also
  // takes it out of the slot's layout.
  if (f.notice != notice_shown_) {
    delete notice_;
    notice_ = nullptr;
    if (f.notice) {
      notice_ = render::notice(f.notice->colour, f.notice->icon, q(f.notice->text));
      notice_slot_->layout()->addWidget(notice_);
    }
    notice_shown_ = f.notice;
  }
  // Hidden when empty, so that the slot takes no room in the card.
  notice_slot_->setVisible(notice_ != nullptr);

  sync_activity(f);

  checks_->setVisible(f.show_checks);
  if (f.show_checks) checks_->sync(state.checks, view_.checks_open);

  log_header_->set_summary(q(f.log_summary));
  if (log_header_->open() != view_.log_open) log_header_->set_open(view_.log_open);
  log_->setVisible(view_.log_open);
  // A closed log is not fed; the sync that finds it open again hands over the current lines.
  if (view_.log_open) log_->set_lines(state.log);

  sync_actions(f, state);
  built_once_ = true;
  // Moved last, since everything above still reads f.
  facts_ = std::move(f);
}

void JobView::sync_header(const JobFacts& f) {
  // Key of the mark on show: icon and status label for a finished job, empty for a running one.
  // mark_shown_ starts as nullopt, which differs from the empty string, so the first sync of a
  // running job still creates the spinner.
  const std::string mark = f.finished ? f.icon + "/" + f.status_label : std::string();
  if (mark != mark_shown_) {
    while (QLayoutItem* item = mark_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    QWidget* w = f.finished ? static_cast<QWidget*>(widgets::icon(f.icon, f.colour, 22))
                            : static_cast<QWidget*>(new widgets::Spinner(E::Accent, 18));
    mark_->layout()->addWidget(w);
    mark_shown_ = mark;
  }
  set_text(title_, q(f.title));
  set_text(subtitle_, q(f.subtitle));
  stop_->setVisible(!f.finished);
  // A new label can change the button's width, so the layout is told to ask for its size again.
  if (!f.finished && stop_->text() != q(f.stop_label)) {
    stop_->setText(q(f.stop_label));
    stop_->updateGeometry();
  }
  const QString badge = f.finished ? q(f.status_label).toUpper() : QString();
  // With no badge yet, one is needed only if there is text; with one, it is replaced when the text
  // differs. A running job has empty text, so a badge left from a finished job is removed.
  if (!badge_ ? !badge.isEmpty() : badge_->text() != badge) {
    delete badge_;
    badge_ = nullptr;
    if (!badge.isEmpty()) {
      badge_ = widgets::badge(badge, f.colour);
      header_->add(badge_);
    }
  }
}

std::optional<QString> JobView::stat(const QString& label) const {
  // stat_labels_ and stat_values_ run in parallel: the same index names one statistic in both.
  for (std::size_t i = 0; i < stat_labels_.size(); ++i)
    if (q(stat_labels_[i]) == label) return stat_values_[i]->text();
  return std::nullopt;
}

// The ordered list of labels is the structure. If it changed, all statistics are rebuilt; if not,
// only the values are written.
void JobView::sync_stats(const JobFacts& f) {
  std::vector<std::string> labels;
  for (const auto& [label, value] : f.stats) labels.push_back(label);
  if (labels != stat_labels_) {
    clear(stats_);
    stat_values_.clear();
    for (const auto& [label, value] : f.stats) {
      auto* s = render::stat(q(label), q(value));
      s->setObjectName(q("stat-" + label));
      stats_->add(s);
      // findChild() returns the first Line it meets, so the value has to be that one in what
      // render::stat() builds.
      stat_values_.push_back(s->findChild<render::Line*>());
    }
    stats_->box_layout()->addStretch(1);
    stat_labels_ = std::move(labels);
    return;
  }
  // Equal labels mean equal counts, so the index is valid in both vectors.
  for (std::size_t i = 0; i < f.stats.size(); ++i) set_text(stat_values_[i], q(f.stats[i].second));
}

void JobView::sync_activity(const JobFacts& f) {
  activity_->setVisible(!f.activity.empty());
  std::vector<ActivityRow> shape = f.activity;
  // Ages are blanked before comparing, so two snapshots that differ only in age count as the same
  // shape and just the age texts are rewritten below.
  for (auto& r : shape) r.age.clear();
  if (shape != activity_shown_ || (!f.working_on.empty() && !activity_heading_)) {
    clear(activity_);
    activity_ages_.clear();
    // clear() has just deleted the old heading, so the pointer is replaced at once.
    activity_heading_ = widgets::section(q(f.working_on));
    activity_->add(activity_heading_);
    for (std::size_t i = 0; i < f.activity.size(); ++i) {
      const ActivityRow& a = f.activity[i];
      widgets::Look l;
      l.gap = 10;
      l.height = 26;
      auto* row = new render::Box(true, l);
      row->setObjectName(widgets::element_id("act", i));
      auto* cell = box(true, 0);
      // A fixed width keeps the schema column aligned whatever the badge's width.
      cell->setFixedWidth(46);
      cell->add(widgets::badge(q(a.kind), a.colour));
      row->add(cell);
      auto* schema = render::line(q(a.schema), 12, E::TextDim);
      schema->setMaximumWidth(220);
      row->add(schema);
      row->add(render::line("\u00b7", 12, E::TextDim));
      row->add(render::line(q(a.table), 12, E::Text), true);
      row->add(render::line(q(a.chunk), 11.5f, E::TextDim));
      auto* age = render::line(q(a.age), 11.5f, E::TextDim);
      // Fixed as well, so a longer or shorter age does not shift the columns beside it.
      age->setFixedWidth(64);
      row->add(age);
      activity_ages_.push_back(age);
      activity_->add(row);
    }
    activity_shown_ = std::move(shape);
  }
  // The heading counts every entry, also those beyond the rows drawn.
  if (activity_heading_ && activity_heading_->text() != q(f.working_on).toUpper())
    activity_heading_->setText(q(f.working_on).toUpper());
  for (std::size_t i = 0; i < activity_ages_.size() && i < f.activity.size(); ++i)
    set_text(activity_ages_[i], q(f.activity[i].age));
}

void JobView::sync_actions(const JobFacts& f, const job::JobState& state) {
  actions_->setVisible(f.finished);
  // While the job runs the stored paths may be those of an earlier job, but the row is hidden and
  // its buttons cannot be clicked.
  if (!f.finished) return;
  log_path_ = state.log_path;
  dump_dir_ = state.path;
  open_target_ = view_.last_restore_target;
  open_log_->setVisible(f.open_log);
  reveal_->setVisible(f.reveal);
  restore_this_->setVisible(f.restore_this);
  open_restored_->setVisible(f.open_restored);
  if (done_->text() != q(f.done_label)) done_->setText(q(f.done_label));
}

// The widget belongs to its parent, or to the caller if that is null. It stays blank until the
// first sync().
JobView* render_job(BackupView& view, bool restore_side, QWidget* parent) {
  return new JobView(view, restore_side, parent);
}

}  // namespace tavix::backup
