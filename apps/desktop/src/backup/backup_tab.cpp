#include "backup/backup_tab.hpp"

#include "backup/problems.hpp"
#include "backup/schedules_page.hpp"
#include "backup/view/backup_form.hpp"
#include "backup/view/job_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "app/desktop.hpp"
#include "app/spawn.hpp"
#include "schedules/scheduler.hpp"
#include "tavix/backup/backup_run.hpp"
#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/restore_run.hpp"
#include "tavix/backup/runs.hpp"
#include "tavix/fmt/fmt.hpp"
#include "widgets/choose_folder.hpp"
#include "widgets/toast.hpp"

namespace tavix::backup {

namespace job = tavix_core::backup::job;
namespace fs = std::filesystem;
using tavix_core::Result;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Flattens a task's result that is itself a Result.
template <class T>
Result<T> flat(Result<Result<T>> r) {
  if (!r) return std::move(r).error();
  return std::move(*r);
}

// The real timers, runtime and platform, tied to the tab's life.
class QtExec : public BackupExec {
 public:
  QtExec(BackupTabView* tab, std::shared_ptr<tavix_core::config::ConnectionStore> store)
      : tab_(tab), store_(std::move(store)) {}

  void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    if (tab_) QTimer::singleShot(delay, tab_.data(), std::move(fn));
  }
  void shell_info(std::function<void(Result<tavix_core::backup::shell::ShellInfo>)> done) override {
    ui::spawn(
        tab_.data(), tavix_core::backup::shell::info(),
        [done = std::move(done)](Result<Result<tavix_core::backup::shell::ShellInfo>> r) { done(flat(std::move(r))); });
  }
  void password(std::string id, std::function<void(std::optional<std::string>)> done) override {
    ui::spawn_blocking(
        tab_.data(), [store = store_, id] { return store->password(id); },
        [done = std::move(done)](Result<std::optional<std::string>> r) {
          done(r ? std::move(*r) : std::optional<std::string>());
        });
  }
  void schemas(types::Credentials creds, std::function<void(Result<std::vector<bdb::SchemaSize>>)> done) override {
    ui::spawn(tab_.data(), bdb::schemas(std::move(creds)),
              [done = std::move(done)](Result<Result<std::vector<bdb::SchemaSize>>> r) { done(flat(std::move(r))); });
  }
  void tables(types::Credentials creds, std::string schema,
              std::function<void(Result<std::vector<bdb::TableSize>>)> done) override {
    ui::spawn(tab_.data(), bdb::tables(std::move(creds), std::move(schema)),
              [done = std::move(done)](Result<Result<std::vector<bdb::TableSize>>> r) { done(flat(std::move(r))); });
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
    ui::spawn_blocking(
        tab_.data(), std::move(work),
        [done = std::move(done)](Result<Result<std::pair<std::string, ot::Status>>> r) { done(flat(std::move(r))); });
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
  void inspect(fs::path dir, std::function<void(Result<tavix_core::backup::dump_info::DumpInfo>)> done) override {
    ui::spawn_blocking(
        tab_.data(), [dir] { return tavix_core::backup::dump_info::inspect(dir); },
        [done = std::move(done)](Result<Result<tavix_core::backup::dump_info::DumpInfo>> r) {
          done(flat(std::move(r)));
        });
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
    ui::spawn(tab_.data(), preflight::apply_fix(std::move(credentials), fix),
              [done = std::move(done)](Result<tavix_core::Status> r) { done(flat(std::move(r))); });
  }
  std::shared_ptr<job::Job> start_restore(types::RestoreRequest request) override {
    return tavix_core::backup::start_restore(std::move(request));
  }
  std::string date_stamp() override { return tavix_core::backup::today_stamp(); }
  std::optional<std::string> autopilot() override {
#ifdef TAVIX_DEV_HOOKS
    if (const char* v = std::getenv("TAVIX_DEV_AUTOPILOT")) return std::string(v);
#endif
    return std::nullopt;
  }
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
};

QPushButton* button(const char* id, const QString& label, QWidget* parent, bool checkable = false) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(id);
  b->setCheckable(checkable);
  return b;
}

