/*
 * Shows the export dialog over an ExportDialog model that holds the options, the preview and the
 * running save job. A changed option goes through changed(), which saves the preferences, loads
 * what the preview lacks, refreshes it and redraws everything; typing in an input takes the
 * shorter path through input_changed() and leaves the options panel standing. Column and DDL loads
 * finish later and redraw through sync. Copy puts the text on the clipboard and asks for the
 * dialog to close, while save starts a job whose progress is polled by a timer until it ends.
 */
#include "export_dialog/export_dialog.hpp"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/desktop.hpp"
#include "app/spawn.hpp"
#include "export_dialog/model/save_job.hpp"
#include "export_dialog/view_parts.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/label.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/platform/texts.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/progress_track.hpp"
#include "widgets/save_file.hpp"
#include "widgets/ticks.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::grid::export_dialog {

using E = theme::PaletteEntry;

namespace {

// Interval in milliseconds at which the job line is redrawn while a save is running.
constexpr int kJobPollMs = 120;

QLineEdit* input(const QString& id, const QString& placeholder, const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setObjectName(id);
  edit->setPlaceholderText(placeholder);
  return edit;
}

// Full opacity removes the effect altogether. Setting an effect makes the widget delete the
// previous one, so repeated calls do not pile them up.
void set_opacity(QWidget* w, double opacity) {
  if (opacity >= 1) {
    w->setGraphicsEffect(nullptr);
    return;
  }
  auto* fade = new QGraphicsOpacityEffect(w);
  fade->setOpacity(opacity);
  w->setGraphicsEffect(fade);
}

}  // namespace

ExportDialogView::ExportDialogView(ExportDialog model, widgets::Ticks& ticks, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), ticks_(ticks) {
  setObjectName("export-dialog");
  // The confirm action is bound here and again on the preview editor below, so that it copies from
  // either one.
  keys::declare_context(this, keys::kExportDialog);
  keys::on_action(this, keys::Action::ExportConfirm, [this] { copy(); });
  const bool sql_only = model_.request.sql_only;
  setFixedSize(modal_width(), sql_only ? 520 : 600);
  setFocusPolicy(Qt::StrongFocus);

  // Created before the options panel and the first sync, which reads the null input.
  name_input_ = input("ex-name", "table_name", model_.name_text, this);
  null_input_ = input("ex-null", "(empty)", model_.null_text, this);
  limit_input_ = input("ex-limit", "no limit", model_.limit_text, this);
  // textEdited fires for the user's typing only. The setText in sync_preview therefore does not
  // come back into input_changed.
  for (auto* edit : {name_input_, null_input_, limit_input_})
    connect(edit, &QLineEdit::textEdited, this, [this] { input_changed(); });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(build_header());
  root->addWidget(hline(this));

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  options_ = new QScrollArea(this);
  options_->setObjectName("export-options");
  options_->setFixedWidth(sql_only ? 330 : 380);
  options_->setWidgetResizable(true);
  options_->setFrameShape(QFrame::NoFrame);
  options_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body->addWidget(options_);
  auto* divider = new QWidget(this);
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  divider->setPalette(hline()->palette());
  body->addWidget(divider);

  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  status_ = text_label(QString(), 11.5, E::TextDim, 400, this);
  status_->setObjectName("ex-status");
  status_->setFixedHeight(30);
  status_->setContentsMargins(12, 0, 12, 0);
  column->addWidget(status_);
  preview_ = new widgets::CodeEditor(QString(), this);
  preview_->setObjectName("ex-preview");
  preview_->setReadOnly(true);
  keys::declare_context(preview_, keys::kExportDialog);
  keys::on_action(preview_, keys::Action::ExportConfirm, [this] { copy(); });
  auto* box = new QVBoxLayout;
  box->setContentsMargins(10, 0, 10, 10);
  box->addWidget(preview_);
  column->addLayout(box, 1);
  body->addLayout(column, 1);
  root->addLayout(body, 1);

  job_line_ = build_job_line();
  root->addWidget(job_line_);
  root->addWidget(hline(this));
  root->addWidget(build_footer());

  // Runs before the first sync so that loads the initial options call for are already under way
  // when the dialog appears.
  fetch_ddl_if_needed();
  sync();
}

// Used for the fixed size in the constructor: 860 for the SQL-only dialog, which also has a
// narrower options column, and 980 otherwise.
int ExportDialogView::modal_width() const { return model_.request.sql_only ? 860 : 980; }

