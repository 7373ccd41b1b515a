/*
 * Builds the Schedules tab's widgets and keeps them in line with the state held by `BackupView`.
 * Control runs in a loop: a handler writes to the open editor or calls the view, and `sync` then
 * copies the state back into the widgets. The constructor lays out the fixed parts and leaves the
 * texts and rows to the first `sync`. `rows_`, `row_ids_` and the view's schedule list share one
 * order, and `sync` rebuilds the rows before it pairs them by index.
 */
#include "backup/schedules_page.hpp"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "backup/render.hpp"
#include "backup/view/inputs.hpp"
#include "backup/when.hpp"
#include "tavix/backup/os_timer.hpp"
#include "theme/font_px.hpp"
#include "theme/registry.hpp"
#include "widgets/spinner.hpp"
#include "widgets/switch.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

namespace {

using E = theme::PaletteEntry;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A weekday chip: 38 x 26, accent-tinted while its day is chosen.
widgets::Look weekday_look(bool on) {
  widgets::Look l;
  l.width = 38;
  l.height = 26;
  l.radius = 6;
  l.font_px = 12;
  l.centred = true;
  l.pointer = true;
  l.border = on ? E::Accent : E::Border;
  l.text = on ? E::Accent : E::TextMuted;
  l.weight = on ? 500 : 400;
  // Only an unchosen chip gets a hover background; a chosen one keeps its tint under the pointer.
  if (on) {
    l.background = E::Accent;
    l.background_alpha = 0.16f;
  } else {
    l.hover_background = E::BgHover;
  }
  return l;
}

// A row of controls `gap` apart, without margins, that neither grows nor shrinks.
QHBoxLayout* controls(QWidget* w, int gap) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(gap);
  // Fixed holds the group at its size hint, so spare width goes to the stretch beside it and not
  // between the controls.
  w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return l;
}

}  // namespace

// Widgets are made with a parent, which deletes them, so the members are plain pointers that need
// no cleanup. The order of adding is the order on screen: switch and button, editor, empty card,
// rows, then the stretch.
SchedulesPage::SchedulesPage(BackupView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("schedules-body");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);  // the body column pads, as for the other tabs
  root->setSpacing(10);
  auto* top = new QHBoxLayout();
  auto* bg = new QWidget(this);
  bg->setObjectName("s-bg");
  auto* bgl = new QHBoxLayout(bg);
  bgl->setContentsMargins(0, 0, 0, 0);
  bgl->setSpacing(8);
  timer_ = new widgets::Switch("s-bg-switch", false, bg);
  // `clicked` comes from the user and not from `setChecked`, so `sync` can set the switch without
  // switching the OS timer.
  connect(timer_, &QAbstractButton::clicked, this, [this](bool on) { view_.toggle_os_timer(on); });
  bgl->addWidget(timer_);
  bgl->addWidget(render::line("Run even when Tavix is closed", 12.5f, E::Text, bg));
  top->addWidget(bg);
  top->addStretch();
  auto* add = widgets::tbtn("s-new", "plus", "New schedule", E::Accent, this);
  schedules::tip(add, "Schedules what's selected on the Back Up tab");
  connect(add, &QAbstractButton::clicked, this, [this] { view_.schedule_selection(); });
  top->addWidget(add);
  root->addLayout(top);
  // Must come before the next line, as this call is what sets `editor_`.
  build_editor();
  root->addWidget(editor_);
  auto* empty = render::card(this);
  empty->setObjectName("s-empty");
  widgets::Look el = empty->look();
  el.pad_y = 40;
  el.gap = 10;
  empty->set_look(el);
  empty->box_layout()->addWidget(widgets::icon("calendar-clock", E::TextDim, 28, empty), 0, Qt::AlignHCenter);
  auto* hint =
      render::hint("No schedules yet. Pick what to back up on the Back Up tab, then press Schedule\u2026", empty);
  hint->setObjectName("s-empty-text");
  hint->setAlignment(Qt::AlignHCenter);
  empty->box_layout()->addWidget(hint);
  empty_ = empty;
  root->addWidget(empty_);
  // Has no rows yet; `rebuild_rows` adds them here, above the stretch that keeps them at the top.
  rows_layout_ = new QVBoxLayout();
  rows_layout_->setSpacing(10);
  root->addLayout(rows_layout_);
  // Takes the height left over, so that a short list stays at the top and its rows are not spread
  // out.
  root->addStretch();
}