std::string status_word(job::RunStatus s) {
  switch (s) {
    case job::RunStatus::Running:
      return "running";
    case job::RunStatus::Succeeded:
      return "succeeded";
    case job::RunStatus::Failed:
      return "failed";
    case job::RunStatus::Cancelled:
      return "cancelled";
    case job::RunStatus::Interrupted:
      return "interrupted";
  }
  return "";
}

}  // namespace

BackupTabView::BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                             std::optional<tavix_core::config::ConnectionConfig> opened, QWidget* parent)
    : QWidget(parent) {
  setObjectName("backup-view");
  view_ = std::make_unique<BackupView>(store, std::move(opened), std::make_shared<QtExec>(this, store));
  build();
  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshPeriod);
  connect(refresh_, &QTimer::timeout, this, [this] {
    if (view_->refresh())
      sync();
    else if (view_->backup_job && view_->backup_job->is_running())
      sync_backup_page();  // the clock moves the running job's figures
  });
  refresh_->start();
  sync();
}

BackupTabView::~BackupTabView() = default;

void BackupTabView::build() {
  auto* root = new QVBoxLayout(this);
  shell_ = new QLabel(this);
  shell_->setObjectName("b-shell");
  root->addWidget(shell_);

  auto* bar = new QHBoxLayout();
  const char* ids[] = {"t-b", "t-r", "t-h", "t-s"};
  const char* labels[] = {"Back Up", "Restore", "History", "Schedules"};
  for (int i = 0; i < 4; ++i) {
    tabs_[i] = button(ids[i], labels[i], this, true);
    connect(tabs_[i], &QPushButton::clicked, this, [this, i] { view_->set_tab(static_cast<BackupTab>(i)); });
    bar->addWidget(tabs_[i]);
  }
  bar->addStretch();
  root->addLayout(bar);

  pages_ = new QStackedWidget(this);
  root->addWidget(pages_, 1);

  // Back Up: the form, or the job view while the view holds a backup job.
  auto* scroll = new QScrollArea(pages_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  backup_page_ = new QVBoxLayout(page);
  backup_page_->setContentsMargins(0, 0, 0, 0);
  form_ = render_backup_form(*view_, page);
  backup_page_->addWidget(form_);
  scroll->setWidget(page);
  pages_->addWidget(scroll);

  build_restore();

  // History and Schedules: plain lists until their screens come.
  history_ = new QListWidget(pages_);
  history_->setObjectName("h-list");
  pages_->addWidget(history_);
  schedules_page_ = new SchedulesPage(*view_, pages_);
  pages_->addWidget(schedules_page_);
}

void BackupTabView::build_restore() {
  auto* page = new QWidget(pages_);
  auto* f = new QVBoxLayout(page);
  auto* pick_row = new QHBoxLayout();
  auto* pick = button("r-pick", "Open folder\u2026", page);
  connect(pick, &QPushButton::clicked, this, [this] { view_->pick_dump(); });
  dump_ = new QLabel(page);
  dump_->setObjectName("r-dump");
  dump_->setWordWrap(true);
  pick_row->addWidget(pick);
  pick_row->addWidget(dump_, 1);
  f->addLayout(pick_row);
  restore_dbs_ = new QListWidget(page);
  restore_dbs_->setObjectName("r-dbs");
  connect(restore_dbs_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!syncing_) view_->toggle_restore_database(item->data(Qt::UserRole).toString().toStdString());
  });
  f->addWidget(restore_dbs_, 1);
  restore_conn_ = new QComboBox(page);
  restore_conn_->setObjectName("r-conn");
  connect(restore_conn_, &QComboBox::activated, this, [this](int i) {
    if (!syncing_) view_->set_restore_conn(restore_conn_->itemData(i).toString().toStdString());
  });
  f->addWidget(restore_conn_);
  restore_name_ = new QLineEdit(page);
  restore_name_->setObjectName("r-name");
  restore_name_->setPlaceholderText("new_database_name");
  connect(restore_name_, &QLineEdit::textEdited, this,
          [this](const QString& t) { view_->set_restore_name(t.toStdString()); });
  f->addWidget(restore_name_);
  auto* switches = new QHBoxLayout();
  const std::pair<const char*, RestoreSwitch> ids[] = {
      {"ro-ck", RestoreSwitch::Checksum}, {"ro-rows", RestoreSwitch::RowCounts},
      {"ro-dry", RestoreSwitch::DryRun},  {"ro-bin", RestoreSwitch::SkipBinlog},
      {"ro-users", RestoreSwitch::Users}, {"ro-ver", RestoreSwitch::IgnoreVersion},
      {"ro-an", RestoreSwitch::Analyze},  {"ro-reset", RestoreSwitch::StartOver}};
  const char* labels[] = {
      "Checksums while loading", "Compare row counts", "Dry run",        "Skip binary log",
      "Users && grants",         "Ignore version",     "Analyze tables", "Start over instead of resuming"};
  auto* grid = new QVBoxLayout();
  for (int i = 0; i < 8; ++i) {
    restore_switches_[i] = new QCheckBox(labels[i], page);
    restore_switches_[i]->setObjectName(ids[i].first);
    const RestoreSwitch which = ids[i].second;
    connect(restore_switches_[i], &QCheckBox::clicked, this, [this, which] { view_->toggle_restore(which); });
    grid->addWidget(restore_switches_[i]);
  }
  switches->addLayout(grid);
  auto* defer = new QVBoxLayout();
  const std::pair<const char*, types::DeferIndexes> defers[] = {
      {"di-o", types::DeferIndexes::Off}, {"di-f", types::DeferIndexes::Fulltext}, {"di-a", types::DeferIndexes::All}};
  const char* defer_labels[] = {"Off", "Fulltext", "All"};
  for (int i = 0; i < 3; ++i) {
    defer_[i] = button(defers[i].first, defer_labels[i], page, true);
    const types::DeferIndexes d = defers[i].second;
    connect(defer_[i], &QPushButton::clicked, this, [this, d] {
      view_->restore.options.defer_indexes = d;
      sync();
    });
    defer->addWidget(defer_[i]);
  }
  defer->addStretch();
  switches->addLayout(defer);
  f->addLayout(switches);
  f->addStretch(1);
  incomplete_ = new QCheckBox("Restore this incomplete dump anyway", page);
  incomplete_->setObjectName("r-inc");
  connect(incomplete_, &QCheckBox::clicked, this, [this](bool on) {
    view_->restore.allow_incomplete = on;
    sync();
  });
  f->addWidget(incomplete_);
  restore_override_ = new QCheckBox("Override the blocking problems (not recommended)", page);
  restore_override_->setObjectName("r-ovr");
  connect(restore_override_, &QCheckBox::clicked, this, [this](bool on) {
    view_->restore.override_blockers = on;
    sync();
  });
  f->addWidget(restore_override_);
  restore_problems_ = new QWidget(page);
  restore_problems_->setObjectName("r-problems");
  restore_problems_->setLayout(new QVBoxLayout());
  f->addWidget(restore_problems_);
  restore_confirm_ = new QLineEdit(page);
  restore_confirm_->setObjectName("r-confirm");
  connect(restore_confirm_, &QLineEdit::textEdited, this, [this](const QString& t) {
    view_->restore.confirm_input = t.toStdString();
    sync();
  });
  f->addWidget(restore_confirm_);
  restore_unlock_ = new QLineEdit(page);
  restore_unlock_->setObjectName("r-unlock");
  connect(restore_unlock_, &QLineEdit::textEdited, this, [this](const QString& t) {
    view_->restore.unlock_input = t.toStdString();
    sync();
  });
  f->addWidget(restore_unlock_);
  restore_why_ = new QLabel(page);
  restore_why_->setObjectName("r-why");
  restore_why_->setWordWrap(true);
  f->addWidget(restore_why_);
  restore_start_ = button("r-start", "Restore", page);
  connect(restore_start_, &QPushButton::clicked, this, [this] { view_->start_restore(); });
  f->addWidget(restore_start_, 0, Qt::AlignLeft);
  pages_->addWidget(page);
}