QWidget* ExportDialogView::build_header() {
  auto* header = new QWidget(this);
  header->setObjectName("ex-header");
  header->setFixedHeight(48);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(10);
  const bool sql_only = model_.request.sql_only;
  row->addWidget(widgets::icon(sql_only ? "file-code" : "download", E::Accent, 16, header));
  auto* title = text_label(sql_only ? "Copy as SQL" : "Export", 14, E::Text, 600, header);
  title->setObjectName("ex-title");
  row->addWidget(title);
  QString source = "query result";
  if (const auto& t = model_.request.target)
    source = QString::fromStdString(t->first.empty() ? t->second : t->first + "." + t->second);
  auto* label = text_label(source, 12, E::TextDim, 400, header);
  label->setObjectName("ex-source");
  row->addWidget(label);
  row->addStretch(1);
  return header;
}

// Builds the progress track, text and both buttons up front; sync_job decides what is shown, and
// hides the whole line while there is no job.
QWidget* ExportDialogView::build_job_line() {
  auto* line = new QWidget(this);
  line->setObjectName("job-line");
  auto* col = new QVBoxLayout(line);
  col->setContentsMargins(16, 8, 16, 8);
  col->setSpacing(6);
  col->addWidget(hline(line));
  track_ = new widgets::ProgressTrack(line);
  track_->setObjectName("job-track");
  col->addWidget(track_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  job_text_ = text_label(QString(), 12, E::TextMuted, 400, line);
  job_text_->setObjectName("job-text");
  row->addWidget(job_text_, 1);
  job_stop_ = widgets::obtn("job-stop", "Stop", line);
  connect(job_stop_, &QAbstractButton::clicked, this, [this] {
    // Stop and Reveal both read the job at click time, since the model may hold none.
    if (!model_.job) return;
    model_.job->stop();
    sync_job();
  });
  job_reveal_ = widgets::obtn("job-reveal", QString::fromUtf8(tavix_core::platform::reveal_file().data()), line);
  connect(job_reveal_, &QAbstractButton::clicked, this, [this] {
    if (model_.job) app::desktop().reveal(model_.job->path);
  });
  row->addWidget(job_stop_);
  row->addWidget(job_reveal_);
  col->addLayout(row);
  return line;
}

QWidget* ExportDialogView::build_footer() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(8);
  hint_ = text_label(QString(), 11.5, E::TextDim, 400, footer);
  hint_->setObjectName("ex-hint");
  row->addWidget(hint_, 1);
  auto* close = widgets::obtn("ex-cancel", "Close", footer);
  connect(close, &QAbstractButton::clicked, this,
          [this] { keys::dispatcher().dispatch(keys::Action::MenuCancel, this); });
  row->addWidget(close);
  save_ = widgets::obtn("ex-save", "Save…", footer);
  connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
  row->addWidget(save_);
  copy_ = widgets::sbtn("ex-copy", QString::fromStdString("Copy  " + keys::label("enter")), E::Accent,
                        theme::hsla(0xFFFFFF), footer);
  connect(copy_, &QAbstractButton::clicked, this, [this] { copy(); });
  row->addWidget(copy_);
  return footer;
}

// The full redraw, options panel included. While the user types, sync_preview is called on its own
// instead.
void ExportDialogView::sync() {
  rebuild_options();
  sync_preview();
}

void ExportDialogView::sync_preview() {
  status_->setText(QString::fromStdString(model_.status));
  // The editor takes an empty language for plain text, so the model's "text" is mapped to that
  // before comparing.
  const QString language =
      model_.preview_language == "text" ? QString() : QString::fromStdString(model_.preview_language);
  if (preview_->language() != language) preview_->set_language(language);
  // Text is set only when it differs, so that a redraw for another reason does not disturb the
  // reader's place in the preview.
  if (preview_->text_utf8() != model_.preview) preview_->set_text_utf8(model_.preview);
  // Brings the field in line when the model's null text has changed by other means than typing.
  // The comparison avoids a needless setText, which would move the cursor while the user is
  // typing.
  if (null_input_->text().toStdString() != model_.null_text)
    null_input_->setText(QString::fromStdString(model_.null_text));
  hint_->setText(QString::fromStdString(std::string(short_label(model_.prefs.format)) + " · options are remembered"));
  // There is no text to put on the clipboard for a workbook, so that format can only be saved.
  copy_->setVisible(model_.prefs.format != Format::Xlsx);
  sync_job();
}

// Called from the poll timer as well as from sync, so it touches only the job line and the Save
// button.
void ExportDialogView::sync_job() {
  job_line_->setVisible(model_.job.has_value());
  // The button is only faded during a save; save() itself turns the click away.
  set_opacity(save_, model_.saving() ? 0.5 : 1);
  if (!model_.job) return;
  JobLine line = job_line(*model_.job, Clock::now());
  job_text_->setText(QString::fromStdString(line.text));
  E tone = line.state == JobState::Writing ? E::TextMuted : line.state == JobState::Failed ? E::Danger : E::Success;
  tint(job_text_, tone);
  track_->set(line.fraction, line.state == JobState::Saved ? E::Success : E::Accent);
  // Stop belongs to a job still writing and Reveal to one that was saved. In any other state
  // neither button shows.
  job_stop_->setVisible(line.state == JobState::Writing);
  job_reveal_->setVisible(line.state == JobState::Saved);
}