// Ties a text box to one string member of the editor, in both directions: typing stores the text
// through the member pointer, and `inputs_` lets `sync` write the member back. Several boxes may
// share a member, as the four time boxes do. `editor_` must be set before the call, since it
// becomes the box's parent.
QLineEdit* SchedulesPage::input(const char* id, const char* placeholder, std::string Editor::*field, int width) {
  auto* e = text_input(id, editor_);
  e->setPlaceholderText(placeholder);
  if (width > 0) e->setFixedWidth(width);
  // `textEdited` fires for typing but not for `setText`, so the write-back in `sync` does not end
  // up here again.
  connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) {
    // Without an open editor there is nowhere to store the text, and the member access below would
    // read an empty optional.
    if (!view_.schedules.editor) return;
    (*view_.schedules.editor).*field = t.toStdString();
    sync();
  });
  inputs_.emplace_back(e, field);
  return e;
}

// Builds the editor card once, with the rows of all repeat kinds in it. It fills in no values:
// `sync` shows the card and loads it from the open editor, so opening another schedule reuses the
// same widgets.
void SchedulesPage::build_editor() {
  auto* card = render::card(this);
  widgets::Look cl = card->look();
  cl.gap = 8;
  cl.border = E::Accent;
  card->set_look(cl);
  // Set before the first `input` call, which takes it as the parent.
  editor_ = card;
  editor_->setObjectName("s-editor");
  editor_title_ = new render::Line(QString(), 14, E::Text, 600, card);
  card->add(editor_title_);

  auto* name = render::opt_row("Name", card);
  name->add(input("e-name", "Schedule name", &Editor::name_input), true);
  card->add(name);

  auto* what = render::opt_row("What", card);
  // Kept as a member because the text is the connection and scope of the edited schedule, which
  // change when the selection is taken over.
  what_ = render::line(QString(), 12.5f, E::Text, what);
  what->add(what_, true);
  auto* sel = widgets::tbtn("e-sel", "refresh-cw", "Use Back Up selection", E::TextMuted, what);
  schedules::tip(sel,
                 "Replace connection, databases/tables, folder and options with what's selected on the Back Up tab");
  connect(sel, &QAbstractButton::clicked, this, [this] { view_.use_backup_selection(); });
  what->add(sel);
  card->add(what);

  auto* save_to = render::opt_row("Save to", card);
  auto* folder_box = render::field_row(save_to);
  folder_box->add(widgets::icon("folder", E::TextMuted, 14, folder_box));
  folder_ = new QLabel(folder_box);
  folder_->setObjectName("e-folder");
  // Changes the family on a copy of the label's font, so its other font settings carry over.
  QFont mono = folder_->font();
  mono.setFamily(q(theme::toolkit().mono_family));
  folder_->setFont(mono);
  theme::set_font_px(*folder_, 12.5);
  render::follow_theme(*folder_, E::Text);
  folder_->setMinimumWidth(0);
  folder_box->add(folder_, true);
  save_to->add(folder_box, true);
  auto* pick = widgets::obtn("e-pick", "Choose\u2026", save_to);
  connect(pick, &QAbstractButton::clicked, this, [this] { view_.pick_schedule_folder(); });
  save_to->add(pick);
  card->add(save_to);

  auto* repeat = render::opt_row("Repeat", card);
  auto* kinds = widgets::segs(repeat);
  // The position is the value: button i stands for `RepeatKind` i, and its "When" row has the same
  // index. A kind added or moved in the enum has to move in both arrays, in the `when_row` calls
  // and in the loops over five.
  const char* ids[] = {"k-once", "k-hour", "k-day", "k-week", "k-month"};
  const char* labels[] = {"Once", "Hourly", "Daily", "Weekly", "Monthly"};
  for (int i = 0; i < 5; ++i) {
    kinds_[i] = widgets::seg_sized(ids[i], labels[i], false, 30, kinds);
    // `i` is captured by value, as the loop variable is gone by the time of a click.
    connect(kinds_[i], &QAbstractButton::clicked, this, [this, i] {
      if (view_.schedules.editor) view_.schedules.editor->kind = static_cast<RepeatKind>(i);
      sync();
    });
    kinds->add(kinds_[i]);
  }
  repeat->add(kinds);
  repeat->box_layout()->addStretch(1);
  card->add(repeat);

  // The "When" rows of the five kinds; only the chosen one shows.
  auto* when = render::opt_row("When", card);
  auto label = [](const char* text, QWidget* parent) { return render::line(text, 12.5f, E::TextMuted, parent); };
  // Makes the holder for one kind and returns its layout to be filled. All five sit side by side
  // in the same option row, and `sync` hides four of them.
  auto when_row = [&](int kind) {
    when_rows_[kind] = new QWidget(when);
    auto* l = controls(when_rows_[kind], 6);
    when->add(when_rows_[kind]);
    return l;
  };
  auto* once = when_row(0);
  once->addWidget(input("e-date", "YYYY-MM-DD", &Editor::date_input, 120));
  once->addWidget(label("at", when_rows_[0]));
  // This box and the time boxes of the daily, weekly and monthly rows edit the same member, so a
  // time typed under one kind is still there after a change to another.
  once->addWidget(input("e-time-0", "HH:MM", &Editor::time_input, 76));
  auto* hourly = when_row(1);
  hourly->addWidget(label("at minute", when_rows_[1]));
  hourly->addWidget(input("e-minute", "0\u201359", &Editor::minute_input, 60));
  hourly->addWidget(label("of every hour", when_rows_[1]));
  auto* daily = when_row(2);
  daily->addWidget(label("at", when_rows_[2]));
  daily->addWidget(input("e-time-2", "HH:MM", &Editor::time_input, 76));
  auto* weekly = when_row(3);
  // Replaces the spacing of 6 from `when_row`, so the seven chips sit closer; the extra space
  // added after them sets the time apart.
  weekly->setSpacing(4);
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Day 0 is Monday and day 6 is Sunday; the editor's `days` set holds these numbers.
  for (int d = 0; d < 7; ++d) {
    weekdays_[d] = new widgets::Button(weekday_look(false), QString(), days[d], when_rows_[3]);
    weekdays_[d]->setObjectName(widgets::element_id("wd", static_cast<std::size_t>(d)));
    weekdays_[d]->setCursor(Qt::PointingHandCursor);
    connect(weekdays_[d], &QAbstractButton::clicked, this, [this, d] {
      if (!view_.schedules.editor) return;
      auto& set = view_.schedules.editor->days;
      // `erase` returns how many it removed, so a 0 means the day was not chosen and is added.
      // With {0, 2}, a click on Wednesday leaves {0}, and a second click brings back {0, 2}.
      if (!set.erase(static_cast<std::uint32_t>(d))) set.insert(static_cast<std::uint32_t>(d));
      sync();
    });
    weekly->addWidget(weekdays_[d]);
  }
  weekly->addSpacing(6);
  weekly->addWidget(label("at", when_rows_[3]));
  weekly->addWidget(input("e-time-3", "HH:MM", &Editor::time_input, 76));
  auto* monthly = when_row(4);
  monthly->addWidget(label("on day", when_rows_[4]));
  monthly->addWidget(input("e-day", "1\u201331", &Editor::day_input, 60));
  monthly->addWidget(label("at", when_rows_[4]));
  monthly->addWidget(input("e-time-4", "HH:MM", &Editor::time_input, 76));
  when->box_layout()->addStretch(1);
  card->add(when);

  auto* keep = render::opt_row("Keep", card);
  keep->add(input("e-keep", "all", &Editor::keep_input, 70));
  auto* keep_tip = new QWidget(keep);
  keep_tip->setObjectName("e-keep-tip");
  // The label gets a holder of its own so that the tip has a named widget to sit on.
  controls(keep_tip, 0)->addWidget(label("newest dumps", keep_tip));
  schedules::tip(keep_tip,
                 "Keep only the newest N successful dumps made by this schedule; older ones are deleted after each "
                 "successful run. Empty keeps all. Dumps made by hand are never touched.");
  keep->add(keep_tip);
  keep->box_layout()->addStretch(1);
  card->add(keep);

  auto* footer = new QWidget(card);
  auto* fl_row = new QHBoxLayout(footer);
  fl_row->setContentsMargins(0, 4, 0, 0);
  fl_row->setSpacing(8);
  auto* preview = new QWidget(footer);
  auto* pl = new QHBoxLayout(preview);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(8);
  // Both icons take the same place before the preview text; `sync` shows one and hides the other.
  problem_icon_ = widgets::icon("triangle-alert", E::Warning, 14, preview);
  next_icon_ = widgets::icon("calendar-clock", E::Success, 14, preview);
  preview_ = render::line(QString(), 12.5f, E::Text, preview);
  preview_->setObjectName("e-preview");
  pl->addWidget(problem_icon_);
  pl->addWidget(next_icon_);
  pl->addWidget(preview_, 1);
  preview->setMinimumWidth(0);
  fl_row->addWidget(preview, 1);
  auto* cancel = widgets::obtn("e-cancel", "Cancel", footer);
  connect(cancel, &QAbstractButton::clicked, this, [this] { view_.cancel_editor(); });
  save_ = widgets::sbtn("e-save", "Save schedule", E::Accent, theme::hsla(0xFFFFFF), footer);
  // The button owns the effect once it is set. It stays installed, and `sync` only changes its
  // opacity.
  save_fade_ = new QGraphicsOpacityEffect(save_);
  save_->setGraphicsEffect(save_fade_);
  connect(save_, &QAbstractButton::clicked, this, [this] { view_.save_editor(); });
  fl_row->addWidget(cancel);
  fl_row->addWidget(save_);
  card->add(footer);
}

