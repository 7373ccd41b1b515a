/*
 * Derives the tab titles, the shell status and the choice of body from the BackupView, and shows
 * them in a header and a history page. frame_look() only computes values; FrameHeader::sync() puts
 * them into widgets, so it should get a look made from the current view. HistoryBody turns the
 * view's history into list rows and handles their buttons by row position, which ties the order of
 * the rows to that of the history.
 */
#include "backup/view/frame.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QUrl>

#include "app/desktop.hpp"
#include "backup/model/file_checks.hpp"
#include "backup/render.hpp"
#include "backup/view/history_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
namespace history = tavix_core::backup::history;

FrameLook frame_look(const BackupView& v) {
  FrameLook l;
  // The dot in the tab title needs a running job, while the body below depends only on whether a
  // job exists. A finished job thus loses its dot but stays on screen until the view drops it.
  const bool backing_up = v.backup_job && v.backup_job->is_running();
  const bool restoring = v.restore_job && v.restore_job->is_running();
  l.tabs = {backing_up ? "Back Up \u2022" : "Back Up", restoring ? "Restore \u2022" : "Restore", "History",
            "Schedules"};
  // Three states: unset while the search is going on, a ShellInfo when found, otherwise a string
  // with the reason. No icon is set during the search.
  if (!v.shell) {
    l.shell = "Looking for MySQL Shell\u2026";
  } else if (const auto* found = std::get_if<tavix_core::backup::shell::ShellInfo>(&*v.shell)) {
    l.shell = "MySQL Shell " + found->version;
    l.shell_icon = "circle-check";
    l.shell_colour = E::TextDim;
  } else {
    l.shell = "MySQL Shell not found";
    l.shell_icon = "circle-x";
    l.shell_colour = E::Danger;
    // The reason is shown as a notice only on the two tabs that run the shell; elsewhere the short
    // status has to do.
    if (v.tab == BackupTab::BackUp || v.tab == BackupTab::Restore) l.notice = std::get<std::string>(*v.shell);
  }
  switch (v.tab) {
    case BackupTab::BackUp:
      l.body = v.backup_job ? FrameBody::BackupJob : FrameBody::BackupForm;
      break;
    case BackupTab::Restore:
      l.body = v.restore_job ? FrameBody::RestoreJob : FrameBody::RestoreForm;
      break;
    case BackupTab::History:
      l.body = FrameBody::History;
      break;
    default:
      l.body = FrameBody::Schedules;
  }
  return l;
}

FrameHeader::FrameHeader(BackupView& view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  widgets::Look look;
  look.height = 44;
  look.pad_x = 14;
  look.gap = 10;
  look.background = E::BgPanel;
  auto* row = new render::Box(true, look, this);
  auto* segs = widgets::segs(row);
  // The position is cast straight to BackupTab, so these ids and the titles in frame_look() must
  // follow the order of that enum.
  const char* ids[] = {"t-b", "t-r", "t-h", "t-s"};
  for (int i = 0; i < 4; ++i) {
    tabs_[i] = widgets::seg_sized(ids[i], QString(), false, 30);
    connect(tabs_[i], &QAbstractButton::clicked, this, [this, i] { view_.set_tab(static_cast<BackupTab>(i)); });
    segs->add(tabs_[i]);
  }
  row->add(segs);
  row->box_layout()->addStretch(1);
  widgets::Look status;
  status.gap = 6;
  shell_box_ = new render::Box(true, status, row);
  shell_box_->setObjectName("b-shell");
  shell_ = render::line(QString(), 11.5f, E::TextDim, shell_box_);
  shell_box_->add(shell_);
  row->add(shell_box_);
  col->addWidget(row);
  widgets::Look rule;
  rule.height = 1;
  rule.background = E::Border;
  auto* line = new render::Box(true, rule, this);
  line->setFixedHeight(1);
  col->addWidget(line);
}

