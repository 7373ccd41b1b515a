/*
 * Shows the dump options, starts a dump into a file the user picks, and follows it to its end. The
 * widgets hold no state of their own: handlers change the model, then sync() redraws everything
 * from it. While a dump runs, a repeating tick calls sync() to read the progress object that the
 * view and the dump share, and the completion callback stores the outcome in the model. Cancelling
 * only sets a flag in that shared object, so the view learns of the end through the same callback.
 */
#include "dump_dialog/dump_dialog.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/desktop.hpp"
#include "app/spawn.hpp"
#include "export_dialog/view_parts.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "tavix/platform/texts.hpp"
#include "tavix/session/session.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/progress_track.hpp"
#include "widgets/save_file.hpp"
#include "widgets/ticks.hpp"
#include "widgets/widgets.hpp"

namespace tavix::dump_dialog {

using E = theme::PaletteEntry;
using grid::export_dialog::hline;
using grid::export_dialog::text_label;
using grid::export_dialog::tint;

namespace {
// Time between redraws of a running job, in milliseconds: about five updates a second.
constexpr int kJobPollMs = 200;
}

// Builds the fixed parts once. The option rows and the job panel's contents are left empty here
// and filled by sync(). The view keeps only a reference to ticks, which must therefore outlive it.
DumpDialogView::DumpDialogView(DumpDialog model, std::shared_ptr<tavix_core::Session> session, widgets::Ticks& ticks,
                               QWidget* parent)
    : QWidget(parent), model_(std::move(model)), session_(std::move(session)), ticks_(ticks) {
  setObjectName("dump-dialog");
  setFixedWidth(560);
  setFocusPolicy(Qt::StrongFocus);
  keys::declare_context(this, keys::kExportDialog);
  // Shares start() with the Save button, so the key obeys the same checks as a click.
  keys::on_action(this, keys::Action::ExportConfirm, [this] { start(); });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QWidget(this);
  header->setFixedHeight(48);
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(16, 0, 16, 0);
  hrow->setSpacing(10);
  hrow->addWidget(widgets::icon("file-code", E::Accent, 16, header));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* title = text_label("Dump to SQL File", 14, E::Text, 600, header);
  title->setObjectName("dump-title");
  titles->addWidget(title);
  auto* target = text_label(QString::fromStdString(model_.target_line()), 12, E::TextDim, 400, header);
  target->setObjectName("dump-target");
  titles->addWidget(target);
  hrow->addLayout(titles, 1);
  root->addWidget(header);
  root->addWidget(hline(this));

  auto* body = new QWidget(this);
  auto* bcol = new QVBoxLayout(body);
  bcol->setContentsMargins(16, 12, 16, 12);
  bcol->setSpacing(2);
  // Kept as its own layout so that rebuild_options() can empty and refill the rows without
  // touching the note below them.
  options_ = new QVBoxLayout;
  options_->setSpacing(2);
  bcol->addLayout(options_);
  bcol->addSpacing(8);
  auto* note = text_label(
      "One plain .sql file that recreates it on any server of the same type. Large tables are read in key order, page "
      "by page; the file is only created once the dump completes.",
      11.5, E::TextDim, 400, body);
  note->setWordWrap(true);
  bcol->addWidget(note);
  root->addWidget(body);

  job_panel_ = new QWidget(this);
  job_panel_->setObjectName("dump-job");
  auto* jcol = new QVBoxLayout(job_panel_);
  jcol->setContentsMargins(16, 0, 16, 10);
  jcol->setSpacing(6);
  jcol->addWidget(hline(job_panel_));
  track_ = new widgets::ProgressTrack(job_panel_);
  jcol->addWidget(track_);
  auto* jrow = new QHBoxLayout;
  jrow->setSpacing(8);
  job_text_ = text_label(QString(), 11.5, E::TextMuted, 400, job_panel_);
  job_text_->setObjectName("dump-line");
  jrow->addWidget(job_text_, 1);
  reveal_ = widgets::obtn("dump-reveal", QString::fromUtf8(tavix_core::platform::reveal_file().data()), job_panel_);
  connect(reveal_, &QAbstractButton::clicked, this, [this] {
    // The button is drawn only for a saved job, but its handler is connected before any job
    // exists, hence the check.
    if (model_.job) app::desktop().reveal(model_.job->path);
  });
  jrow->addWidget(reveal_);
  jcol->addLayout(jrow);
  job_note_ = text_label(QString(), 11.5, E::TextMuted, 400, job_panel_);
  job_note_->setObjectName("dump-note");
  jcol->addWidget(job_note_);
  root->addWidget(job_panel_);

  root->addWidget(hline(this));
  auto* footer = new QWidget(this);
  auto* frow = new QHBoxLayout(footer);
  frow->setContentsMargins(16, 10, 16, 10);
  frow->setSpacing(8);
  frow->addStretch(1);
  stop_ = widgets::obtn("dump-stop", "Stop", footer);
  connect(stop_, &QAbstractButton::clicked, this, [this] { model_.stop(); });
  frow->addWidget(stop_);
  auto* close = widgets::obtn("dump-close", "Close", footer);
  connect(close, &QAbstractButton::clicked, this,
          [this] { keys::dispatcher().dispatch(keys::Action::MenuCancel, this); });
  frow->addWidget(close);
  save_ = widgets::sbtn("dump-save", "Save…", E::Accent, theme::hsla(0xFFFFFF), footer);
  connect(save_, &QAbstractButton::clicked, this, [this] { start(); });
  frow->addWidget(save_);
  root->addWidget(footer);
  // Comes last because it touches the option layout, the job panel and the footer buttons, all of
  // which must exist by now.
  sync();
}

// The dump holds its own reference to the progress object, so the flag can still be read after the
// view and its model are gone. For a finished job the flag has no reader left in this view.
DumpDialogView::~DumpDialogView() {
  // Closing stops a running dump; it removes its partial file.
  if (model_.job) model_.job->progress->cancel.store(true);
}

// Recreates the three rows from the model, since a row takes its checked and enabled state when it
// is constructed. This runs on each sync(), so also on each tick of a running job.
void DumpDialogView::rebuild_options() {
  while (QLayoutItem* item = options_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const bool idle = !model_.running();
  // The member pointer lets the three rows share one handler. A toggle that the model refuses
  // returns false, and nothing is redrawn.
  auto add = [&](const char* id, const char* label, const char* hint, bool checked, bool enabled,
                 bool (DumpDialog::*flip)()) {
    auto* row = new widgets::CheckRow(id, label, hint, checked, enabled);
    connect(row, &widgets::CheckRow::clicked, this, [this, flip] {
      if ((model_.*flip)()) sync();
    });
    options_->addWidget(row);
  };
  add("dump-structure", "Structure", "CREATE statements", model_.structure, idle, &DumpDialog::toggle_structure);
  add("dump-data", "Data", "INSERT statements, 500 rows each", model_.data, idle, &DumpDialog::toggle_data);
  // Drawn from drop_checked(), not from the stored drop flag: with Structure off the row appears
  // unchecked and disabled, and turning Structure on again brings back the earlier choice.
  add("dump-drop", "Replace existing", "DROP … IF EXISTS before each CREATE", model_.drop_checked(),
      model_.drop_enabled(), &DumpDialog::toggle_drop);
}

// Brings every changing widget in line with the model. It can be called at any time on the UI
// thread, with or without a job.
void DumpDialogView::sync() {
  rebuild_options();
  const bool running = model_.running();
  stop_->setVisible(running);
  save_->setVisible(!running);
  // With neither Structure nor Data chosen, Save is only dimmed; it is can_start() in start() that
  // turns the click away. Setting a new effect or null makes Qt delete the previous one.
  if (model_.structure || model_.data) {
    save_->setGraphicsEffect(nullptr);
  } else {
    auto* fade = new QGraphicsOpacityEffect(save_);
    fade->setOpacity(0.5);
    save_->setGraphicsEffect(fade);
  }
  job_panel_->setVisible(model_.job.has_value());
  if (!model_.job) return;
  JobLine line = job_line(*model_.job, Clock::now());
  job_text_->setText(QString::fromStdString(line.text));
  // A failed job and a stopped one share the Danger tone, because job_line() reports both as
  // Failed.
  E tone = line.state == JobState::Running ? E::TextMuted : line.state == JobState::Saved ? E::Success : E::Danger;
  tint(job_text_, tone);
  // A running job's bar uses the accent colour while its text stays muted; once it has ended, both
  // use the same tone.
  track_->set(line.fraction, line.state == JobState::Running ? widgets::Paint(E::Accent) : widgets::Paint(tone));
  reveal_->setVisible(line.state == JobState::Saved);
  job_note_->setText(QString::fromStdString(line.note));
  job_note_->setVisible(!line.note.empty());
}

// Asks for a path and starts the dump only when the answer arrives. Nothing in the model changes
// before that, so dismissing the chooser leaves an earlier job's line in place.
void DumpDialogView::start() {
  if (!model_.can_start() || !session_) return;
  // The dialog can be destroyed while the chooser is open or the dump runs; the guarded pointer
  // turns null then, and each callback tests it first.
  QPointer<DumpDialogView> self(this);
  widgets::save_file(this, widgets::save_folder(), model_.suggested_name(tavix_core::timefmt::now()),
                     [self](widgets::SaveAnswer answer) {
                       // Running is tested again because another chooser may have started a dump
                       // since the check above.
                       if (!self || !answer.path || self->model_.running()) return;
                       Job job;
                       job.path = *answer.path;
                       job.started = Clock::now();
                       // Taken before job is moved into the model below; the dump, the completion
                       // callback and the job then share one object.
                       auto progress = job.progress;
                       const auto& m = self->model_;
                       auto work = tavix_core::dump::dump(self->session_, m.database, m.tables(), m.settings(),
                                                          job.path, progress, self->session_->value_quoting());
                       // Must follow the call above, which still reads job.path. From here
                       // running() is true, so the toggles and a second start are refused.
                       self->model_.job = std::move(job);
                       ui::spawn(self.data(), std::move(work),
                                 [self, progress](tavix_core::Result<DumpSummary> outcome) {
                                   // A later job replaced this one: its outcome is not ours.
                                   if (!self || !self->model_.job || self->model_.job->progress != progress) return;
                                   std::variant<DumpSummary, std::string> result =
                                       outcome ? std::variant<DumpSummary, std::string>(std::move(outcome).value())
                                               : std::variant<DumpSummary, std::string>(outcome.error().text());
                                   self->model_.job->finish(std::move(result), Clock::now());
                                   self->sync();
                                 });
                       // The last tick redraws the finished state and then returns false, as it
                       // also does when the view is gone.
                       self->ticks_.every(self, kJobPollMs, [self] {
                         if (!self) return false;
                         self->sync();
                         return self->model_.running();
                       });
                       // Shows the job panel and the Stop button at once instead of after the
                       // first 200 ms.
                       self->sync();
                     });
}

// Uses the timer-driven ticks; the constructor takes them as a parameter, so another source can be
// passed there.
DumpDialogView* make_dump_dialog(std::shared_ptr<tavix_core::Session> session, std::string database,
                                 std::optional<std::string> table, QWidget* parent) {
  return new DumpDialogView(DumpDialog(std::move(database), std::move(table)), std::move(session),
                            widgets::timer_ticks(), parent);
}

}  // namespace tavix::dump_dialog
