#include "backup/schedules_page.hpp"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "backup/render.hpp"
#include "backup/when.hpp"
#include "tavix/backup/os_timer.hpp"
#include "widgets/switch.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* button(const QString& id, const QString& label, QWidget* parent, bool checkable = false) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(id);
  b->setCheckable(checkable);
  return b;
}

}  // namespace

SchedulesPage::SchedulesPage(BackupView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("schedules-body");
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  auto* bg = new QWidget(this);
  bg->setObjectName("s-bg");
  auto* bgl = new QHBoxLayout(bg);
  bgl->setContentsMargins(0, 0, 0, 0);
  timer_ = new widgets::Switch("s-bg-switch", false, bg);
  connect(timer_, &QAbstractButton::clicked, this, [this](bool on) { view_.toggle_os_timer(on); });
  bgl->addWidget(timer_);
  bgl->addWidget(render::line("Run even when Tavix is closed", 12.5f, theme::PaletteEntry::Text, bg));
  top->addWidget(bg);
  top->addStretch();
  auto* add = button("s-new", "New schedule", this);
  schedules::tip(add, "Schedules what's selected on the Back Up tab");
  connect(add, &QPushButton::clicked, this, [this] { view_.schedule_selection(); });
  top->addWidget(add);
  root->addLayout(top);
  build_editor();
  root->addWidget(editor_);
  empty_ = new QLabel("No schedules yet. Select what to back up on the Back Up tab, then press New schedule.", this);
  empty_->setObjectName("s-empty");
  empty_->setWordWrap(true);
  root->addWidget(empty_);
  rows_layout_ = new QVBoxLayout();
  root->addLayout(rows_layout_);
  root->addStretch();
}

QLineEdit* SchedulesPage::input(const char* id, const char* placeholder, std::string Editor::*field) {
  auto* e = new QLineEdit(editor_);
  e->setObjectName(id);
  e->setPlaceholderText(placeholder);
  connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) {
    if (!view_.schedules.editor) return;
    (*view_.schedules.editor).*field = t.toStdString();
    sync();
  });
  inputs_.emplace_back(e, field);
  return e;
}