// Takes the texts from look but the selected tab directly from the view.
void FrameHeader::sync(const FrameLook& look) {
  const int tab = static_cast<int>(view_.tab);
  for (int i = 0; i < 4; ++i) {
    tabs_[i]->setText(QString::fromStdString(look.tabs[static_cast<std::size_t>(i)]));
    tabs_[i]->set_look(widgets::seg_look(i == tab, 30));
  }
  // The icon is recreated when its name changes or when the colour does. shell_ still has the
  // colour of the previous sync here, so this test must run before set_color() below.
  if (look.shell_icon != icon_shown_ || (shell_icon_ && look.shell_icon && shell_->color() != look.shell_colour)) {
    delete shell_icon_;
    shell_icon_ = nullptr;
    if (look.shell_icon) {
      const E icon_colour = *look.shell_icon == "circle-x" ? E::Danger : E::Success;
      shell_icon_ = widgets::icon(*look.shell_icon, icon_colour, 13);
      // Position 0 puts the icon before the text, which has been in the box since construction.
      shell_box_->box_layout()->insertWidget(0, shell_icon_);
    }
    icon_shown_ = look.shell_icon;
  }
  shell_->set_text(QString::fromStdString(look.shell));
  shell_->set_color(look.shell_colour);
}

HistoryBody::HistoryBody(BackupView& view, FileChecks& files, QWidget* parent)
    : QWidget(parent), view_(view), files_(files) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  list_ = new HistoryList(this);
  connect(list_, &HistoryList::clicked, this, &HistoryBody::act);
  col->addWidget(list_);
  auto* card = render::card(this);
  card->setObjectName("h-empty");
  widgets::Look look = card->look();
  look.pad_y = 48;
  card->set_look(look);
  card->box_layout()->addWidget(widgets::icon("archive", E::TextDim, 28), 0, Qt::AlignHCenter);
  // The hint spans the card and centres its text: centred as an item, a
  // wrapping label takes a guessed width and cuts its second line.
  auto* hint = render::hint("No backups or restores yet.");
  hint->setObjectName("h-empty-text");
  hint->setAlignment(Qt::AlignHCenter);
  card->box_layout()->addWidget(hint);
  empty_ = card;
  col->addWidget(card);
}

// Makes one row per record, in the order of the history, because act() uses the row position as an
// index into it. Whether the folder and the log file exist is asked anew each time and decides
// which buttons a row gets.
void HistoryBody::sync() {
  std::vector<HistoryList::Row> rows;
  rows.reserve(view_.history.size());
  for (const auto& r : view_.history) {
    const bool folder = files_.exists(r.path);
    // A record without a log path counts as having no log, and the file check is skipped.
    const bool log = r.log_path && files_.exists(*r.log_path);
    rows.push_back(
        {history_text(r), history_buttons(r, folder, log), r.kind == tavix_core::backup::job::JobKind::Backup});
  }
  // Both calls need rows before it is moved into the list. Exactly one of the card and the list is
  // visible.
  empty_->setVisible(rows.empty());
  list_->setVisible(!rows.empty());
  list_->set_rows(std::move(rows));
}

// Runs the button called name for the record at position. An outdated position past the end is
// dropped without a sync or a signal; any other click ends with both, even if no branch matched
// the name.
void HistoryBody::act(const QString& name, std::size_t position) {
  if (position >= view_.history.size()) return;
  const history::RunRecord r = view_.history[position];  // the list may be replaced below
  if (name == "h-restore") {
    view_.set_tab(BackupTab::Restore);
    view_.open_dump(r.path);
  } else if (name == "h-reveal") {
    view_.reveal(r.path);
  } else if (name == "h-log" && r.log_path) {
    app::desktop().open_url(QUrl::fromLocalFile(QString::fromStdString(*r.log_path)).toString().toStdString());
  } else if (name == "h-forget") {
    (void)history::remove(r.id);
    // The history is loaded again instead of erasing the entry here, so the list shows what load()
    // returns even if the removal did not succeed.
    view_.history = history::load();
  }
  // Refreshes the page before telling others, so listeners to changed() find the list up to date.
  sync();
  Q_EMIT changed();
}

}  // namespace tavix::backup
