#include "backup/backup_tab.hpp"

#include "backup/model/file_checks.hpp"
#include "backup/render.hpp"
#include "backup/schedules_page.hpp"
#include "backup/view/backup_form.hpp"
#include "backup/view/frame.hpp"
#include "backup/view/history_list.hpp"
#include "backup/view/job_view.hpp"
#include "backup/view/restore_form.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/desktop.hpp"
#include "app/spawn.hpp"
#include "schedules/scheduler.hpp"
#include "tavix/backup/backup_run.hpp"
#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/restore_run.hpp"
#include "tavix/backup/runs.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/lib/dev_env.hpp"
#include "widgets/choose_folder.hpp"
#include "widgets/toast.hpp"

namespace tavix::backup {

namespace job = tavix_core::backup::job;
namespace fs = std::filesystem;
using tavix_core::Result;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The real timers, runtime and platform, tied to the tab's life.
class QtExec : public BackupExec {
 public:
  QtExec(BackupTabView* tab, std::shared_ptr<tavix_core::config::ConnectionStore> store,
         std::shared_ptr<tavix_core::Session> session)
      : tab_(tab), store_(std::move(store)), session_(std::move(session)) {}

  void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    if (tab_) QTimer::singleShot(delay, tab_.data(), std::move(fn));
  }
  void shell_info(std::function<void(Result<tavix_core::backup::shell::ShellInfo>)> done) override {
    ui::spawn(tab_.data(), tavix_core::backup::shell::info(), std::move(done));
  }
  void password(std::string id, std::function<void(std::optional<std::string>)> done) override {
    ui::spawn_blocking(
        tab_.data(), [store = store_, id] { return store->password(id); },
        [done = std::move(done)](Result<std::optional<std::string>> r) {
          done(r ? std::move(*r) : std::optional<std::string>());
        });
  }
  void session_password(std::function<void(std::optional<std::string>)> done) override {
    // A tab opened on a profile alone has no session to ask: the store's
    // answer loads its list.
    if (!tab_ || !session_) return;
    ui::spawn(tab_.data(), session_->password(), [done = std::move(done)](Result<std::optional<std::string>> r) {
      done(r ? std::move(*r) : std::optional<std::string>());
    });
  }
  void schemas(types::Credentials creds, std::function<void(Result<std::vector<bdb::SchemaSize>>)> done) override {
    ui::spawn(tab_.data(), bdb::schemas(std::move(creds)), std::move(done));
  }
  void tables(types::Credentials creds, std::string schema,
              std::function<void(Result<std::vector<bdb::TableSize>>)> done) override {
    ui::spawn(tab_.data(), bdb::tables(std::move(creds), std::move(schema)), std::move(done));
  }
  void backup_preflight(BackupPreflightArgs a, std::function<void(Result<preflight::Preflight>)> done) override {
    ui::spawn(tab_.data(),
              preflight::backup(std::move(a.folder), std::move(a.credentials), std::move(a.scope), std::move(a.options),
                                false),
              std::move(done));
  }
  void timer_status(std::function<void(Result<tavix_core::backup::os_timer::Status>)> done) override {
    ui::spawn_blocking(
        tab_.data(), [] { return tavix_core::backup::os_timer::status(); }, std::move(done));
  }
  void switch_timer(
      bool on,
      std::function<void(Result<std::pair<std::string, tavix_core::backup::os_timer::Status>>)> done) override {
    namespace ot = tavix_core::backup::os_timer;
    auto work = [on]() -> Result<std::pair<std::string, ot::Status>> {
      auto r = on ? ot::install() : ot::uninstall();
      if (!r) return std::move(r).error();
      return std::make_pair(std::move(*r), ot::status());
    };
    ui::spawn_blocking(tab_.data(), std::move(work), std::move(done));
  }
  void run_schedule(std::string id, std::function<void()> done) override {
    if (!tab_) return;
    QPointer<QWidget> window = tab_->window();
    tavix::schedules::run_one(
        id, store_, tab_.data(),
        [window](const std::string& text) {
          if (window) widgets::toast(window, QString::fromStdString(text));
        },
        true, tavix_core::backup::schedule::RunBy::Manual, std::move(done));
  }
  void read_schedules(std::function<void(std::vector<tavix_core::backup::schedule::Schedule>)> done) override {
    ui::spawn_blocking(
        tab_.data(), [] { return tavix_core::backup::schedule::read_file(); },
        [done = std::move(done)](Result<std::vector<tavix_core::backup::schedule::Schedule>> r) {
          if (r) done(std::move(*r));
        });
  }
  void inspect(fs::path dir, std::function<void(Result<tavix_core::backup::dump_info::DumpInfo>)> done) override {
    ui::spawn_blocking(
        tab_.data(), [dir] { return tavix_core::backup::dump_info::inspect(dir); }, std::move(done));
  }
  void pick_folder(std::string confirm, std::function<void(std::optional<fs::path>)> done) override {
    if (tab_) widgets::choose_folder(tab_.data(), confirm, std::move(done));
  }
  std::shared_ptr<job::Job> start_backup(types::BackupRequest request) override {
    return tavix_core::backup::start_backup(std::move(request));
  }
  void restore_preflight(types::Credentials credentials, tavix_core::backup::dump_info::DumpInfo dump,
                         types::RestoreOptions options,
                         std::function<void(Result<preflight::Preflight>)> done) override {
    ui::spawn(tab_.data(), preflight::restore(std::move(credentials), std::move(dump), std::move(options), false),
              std::move(done));
  }
  void apply_fix(types::Credentials credentials, preflight::CheckFix fix,
                 std::function<void(tavix_core::Status)> done) override {
    ui::spawn(tab_.data(), preflight::apply_fix(std::move(credentials), fix), std::move(done));
  }
  std::shared_ptr<job::Job> start_restore(types::RestoreRequest request) override {
    return tavix_core::backup::start_restore(std::move(request));
  }
  std::string date_stamp() override { return tavix_core::backup::today_stamp(); }
  std::optional<std::string> autopilot() override { return tavix_core::dev_env("TAVIX_DEV_AUTOPILOT"); }
  void reveal(const fs::path& path) override { app::desktop().reveal(path); }
  void event(std::string text) override {
    if (tab_) Q_EMIT tab_->backup_event(q(text));
  }
  void redraw() override {
    if (tab_) tab_->request_sync();
  }