void BackupTabView::sync_restore() {
  const BackupView& v = *view_;
  const RestoreForm& r = v.restore;
  if (r.pending_name) {
    restore_name_->setText(q(*r.pending_name));
    view_->restore.pending_name.reset();
  }
  if (r.loading_dump)
    dump_->setText("Reading the dump\u2026");
  else if (r.dump_error)
    dump_->setText(q(*r.dump_error));
  else if (r.dump)
    dump_->setText(q(fmt::format("{} \u00b7 {} database(s)", r.dump->path.string(), r.dump->schemas.size())));
  else
    dump_->setText("No dump open");
  restore_dbs_->clear();
  if (r.dump && r.dump->schemas.size() != 1)
    for (const auto& s : r.dump->schemas) {
      auto* item = new QListWidgetItem(q(s.name), restore_dbs_);
      item->setData(Qt::UserRole, q(s.name));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(r.selected_databases.contains(s.name) ? Qt::Checked : Qt::Unchecked);
    }
  restore_dbs_->setVisible(r.dump && r.dump->schemas.size() != 1);
  restore_name_->setVisible(r.dump && r.dump->schemas.size() == 1);
  restore_conn_->clear();
  for (const auto& c : v.connections()) {
    restore_conn_->addItem(q(c.name), q(c.id));
    if (r.connection_id == c.id) restore_conn_->setCurrentIndex(restore_conn_->count() - 1);
  }
  const types::RestoreOptions& o = r.options;
  const bool on[] = {o.checksum,   o.verify_rows,    o.dry_run, o.skip_binlog,
                     o.load_users, o.ignore_version, o.analyze, o.reset_progress};
  for (int i = 0; i < 8; ++i) restore_switches_[i]->setChecked(on[i]);
  for (int i = 0; i < 3; ++i) defer_[i]->setChecked(static_cast<int>(o.defer_indexes) == i);
  incomplete_->setChecked(r.allow_incomplete);
  restore_override_->setChecked(r.override_blockers);
  std::vector<preflight::Check> shown;
  if (r.preflight) shown = r.preflight->checks;
  if (shown != shown_restore_checks_ || r.fixing != shown_fixing_) {
    shown_restore_checks_ = shown;
    shown_fixing_ = r.fixing;
    for (auto* w : restore_problems_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    auto on_fix = [this](std::size_t i) {
      if (i < shown_restore_checks_.size() && shown_restore_checks_[i].fix)
        view_->fix_restore(*shown_restore_checks_[i].fix);
    };
    for (auto* row : problems(r.fixing, shown, true, on_fix, restore_problems_))
      restore_problems_->layout()->addWidget(row);
  }
  const auto verdict = v.safety();
  restore_confirm_->setVisible(verdict && verdict->confirm);
  if (verdict && verdict->confirm) restore_confirm_->setPlaceholderText(q(*verdict->confirm));
  restore_unlock_->setVisible(verdict && verdict->unlock);
  restore_unlock_->setPlaceholderText("type the connection name");
  std::string why = r.preflight_error.value_or("");
  if (verdict) {
    for (const auto& b : verdict->blockers) why += (why.empty() ? "" : "\n") + b;
    for (const auto& n : verdict->notes) why += (why.empty() ? "" : "\n") + n;
  }
  restore_why_->setText(q(why));
  restore_start_->setEnabled(verdict && verdict->ok && !(v.restore_job && v.restore_job->is_running()));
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
  const BackupView& v = *view_;
  if (!v.shell)
    shell_->setText("Looking for MySQL Shell\u2026");
  else if (const auto* found = std::get_if<tavix_core::backup::shell::ShellInfo>(&*v.shell))
    shell_->setText(q("MySQL Shell " + found->version));
  else
    shell_->setText("MySQL Shell not found");
  for (int i = 0; i < 4; ++i) tabs_[i]->setChecked(static_cast<int>(v.tab) == i);
  pages_->setCurrentIndex(static_cast<int>(v.tab));

  sync_backup_page();
  sync_restore();

  history_->clear();
  for (const auto& r : v.history)
    history_->addItem(q(fmt::format("{}  {}  {}", r.started_at, r.title, status_word(r.status))));
  schedules_page_->sync();
  syncing_ = false;
}

void BackupTabView::sync_backup_page() {
  const auto& j = view_->backup_job;
  if (j.get() != shown_job_) {
    delete job_view_;
    job_view_ = nullptr;
    if (j) {
      job_view_ = render_job(*view_, false);
      backup_page_->addWidget(job_view_);
    }
    shown_job_ = j.get();
  }
  form_->setVisible(!j);
  if (j)
    job_view_->sync();
  else
    form_->sync();
}

BackupTabView* make_backup_view(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                                std::shared_ptr<tavix_core::Session> session, QWidget* parent) {
  std::optional<tavix_core::config::ConnectionConfig> opened;
  if (session) opened = session->config();
  return new BackupTabView(std::move(store), std::move(opened), parent);
}

}  // namespace tavix::backup