// Throws the rows away and makes one per schedule, in list order. It sets up only structure and
// handlers; names, colours and visibility come from the loop in `sync` that follows, so a call on
// its own would leave the rows blank.
void SchedulesPage::rebuild_rows() {
  // Drops the texts of schedules that are gone, whose entries would otherwise stay for as long as
  // the page. References returned by `get` end here too.
  summaries_.clear();
  // Deleting the box deletes the widgets inside it and takes it out of the layout, so the other
  // pointers in the row must not be used after this.
  for (auto& r : rows_) delete r.box;
  rows_.clear();
  row_ids_.clear();
  for (std::size_t i = 0; i < view_.schedules.schedules.size(); ++i) {
    // Handlers capture a copy of the id and not the index, so they keep naming the same schedule
    // even if the view's list has changed since. The index goes only into object names.
    const std::string id = view_.schedules.schedules[i].id;
    row_ids_.push_back(id);
    Row r;
    widgets::Look look;
    look.height = 52;
    look.pad_x = 12;
    look.gap = 12;
    look.radius = 9;
    look.background = E::BgPanel;
    look.border = E::Border;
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
    text->setSpacing(2);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    r.name = new render::Line(QString(), 13, E::Text, 500, r.box);
    head->addWidget(r.name);
    r.keep = widgets::badge(QString(), E::TextDim, r.box);
    r.keep->setObjectName(widgets::element_id("s-keep", i));
    // Hidden until `sync` finds a number of dumps to keep.
    r.keep->hide();
    head->addWidget(r.keep);
    head->addStretch(1);
    r.summary = new render::Line(QString(), 11.5f, E::TextDim, 400, r.box);
    r.summary->setObjectName(widgets::element_id("sched-text", i));
    text->addLayout(head);
    text->addWidget(r.summary);
    l->addLayout(text, 1);

    auto* ctl = new QWidget(r.box);
    auto* cl = controls(ctl, 2);
    r.on_box = new QWidget(ctl);
    r.on_box->setObjectName(widgets::element_id("s-on", i));
    r.on = new widgets::Switch(widgets::element_id("s-sw", i), false, r.on_box);
    controls(r.on_box, 0)->addWidget(r.on);
    connect(r.on, &QAbstractButton::clicked, this, [this, id](bool on) { view_.set_schedule_enabled(id, on); });
    r.watch = widgets::ibtn(widgets::element_id("s-watch", i), "eye", ctl);
    schedules::tip(r.watch, "Running: show progress");
    // Asks for the job at the time of the click, since the run may have changed since the row was
    // drawn.
    connect(r.watch, &QAbstractButton::clicked, this, [this, id] {
      for (const auto& s : view_.schedules.schedules)
        if (s.id == id) view_.watch_schedule(view_.row_run(s).job);
    });
    r.elsewhere = new QWidget(ctl);
    r.elsewhere->setObjectName(widgets::element_id("s-bgrun", i));
    r.elsewhere->setFixedSize(30, 30);
    auto* spin = new QHBoxLayout(r.elsewhere);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->addWidget(new widgets::Spinner(E::TextMuted, 15, r.elsewhere), 0, Qt::AlignCenter);
    schedules::tip(r.elsewhere, "Running in the background runner");
    r.run = widgets::ibtn(widgets::element_id("s-run", i), "play", ctl);
    schedules::tip(r.run, "Run now");
    connect(r.run, &QAbstractButton::clicked, this, [this, id] { view_.run_schedule_now(id); });
    auto* edit = widgets::ibtn(widgets::element_id("s-edit", i), "pencil", ctl);
    schedules::tip(edit, "Edit");
    connect(edit, &QAbstractButton::clicked, this, [this, id] { view_.edit_schedule(id); });
    // This button and the "Delete" one make the same call. The handlers do not tell a first click
    // from a confirming one; the view's `confirm_delete` carries that, and `sync` reads it to show
    // "Delete".
    r.del = widgets::ibtn(widgets::element_id("s-del", i), "trash", ctl);
    connect(r.del, &QAbstractButton::clicked, this, [this, id] { view_.delete_schedule(id); });
    r.del_ok = widgets::tbtn(widgets::element_id("s-del-ok", i), "trash", "Delete", E::Danger, ctl);
    connect(r.del_ok, &QAbstractButton::clicked, this, [this, id] { view_.delete_schedule(id); });
    // The order of this list is the order on screen. The casts give the braced list one element
    // type, which the loop needs.
    for (QWidget* w : {r.on_box, static_cast<QWidget*>(r.watch), r.elsewhere, static_cast<QWidget*>(r.run),
                       static_cast<QWidget*>(edit), static_cast<QWidget*>(r.del), static_cast<QWidget*>(r.del_ok)})
      cl->addWidget(w);
    l->addWidget(ctl);
    rows_layout_->addWidget(r.box);
    rows_.push_back(r);
  }
}