void SchedulesPage::build_editor() {
  editor_ = new QWidget(this);
  editor_->setObjectName("s-editor");
  auto* f = new QVBoxLayout(editor_);
  editor_title_ = new QLabel(editor_);
  f->addWidget(editor_title_);
  f->addWidget(input("e-name", "Schedule name", &Editor::name_input));
  auto* what = new QHBoxLayout();
  what_ = new QLabel(editor_);
  auto* sel = button("e-sel", "Use Back Up selection", editor_);
  schedules::tip(sel,
                 "Replace connection, databases/tables, folder and options with what's selected on the Back Up tab");
  connect(sel, &QPushButton::clicked, this, [this] { view_.use_backup_selection(); });
  what->addWidget(what_, 1);
  what->addWidget(sel);
  f->addLayout(what);
  auto* folder = new QHBoxLayout();
  folder_ = new QLabel(editor_);
  auto* pick = button("e-pick", "Choose\u2026", editor_);
  connect(pick, &QPushButton::clicked, this, [this] { view_.pick_schedule_folder(); });
  folder->addWidget(folder_, 1);
  folder->addWidget(pick);
  f->addLayout(folder);
  auto* kinds = new QHBoxLayout();
  const char* ids[] = {"k-once", "k-hour", "k-day", "k-week", "k-month"};
  const char* labels[] = {"Once", "Hourly", "Daily", "Weekly", "Monthly"};
  for (int i = 0; i < 5; ++i) {
    kinds_[i] = button(ids[i], labels[i], editor_, true);
    connect(kinds_[i], &QPushButton::clicked, this, [this, i] {
      if (view_.schedules.editor) view_.schedules.editor->kind = static_cast<std::uint8_t>(i);
      sync();
    });
    kinds->addWidget(kinds_[i]);
  }
  kinds->addStretch();
  f->addLayout(kinds);
  // The "When" rows of the five kinds; only the chosen one shows.
  auto when_row = [&](int kind) {
    when_rows_[kind] = new QWidget(editor_);
    auto* l = new QHBoxLayout(when_rows_[kind]);
    l->setContentsMargins(0, 0, 0, 0);
    f->addWidget(when_rows_[kind]);
    return l;
  };
  auto* once = when_row(0);
  once->addWidget(input("e-date", "YYYY-MM-DD", &Editor::date_input));
  once->addWidget(new QLabel("at"));
  once->addWidget(input("e-time-0", "HH:MM", &Editor::time_input));
  auto* hourly = when_row(1);
  hourly->addWidget(new QLabel("at minute"));
  hourly->addWidget(input("e-minute", "0\u201359", &Editor::minute_input));
  hourly->addWidget(new QLabel("of every hour"));
  auto* daily = when_row(2);
  daily->addWidget(new QLabel("at"));
  daily->addWidget(input("e-time-2", "HH:MM", &Editor::time_input));
  auto* weekly = when_row(3);
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int d = 0; d < 7; ++d) {
    weekdays_[d] = button(widgets::element_id("wd", static_cast<std::size_t>(d)), days[d], editor_, true);
    connect(weekdays_[d], &QPushButton::clicked, this, [this, d] {
      if (!view_.schedules.editor) return;
      auto& set = view_.schedules.editor->days;
      if (!set.erase(static_cast<std::uint32_t>(d))) set.insert(static_cast<std::uint32_t>(d));
      sync();
    });
    weekly->addWidget(weekdays_[d]);
  }
  weekly->addWidget(new QLabel("at"));
  weekly->addWidget(input("e-time-3", "HH:MM", &Editor::time_input));
  auto* monthly = when_row(4);
  monthly->addWidget(new QLabel("on day"));
  monthly->addWidget(input("e-day", "1\u201331", &Editor::day_input));
  monthly->addWidget(new QLabel("at"));
  monthly->addWidget(input("e-time-4", "HH:MM", &Editor::time_input));
  auto* keep = new QHBoxLayout();
  keep->addWidget(new QLabel("Keep"));
  keep->addWidget(input("e-keep", "all", &Editor::keep_input));
  auto* keep_tip = new QLabel("newest dumps", editor_);
  keep_tip->setObjectName("e-keep-tip");
  schedules::tip(keep_tip,
                 "Keep only the newest N successful dumps made by this schedule; older ones are deleted after each "
                 "successful run. Empty keeps all. Dumps made by hand are never touched.");
  keep->addWidget(keep_tip);
  keep->addStretch();
  f->addLayout(keep);
  auto* footer = new QHBoxLayout();
  preview_ = new QLabel(editor_);
  preview_->setObjectName("e-preview");
  auto* cancel = button("e-cancel", "Cancel", editor_);
  connect(cancel, &QPushButton::clicked, this, [this] { view_.cancel_editor(); });
  save_ = button("e-save", "Save schedule", editor_);
  connect(save_, &QPushButton::clicked, this, [this] { view_.save_editor(); });
  footer->addWidget(preview_, 1);
  footer->addWidget(cancel);
  footer->addWidget(save_);
  f->addLayout(footer);
}