// The order counts: the preview is refreshed from the changed options before sync draws it.
void ExportDialogView::changed() {
  model_.save_prefs();
  fetch_ddl_if_needed();
  model_.refresh_preview();
  sync();
}

void ExportDialogView::input_changed() {
  model_.on_input(name_input_->text().toStdString(), null_input_->text().toStdString(),
                  limit_input_->text().toStdString());
  // The panel stays: the input being typed in keeps its place and focus.
  sync_preview();
}

// Two independent loads, each with its own flag, so that the frequent calls from changed() do not
// start the same load twice. A flag is cleared on failure too, which lets the next option change
// try again; the error itself is not shown and the preview stays as it was. Both branches read the
// target, so the model may only want columns or DDL when there is one.
void ExportDialogView::fetch_ddl_if_needed() {
  if (!columns_fetching_ && model_.table_columns_wanted()) {
    columns_fetching_ = true;
    const auto& [db, table] = *model_.request.target;
    ui::spawn(this, tavix_core::catalog::load(model_.request.session, db, false),
              [this, table = table](tavix_core::Result<std::shared_ptr<const tavix_core::Catalog>> outcome) {
                columns_fetching_ = false;
                if (outcome) {
                  model_.set_table_columns(outcome.value()->columns(table));
                  sync();
                }
              });
  }
  // Reached whether or not a column load was started above, so both can be in flight together.
  if (ddl_fetching_ || !model_.ddl_wanted()) return;
  ddl_fetching_ = true;
  const auto& [db, table] = *model_.request.target;
  ui::spawn(this, tavix_core::catalog::ddl(model_.request.session, db, tavix_core::ObjectKind::Table, table),
            [this](tavix_core::Result<std::string> outcome) {
              ddl_fetching_ = false;
              if (outcome) {
                model_.set_ddl(outcome.value());
                sync();
              }
            });
}

void ExportDialogView::copy() {
  CopyOutcome out = model_.copy();
  // A refusal leaves the clipboard untouched and the dialog open, with the reason shown as a
  // toast.
  if (out.refused) {
    widgets::toast(window(), QString::fromStdString(out.notice));
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(out.text));
  // Shown on the window rather than on this view, as the dialog is asked to close right after.
  widgets::toast(window(), QString::fromStdString(out.notice));
  keys::dispatcher().dispatch(keys::Action::MenuCancel, this);
}

// Runs one save at a time. The file dialog, the start and the end of the job each report back
// later, when this view may be gone, so each callback tests a guarded pointer before touching it.
void ExportDialogView::save() {
  if (model_.saving()) return;
  model_.save_prefs();
  // Taken before the file dialog opens, so the file is written with the options that were set when
  // Save was clicked.
  SaveRequest request = model_.save_request();
  QPointer<ExportDialogView> self(this);
  widgets::save_file(this, widgets::save_folder(), model_.suggested_name(),
                     [self, request = std::move(request)](widgets::SaveAnswer answer) mutable {
                       // An answer without a path means no file was chosen, and nothing is
                       // started.
                       if (!self || !answer.path) return;
                       SaveCallbacks callbacks;
                       callbacks.started = [self](Job job) {
                         if (!self) return;
                         // Read before the job is moved into the model; afterwards the local
                         // object no longer holds it.
                         const bool running = job.running();
                         self->model_.job = std::move(job);
                         // A job that is not running when it is handed over needs no timer.
                         // Otherwise the tick redraws the line and returns false once saving is
                         // over or the view is gone, which ends the polling.
                         if (running)
                           self->ticks_.every(self, kJobPollMs, [self] {
                             if (!self) return false;
                             self->sync_job();
                             return self->model_.saving();
                           });
                         self->sync_job();
                       };
                       callbacks.ended = [self](Outcome outcome) {
                         // Without a job in the model there is nothing to finish, so the outcome
                         // is dropped.
                         if (!self || !self->model_.job) return;
                         self->model_.job->finish(std::move(outcome), Clock::now());
                         // Releases the job's console once the outcome is recorded; the rest of
                         // the job stays so that the line can still show the result and reveal the
                         // file.
                         self->model_.job->console.reset();
                         self->sync_job();
                       };
                       run_save(self, std::move(request), *answer.path, self->ticks_, std::move(callbacks));
                     });
}

// Starts from the remembered preferences and the shared timer. The returned view belongs to the
// parent in the usual Qt way.
ExportDialogView* make_export_dialog(ExportRequest request, QWidget* parent) {
  return new ExportDialogView(ExportDialog(std::move(request), ExportPrefs::load()), widgets::timer_ticks(), parent);
}

}  // namespace tavix::grid::export_dialog
