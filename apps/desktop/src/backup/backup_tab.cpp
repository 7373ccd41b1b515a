#include "backup/backup_tab.hpp"

#include "backup/problems.hpp"
#include "backup/render.hpp"
#include "backup/schedules_page.hpp"
#include "backup/view/file_checks.hpp"
#include "backup/view/frame.hpp"
#include "backup/view/history_list.hpp"
#include "backup/view/job_view.hpp"
#include "backup/view/restore_form.hpp"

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

}  // namespace

BackupTabView::BackupTabView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                             std::optional<tavix_core::config::ConnectionConfig> opened, QWidget* parent)
    : QWidget(parent) {
  setObjectName("backup-view");
  view_ = std::make_unique<BackupView>(store, std::move(opened), std::make_shared<QtExec>(this, store));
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

  // Back Up.
  auto* form = new QWidget(column);
  auto* f = new QVBoxLayout(form);
  f->setContentsMargins(0, 0, 0, 0);
  auto* conn_row = new QHBoxLayout();
  connection_ = new QComboBox(form);
  connection_->setObjectName("b-conn");
  connect(connection_, &QComboBox::activated, this, [this](int i) {
    if (syncing_) return;
    view_->choose_connection(connection_->itemData(i).toString().toStdString());
  });
  password_ = new QLineEdit(form);
  password_->setObjectName("b-password");
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText("password (not saved)");
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& t) { view_->set_password(t.toStdString()); });
  conn_row->addWidget(connection_, 1);
  conn_row->addWidget(password_);
  f->addLayout(conn_row);

  auto* chips = new QHBoxLayout();
  const std::pair<const char*, ScopeKind> kinds[] = {
      {"sc-s", ScopeKind::Databases}, {"sc-t", ScopeKind::Tables}, {"sc-i", ScopeKind::Everything}};
  const char* chip_labels[] = {"Databases", "Tables", "Everything"};
  for (int i = 0; i < 3; ++i) {
    scope_[i] = button(kinds[i].first, chip_labels[i], form, true);
    const ScopeKind kind = kinds[i].second;
    connect(scope_[i], &QPushButton::clicked, this, [this, kind] { view_->set_scope_kind(kind); });
    chips->addWidget(scope_[i]);
  }
  chips->addStretch();
  f->addLayout(chips);

  filter_ = new QLineEdit(form);
  filter_->setObjectName("b-filter");
  filter_->setPlaceholderText("Filter databases");
  connect(filter_, &QLineEdit::textEdited, this, [this](const QString& t) {
    view_->backup.filter = t.toStdString();
    sync();
  });
  f->addWidget(filter_);
  auto* all_row = new QHBoxLayout();
  auto* all = button("b-all", "Select all", form);
  auto* none = button("b-none", "Clear", form);
  connect(all, &QPushButton::clicked, this, [this] { view_->select_all_databases(true); });
  connect(none, &QPushButton::clicked, this, [this] { view_->select_all_databases(false); });
  all_row->addWidget(all);
  all_row->addWidget(none);
  all_row->addStretch();
  f->addLayout(all_row);
  databases_ = new QListWidget(form);
  databases_->setObjectName("b-dbs");
  connect(databases_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!syncing_) view_->toggle_database(item->data(Qt::UserRole).toString().toStdString());
  });
  f->addWidget(databases_, 1);

  table_schema_ = new QComboBox(form);
  table_schema_->setObjectName("b-tschema");
  connect(table_schema_, &QComboBox::activated, this, [this](int i) {
    if (!syncing_) view_->set_table_schema(table_schema_->itemText(i).toStdString());
  });
  f->addWidget(table_schema_);
  tables_ = new QListWidget(form);
  tables_->setObjectName("b-tables");
  connect(tables_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!syncing_) view_->toggle_table(item->data(Qt::UserRole).toString().toStdString());
  });
  f->addWidget(tables_, 1);

  auto* folder_row = new QHBoxLayout();
  folder_ = new QLabel(form);
  folder_->setObjectName("b-folder");
  auto* pick = button("b-pick", "Choose…", form);
  connect(pick, &QPushButton::clicked, this, [this] { view_->pick_folder(); });
  auto* show = button("b-show", "Show", form);
  connect(show, &QPushButton::clicked, this, [this] { view_->reveal(view_->backup.folder); });
  folder_row->addWidget(folder_, 1);
  folder_row->addWidget(pick);
  folder_row->addWidget(show);
  f->addLayout(folder_row);

  checks_ = new QLabel(form);
  checks_->setObjectName("b-checks");
  checks_->setWordWrap(true);
  f->addWidget(checks_);
  problems_ = new QWidget(form);
  problems_->setObjectName("b-problems");
  new QVBoxLayout(problems_);
  problems_->layout()->setContentsMargins(0, 0, 0, 0);
  f->addWidget(problems_);
  override_ = new QCheckBox("Override the blocking problems (not recommended)", form);
  override_->setObjectName("b-ovr");
  connect(override_, &QCheckBox::toggled, this, [this](bool on) {
    if (syncing_) return;
    view_->backup.override_blockers = on;
    sync();
  });
  f->addWidget(override_);
  blockers_ = new QLabel(form);
  blockers_->setObjectName("b-blockers");
  blockers_->setWordWrap(true);
  f->addWidget(blockers_);
  start_ = button("b-start", "Back Up", form);
  connect(start_, &QPushButton::clicked, this, [this] { view_->start_backup(); });
  f->addWidget(start_, 0, Qt::AlignLeft);
  bodies_[static_cast<int>(FrameBody::BackupForm)] = form;
  bodies_[static_cast<int>(FrameBody::BackupJob)] = backup_job_view_ = render_job(*view_, false, column);

  restore_form_ = new RestoreFormView(*view_, *files_, column);
  bodies_[static_cast<int>(FrameBody::RestoreForm)] = restore_form_;
  bodies_[static_cast<int>(FrameBody::RestoreJob)] = restore_job_view_ = render_job(*view_, true, column);

  history_ = new HistoryBody(*view_, *files_, column);
  connect(history_, &HistoryBody::changed, this, &BackupTabView::request_sync);
  bodies_[static_cast<int>(FrameBody::History)] = history_;
  schedules_page_ = new SchedulesPage(*view_, column);
  bodies_[static_cast<int>(FrameBody::Schedules)] = schedules_page_;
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
  const BackupView& v = *view_;

  connection_->clear();
  for (const auto& c : v.connections()) {
    connection_->addItem(q(c.name), q(c.id));
    if (v.backup.connection_id == c.id) connection_->setCurrentIndex(connection_->count() - 1);
  }
  if (!v.backup.connection_id) connection_->setCurrentIndex(-1);
  for (int i = 0; i < 3; ++i)
    scope_[i]->setChecked((i == 0 && v.backup.scope_kind == ScopeKind::Databases) ||
                          (i == 1 && v.backup.scope_kind == ScopeKind::Tables) ||
                          (i == 2 && v.backup.scope_kind == ScopeKind::Everything));
  sync_lists();
  folder_->setText(QString::fromStdString(v.backup.folder.string()));
  override_->setChecked(v.backup.override_blockers);

  std::string checks;
  if (v.backup.preflight_running) checks = "Checking\u2026";
  std::vector<preflight::Check> shown;
  if (v.backup.preflight) shown = v.backup.preflight->checks;
  if (v.backup.preflight && !v.backup.preflight_running) {
    const bool any = std::any_of(shown.begin(), shown.end(), [](const preflight::Check& c) { return c.level >= 2; });
    checks = any ? "" : "Ready: no problems found";
  }
  checks_->setText(q(checks));
  if (shown != shown_checks_) {
    shown_checks_ = shown;
    for (auto* w : problems_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    for (auto* row : problems(false, shown, false, {}, problems_)) problems_->layout()->addWidget(row);
  }
  const auto blockers = v.backup_blockers();
  std::string why;
  for (const auto& b : blockers) why += (why.empty() ? "" : "\n") + b;
  blockers_->setText(q(why));
  start_->setEnabled(blockers.empty());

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

void BackupTabView::sync_lists() {
  const BackupView& v = *view_;
  databases_->clear();
  for (const auto& d : v.backup.databases) {
    if (!v.backup.filter.empty() &&
        QString::fromStdString(d.name).indexOf(q(v.backup.filter), 0, Qt::CaseInsensitive) < 0)
      continue;
    auto* item = new QListWidgetItem(
        q(fmt::format("{}   {} tables · {}", d.name, d.tables, tavix_core::fmt::bytes(d.bytes))), databases_);
    item->setData(Qt::UserRole, q(d.name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(v.backup.selected_databases.contains(d.name) ? Qt::Checked : Qt::Unchecked);
  }
  if (v.backup.databases_error) databases_->addItem(q(*v.backup.databases_error));
  if (v.backup.loading_databases) databases_->addItem("Loading\u2026");
  const bool tables = v.backup.scope_kind == ScopeKind::Tables;
  databases_->setVisible(!tables && v.backup.scope_kind == ScopeKind::Databases);
  filter_->setVisible(v.backup.scope_kind == ScopeKind::Databases);
  table_schema_->setVisible(tables);
  tables_->setVisible(tables);
  table_schema_->clear();
  for (const auto& d : v.backup.databases) {
    table_schema_->addItem(q(d.name));
    if (v.backup.table_schema == d.name) table_schema_->setCurrentIndex(table_schema_->count() - 1);
  }
  if (!v.backup.table_schema) table_schema_->setCurrentIndex(-1);
  tables_->clear();
  for (const auto& t : v.backup.tables) {
    auto* item = new QListWidgetItem(
        q(fmt::format("{}   {} rows · {}", t.name, t.rows, tavix_core::fmt::bytes(t.bytes))), tables_);
    item->setData(Qt::UserRole, q(t.name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(v.backup.selected_tables.contains(t.name) ? Qt::Checked : Qt::Unchecked);
  }
}

BackupTabView* make_backup_view(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                                std::shared_ptr<tavix_core::Session> session, QWidget* parent) {
  std::optional<tavix_core::config::ConnectionConfig> opened;
  if (session) opened = session->config();
  return new BackupTabView(std::move(store), std::move(opened), parent);
}

}  // namespace tavix::backup