void SchedulesPage::rebuild_rows() {
  summaries_.clear();
  for (auto& r : rows_) delete r.box;
  rows_.clear();
  row_ids_.clear();
  for (std::size_t i = 0; i < view_.schedules.schedules.size(); ++i) {
    const std::string id = view_.schedules.schedules[i].id;
    row_ids_.push_back(id);
    Row r;
    widgets::Look look;
    look.height = 52;
    look.pad_x = 12;
    look.gap = 12;
    look.radius = 9;
    look.background = theme::PaletteEntry::BgPanel;
    look.border = theme::PaletteEntry::Border;
    auto* box = new render::Box(true, look, this);
    r.box = box;
    r.box->setObjectName(widgets::element_id("sched", i));
    auto* l = box->box_layout();
    widgets::Look tile;
    tile.width = 30;
    tile.height = 30;
    tile.radius = 8;
    tile.centred = true;
    tile.background_alpha = 0.12f;
    r.tile = new render::Box(true, tile, r.box);
    l->addWidget(r.tile);
    auto* text = new QVBoxLayout();
    r.name = new render::Line(QString(), 13, theme::PaletteEntry::Text, 500, r.box);
    r.summary = new render::Line(QString(), 11.5f, theme::PaletteEntry::TextDim, 400, r.box);
    r.summary->setObjectName(widgets::element_id("sched-text", i));
    text->addWidget(r.name);
    text->addWidget(r.summary);
    l->addLayout(text, 1);
    r.on = new widgets::Switch(widgets::element_id("s-sw", i), false, r.box);
    connect(r.on, &QAbstractButton::clicked, this, [this, id](bool on) { view_.set_schedule_enabled(id, on); });
    r.watch = button(widgets::element_id("s-watch", i), "Watch", r.box);
    connect(r.watch, &QPushButton::clicked, this, [this, id] {
      for (const auto& s : view_.schedules.schedules)
        if (s.id == id) view_.watch_schedule(view_.row_run(s).job);
    });
    r.elsewhere = new QLabel("Running\u2026", r.box);
    r.elsewhere->setObjectName(widgets::element_id("s-bgrun", i));
    schedules::tip(r.elsewhere, "Running in the background runner");
    r.run = button(widgets::element_id("s-run", i), "Run now", r.box);
    connect(r.run, &QPushButton::clicked, this, [this, id] { view_.run_schedule_now(id); });
    auto* edit = button(widgets::element_id("s-edit", i), "Edit", r.box);
    connect(edit, &QPushButton::clicked, this, [this, id] { view_.edit_schedule(id); });
    r.del = button(widgets::element_id("s-del", i), "Delete\u2026", r.box);
    connect(r.del, &QPushButton::clicked, this, [this, id] { view_.delete_schedule(id); });
    r.del_ok = button(widgets::element_id("s-del-ok", i), "Delete", r.box);
    connect(r.del_ok, &QPushButton::clicked, this, [this, id] { view_.delete_schedule(id); });
    for (QWidget* w : {static_cast<QWidget*>(r.on), static_cast<QWidget*>(r.watch), static_cast<QWidget*>(r.elsewhere),
                       static_cast<QWidget*>(r.run), static_cast<QWidget*>(edit), static_cast<QWidget*>(r.del),
                       static_cast<QWidget*>(r.del_ok)})
      l->addWidget(w);
    rows_layout_->addWidget(r.box);
    rows_.push_back(r);
  }
}