 private:
  QPointer<BackupTabView> tab_;
  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  std::shared_ptr<tavix_core::Session> session_;
};

std::optional<tavix_core::config::ConnectionConfig> profile_of(const std::shared_ptr<tavix_core::Session>& session) {
  if (!session) return std::nullopt;
  return session->config();
}

}  // namespace

BackupTabView::BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                             std::optional<tavix_core::config::ConnectionConfig> opened, QWidget* parent)
    : BackupTabView(std::move(store), std::move(opened), nullptr, parent) {}

BackupTabView::BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                             std::shared_ptr<tavix_core::Session> session, QWidget* parent)
    : BackupTabView(std::move(store), profile_of(session), session, parent) {}

BackupTabView::BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                             std::optional<tavix_core::config::ConnectionConfig> opened,
                             std::shared_ptr<tavix_core::Session> session, QWidget* parent)
    : QWidget(parent) {
  setObjectName("backup-view");
  view_ =
      std::make_unique<BackupView>(store, std::move(opened), std::make_shared<QtExec>(this, store, std::move(session)));
  files_ = std::make_unique<FileChecks>(
      file_state, blocking_runner(this), [] { return std::chrono::steady_clock::now(); }, [this] { request_sync(); });
  build();
  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshPeriod);
  connect(refresh_, &QTimer::timeout, this, &BackupTabView::tick);
  refresh_->start();
  sync();
}

BackupTabView::~BackupTabView() = default;

void BackupTabView::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new FrameHeader(*view_, this);
  root->addWidget(header_);
  body_ = new QScrollArea(this);
  body_->setObjectName("backup-body");
  body_->setFrameShape(QFrame::NoFrame);
  body_->setWidgetResizable(true);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(body_);
  auto* centre = new QHBoxLayout(inner);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(0);
  auto* column = new QWidget(inner);
  column->setObjectName("backup-column");
  column->setMaximumWidth(760);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(20, 24, 20, 24);
  column_->setSpacing(14);
  centre->addWidget(column, 1);
  centre->addStretch(0);
  body_->setWidget(inner);
  root->addWidget(body_, 1);

  notice_ = new QWidget(column);
  notice_->setLayout(new QVBoxLayout());
  notice_->layout()->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(notice_);

  // Back Up: the form; the job view takes its place while a backup job is held.
  form_ = render_backup_form(*view_, column);
  bodies_[static_cast<int>(FrameBody::BackupForm)] = form_;
  bodies_[static_cast<int>(FrameBody::BackupJob)] = backup_job_view_ = render_job(*view_, false, column);

  restore_form_ = new RestoreFormView(*view_, *files_, column);
  bodies_[static_cast<int>(FrameBody::RestoreForm)] = restore_form_;
  bodies_[static_cast<int>(FrameBody::RestoreJob)] = restore_job_view_ = render_job(*view_, true, column);

  history_ = new HistoryBody(*view_, *files_, column);
  connect(history_, &HistoryBody::changed, this, &BackupTabView::request_sync);
  bodies_[static_cast<int>(FrameBody::History)] = history_;
  schedules_page_ = new SchedulesPage(*view_, column);
  bodies_[static_cast<int>(FrameBody::Schedules)] = schedules_page_;
  backup_job_view_->use_file_checks(files_.get());
  restore_job_view_->use_file_checks(files_.get());
  for (QWidget* b : bodies_) column_->addWidget(b);
  column_->addStretch(1);
}

void BackupTabView::tick() {
  if (view_->refresh())
    sync();
  else
    sync_frame();
}

void BackupTabView::request_sync() {
  if (sync_pending_) return;
  sync_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    sync_pending_ = false;
    sync();
  });
}

void BackupTabView::sync() {
  if (!view_) return;
  syncing_ = true;
  sync_frame();
  form_->sync();
  syncing_ = false;
}

void BackupTabView::sync_frame() {
  const bool was = syncing_;
  syncing_ = true;
  BackupView& v = *view_;
  // A suggested name reaches the name input whatever the tab shows.
  restore_form_->sync();
  const FrameLook look = frame_look(v);
  header_->sync(look);
  if (look.notice != notice_shown_) {
    notice_shown_ = look.notice;
    for (auto* w : notice_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    if (look.notice)
      notice_->layout()->addWidget(render::notice(theme::PaletteEntry::Danger, "circle-x", q(*look.notice)));
  }
  notice_->setVisible(look.notice.has_value());
  for (int i = 0; i < 6; ++i) bodies_[i]->setVisible(static_cast<int>(look.body) == i);
  switch (look.body) {
    case FrameBody::BackupJob:
      backup_job_view_->sync();
      break;
    case FrameBody::RestoreJob:
      restore_job_view_->sync();
      break;
    case FrameBody::History:
      history_->sync();
      break;
    case FrameBody::Schedules:
      schedules_page_->sync();
      break;
    default:
      break;
  }
  files_->refresh();
  syncing_ = was;
}

BackupTabView* make_backup_view(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                                std::shared_ptr<tavix_core::Session> session, QWidget* parent) {
  return new BackupTabView(std::move(store), std::move(session), parent);
}

}  // namespace tavix::backup