// Copies the whole state into the widgets, so it can be called after any change without saying
// what changed. Most setters are guarded by a comparison, which spares repainting and restyling on
// calls that change little.
void SchedulesPage::sync() {
  const SchedState& st = view_.schedules;
  // A timer state not known yet shows as off, and the tip below says "Checking…" in the meantime.
  timer_->setChecked(st.timer && st.timer->active);
  // The tip goes on the parent, so it also shows over the label beside the switch.
  schedules::tip(timer_->parentWidget(),
                 q(fmt::format("{}\nInstalls one OS timer (launchd on macOS, Task Scheduler on Windows, a systemd user "
                               "timer or crontab on Linux) that checks every {} minutes and runs due schedules. "
                               "Passwords stay in the system keychain.",
                               st.timer ? st.timer->detail : std::string("Checking\u2026"),
                               tavix_core::backup::os_timer::kIntervalMinutes)));
  editor_->setVisible(st.editor.has_value());
  if (st.editor) {
    const Editor& e = *st.editor;
    editor_title_->set_text(e.existing ? "Edit schedule" : "New schedule");
    what_->set_text(q(fmt::format("{} \u00b7 {}", e.schedule.connection_name, e.schedule.scope.label())));
    folder_->setText(q(e.schedule.folder.string()));
    for (auto& [edit, field] : inputs_)
      if (edit->text().toStdString() != e.*field) edit->setText(q(e.*field));
    for (int i = 0; i < 5; ++i) {
      const bool chosen = e.kind == static_cast<RepeatKind>(i);
      const widgets::Look kl = widgets::seg_look(chosen, 30);
      if (kl != kinds_[i]->look()) kinds_[i]->set_look(kl);
      when_rows_[i]->setVisible(chosen);
    }
    for (int d = 0; d < 7; ++d) {
      const widgets::Look wl = weekday_look(e.days.contains(static_cast<std::uint32_t>(d)));
      if (wl != weekdays_[d]->look()) weekdays_[d]->set_look(wl);
    }
    // One flag decides the text colour, the icon and whether saving is possible, so these cannot
    // disagree.
    const auto [text, problem] = view_.editor_preview();
    preview_->set_text(q(text));
    preview_->set_color(problem ? E::Warning : E::Text);
    problem_icon_->setVisible(problem);
    next_icon_->setVisible(!problem);
    // With a problem the button is dimmed and takes no click.
    save_->setEnabled(!problem);
    save_fade_->setOpacity(problem ? 0.6 : 1.0);
  }

  std::vector<std::string> ids;
  for (const auto& s : st.schedules) ids.push_back(s.id);
  // Compares the ids in order, so a schedule added, removed or moved rebuilds the rows, while a
  // new name or rule is updated in place. From here on row i belongs to schedule i.
  if (ids != row_ids_) rebuild_rows();
  // An open editor also hides the hint, so a first schedule is edited without "No schedules yet"
  // beneath it.
  empty_->setVisible(st.schedules.empty() && !st.editor);
  const auto zone = tavix_core::timefmt::Zone::local();
  // Taken once for all rows, so that their ages and "next" times are measured from the same
  // instant.
  const auto now = tavix_core::timefmt::now_in(zone);
  for (std::size_t i = 0; i < rows_.size() && i < st.schedules.size(); ++i) {
    const auto& s = st.schedules[i];
    Row& r = rows_[i];
    // Stores the new name and shows it in one step; the stored copy is what the next call compares
    // with.
    if (s.name != r.name_text) r.name->set_text(q(r.name_text = s.name));
    const QString keep = s.keep_last ? QString("KEEPS %1").arg(*s.keep_last) : QString();
    if (keep != r.keep->text()) r.keep->setText(keep);
    r.keep->setVisible(s.keep_last.has_value());
    // Asked once per row, as the answer may need a try at the schedule's lock. The summary, tile
    // colour and buttons all use this one answer and so agree.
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
    // Accent stays for a running schedule and for an enabled one that has not run. Otherwise
    // paused comes before the last result: a paused schedule whose last run failed is dim, not
    // red. A cancelled or interrupted run gives Warning.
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
      // A new row has no icon, and its default colour and `once` may already match, hence the test
      // for null; deleting null does nothing.
      delete r.icon;
      r.icon = widgets::icon(once ? "calendar-clock" : "repeat", colour, 15, r.tile);
      r.tile->box_layout()->addWidget(r.icon);
    }
    r.colour = colour;
    r.once = once;
    const bool highlight = st.editor && st.editor->existing && st.editor->schedule.id == s.id;
    // The cast holds because `rebuild_rows` makes each row's box as a `render::Box`.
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
      // Setting null also deletes the old effect, so `fade` must not be used after this.
      r.box->setGraphicsEffect(nullptr);
    }
    schedules::tip(r.on_box, s.enabled ? "On: runs on schedule" : "Off: paused");
    const RowRun& run = busy;
    // These three share one place in the row, and each tests a different kind, so no two show
    // together.
    r.watch->setVisible(run.kind == RowRun::Here);
    r.elsewhere->setVisible(run.kind == RowRun::Elsewhere);
    r.run->setVisible(run.kind == RowRun::No);
    const bool confirming = st.confirm_delete == s.id;
    schedules::tip(r.del, confirming ? "Click again to delete (dumps are kept)" : "Delete schedule");
    // Starts from the plain look and not the button's current one, so the red tint goes away once
    // the row no longer asks for confirmation.
    widgets::Look dl = widgets::ibtn_look();
    if (confirming) {
      dl.background = E::Danger;
      dl.background_alpha = 0.14f;
    }
    if (dl != r.del->look()) r.del->set_look(dl);
    r.del_ok->setVisible(confirming);
  }
}

}  // namespace tavix::backup