void SchedulesPage::sync() {
  const SchedState& st = view_.schedules;
  timer_->setChecked(st.timer && st.timer->active);
  schedules::tip(timer_->parentWidget(),
                 q(fmt::format("{}\nInstalls one OS timer (launchd on macOS, Task Scheduler on Windows, a systemd user "
                               "timer or crontab on Linux) that checks every {} minutes and runs due schedules. "
                               "Passwords stay in the system keychain.",
                               st.timer ? st.timer->detail : std::string("Checking\u2026"),
                               tavix_core::backup::os_timer::kIntervalMinutes)));
  editor_->setVisible(st.editor.has_value());
  if (st.editor) {
    const Editor& e = *st.editor;
    editor_title_->setText(e.existing ? "Edit schedule" : "New schedule");
    what_->setText(q(fmt::format("{} \u00b7 {}", e.schedule.connection_name, e.schedule.scope.label())));
    folder_->setText(q(e.schedule.folder.string()));
    for (auto& [edit, field] : inputs_)
      if (edit->text().toStdString() != e.*field) edit->setText(q(e.*field));
    for (int i = 0; i < 5; ++i) {
      kinds_[i]->setChecked(e.kind == i);
      when_rows_[i]->setVisible(e.kind == i);
    }
    for (int d = 0; d < 7; ++d) weekdays_[d]->setChecked(e.days.contains(static_cast<std::uint32_t>(d)));
    const auto [text, problem] = view_.editor_preview();
    preview_->setText(q(text));
    save_->setEnabled(!problem);
  }

  std::vector<std::string> ids;
  for (const auto& s : st.schedules) ids.push_back(s.id);
  if (ids != row_ids_) rebuild_rows();
  empty_->setVisible(st.schedules.empty());
  const auto zone = tavix_core::timefmt::Zone::local();
  const auto now = tavix_core::timefmt::now_in(zone);
  for (std::size_t i = 0; i < rows_.size() && i < st.schedules.size(); ++i) {
    const auto& s = st.schedules[i];
    Row& r = rows_[i];
    std::string name = s.keep_last ? fmt::format("{}  KEEPS {}", s.name, *s.keep_last) : s.name;
    if (name != r.name_text) r.name->set_text(q(r.name_text = std::move(name)));
    const RowRun busy = view_.row_run(s);
    const std::string& summary = summaries_.get(s, busy.kind != RowRun::No, now, zone);
    if (summary != r.summary_text) r.summary->set_text(q(r.summary_text = summary));
    const bool failed = s.last && s.last->status == tavix_core::backup::job::RunStatus::Failed;
    r.summary->set_color(failed ? theme::PaletteEntry::Danger : theme::PaletteEntry::TextDim);
    if (s.last && s.last->message)
      schedules::tip(r.summary,
                     q(fmt::format("{} ({} run): {}",
                                   render::time_short(tavix_core::timefmt::local_date_time_text(s.last->at.local())),
                                   s.last->by, *s.last->message)));
    r.on->setChecked(s.enabled);
    using E = theme::PaletteEntry;
    E colour = E::Accent;
    if (busy.kind == RowRun::No) {
      if (!s.enabled)
        colour = E::TextDim;
      else if (s.last && s.last->status == tavix_core::backup::job::RunStatus::Succeeded)
        colour = E::Success;
      else if (s.last && s.last->status == tavix_core::backup::job::RunStatus::Failed)
        colour = E::Danger;
      else if (s.last && s.last->status != tavix_core::backup::job::RunStatus::Running)
        colour = E::Warning;
    }
    widgets::Look tl = r.tile->look();
    tl.background = colour;
    if (tl != r.tile->look()) r.tile->set_look(tl);
    const bool once = std::holds_alternative<tavix_core::backup::schedule::Repeat::Once>(s.repeat.rule);
    // The icon is made again only when its picture or colour changes.
    if (!r.icon || r.colour != colour || r.once != once) {
      delete r.icon;
      r.icon = widgets::icon(once ? "calendar-clock" : "repeat", colour, 15, r.tile);
      r.tile->box_layout()->addWidget(r.icon);
    }
    r.colour = colour;
    r.once = once;
    const bool highlight = st.editor && st.editor->existing && st.editor->schedule.id == s.id;
    auto* rb = static_cast<render::Box*>(r.box);
    widgets::Look bl = rb->look();
    bl.border = highlight ? E::Accent : E::Border;
    if (bl != rb->look()) rb->set_look(bl);
    // A switched-off schedule's row is drawn at 75 %.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(r.box->graphicsEffect());
    if (!s.enabled) {
      if (!fade) {
        fade = new QGraphicsOpacityEffect(r.box);
        r.box->setGraphicsEffect(fade);
      }
      fade->setOpacity(0.75);
    } else if (fade) {
      r.box->setGraphicsEffect(nullptr);
    }
    schedules::tip(r.on, s.enabled ? "On: runs on schedule" : "Off: paused");
    const RowRun& run = busy;
    r.watch->setVisible(run.kind == RowRun::Here);
    r.elsewhere->setVisible(run.kind == RowRun::Elsewhere);
    r.run->setVisible(run.kind == RowRun::No);
    const bool confirming = st.confirm_delete == s.id;
    schedules::tip(r.del, confirming ? "Click again to delete (dumps are kept)" : "Delete schedule");
    r.del_ok->setVisible(confirming);
  }
}

}  // namespace tavix::backup
