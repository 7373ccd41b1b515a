/*
 * Builds the form's widget tree once and afterwards only copies state from the BackupView into it.
 * Clicks go the other way: each handler calls a method of the view. Nothing here redraws after a
 * click, so a change shows once sync() runs again. The option chips and check boxes are kept in
 * two lists together with functions that read their state, which lets sync() update them in a
 * loop. The status area is the one part that is deleted and recreated, in sync_status().
 */
#include "backup/view/backup_form.hpp"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "backup/model/form_facts.hpp"
#include "backup/problems.hpp"
#include "backup/view/picker.hpp"
#include "backup/view/scope_list.hpp"
#include "backup/when.hpp"
#include "theme/registry.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
using types::Compression;
using types::Content;
using Opts = types::DumpOptions;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Writes only when the text differs, so a sync without changes leaves the line alone.
void set_text(render::Line* line, const QString& text) {
  if (line->text() != text) line->set_text(text);
}

// The box is created without a parent, so the caller has to add it to another box or layout, which
// then places and owns it.
render::Box* box(bool row, int gap) {
  widgets::Look l;
  l.gap = gap;
  return new render::Box(row, l);
}

}  // namespace

// build() has to come first because sync() uses the child widgets without null checks. The view is
// kept by reference and must outlive this widget.
BackupFormView::BackupFormView(BackupView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("b-form");
  build();
  sync();
}

void BackupFormView::build() {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);

  // 1: what to back up.
  auto* what = render::card();
  step1_ = render::step(1, "What to back up", false);
  what->add(step1_);
  auto* pick_row = box(true, 10);
  auto* picker_cell = box(true, 0);
  picker_ = conn_picker(view_, "b-conn", false);
  picker_cell->add(picker_, true);
  picker_cell->setMinimumWidth(0);
  pick_row->add(picker_cell, true);
  auto* segs = widgets::segs();
  // The order Databases, Tables, Everything is repeated in labels and in the kinds array of
  // sync(). All three are matched by index, so a change in one alone would highlight or select the
  // wrong chip.
  const std::pair<const char*, ScopeKind> kinds[] = {
      {"sc-s", ScopeKind::Databases}, {"sc-t", ScopeKind::Tables}, {"sc-i", ScopeKind::Everything}};
  const char* labels[] = {"Databases", "Tables", "Everything"};
  for (int i = 0; i < 3; ++i) {
    scope_chips_[i] = widgets::seg_sized(kinds[i].first, labels[i], false, 30);
    // The kind is captured by value, since the kinds array is gone once build() returns.
    connect(scope_chips_[i], &QAbstractButton::clicked, this,
            [this, kind = kinds[i].second] { view_.set_scope_kind(kind); });
    segs->add(scope_chips_[i]);
  }
  pick_row->add(segs);
  what->add(pick_row);
  // The password row, like the picker and the scope list, is a view of its own. sync() forwards to
  // each of them instead of setting their contents here.
  password_ = password_row(view_, "b-password");
  what->add(password_);
  scope_ = render_scope_list(view_);
  what->add(scope_);
  col->addWidget(what);

  // 2: where to save it.
  auto* where = render::card();
  where->add(render::step(2, "Where to save it", true));
  auto* folder_row = box(true, 8);
  auto* field = render::field_row();
  field->setObjectName("b-folder");
  field->add(widgets::icon("folder", E::TextMuted, 14));
  folder_ = render::line(QString(), 12.5f, E::Text);
  field->add(folder_, true);
  field->setMinimumWidth(0);
  folder_row->add(field, true);
  auto* pick = widgets::obtn("b-pick", "Choose\u2026");
  connect(pick, &QAbstractButton::clicked, this, [this] { view_.pick_folder(); });
  folder_row->add(pick);
  auto* show = widgets::tbtn("b-reveal", "folder-open", "Show", E::TextMuted);
  connect(show, &QAbstractButton::clicked, this, [this] { view_.show_backup_folder(); });
  folder_row->add(show);
  where->add(folder_row);
  folder_hint_ = render::hint(QString());
  where->add(folder_hint_);
  col->addWidget(where);

  // 3: options.
  auto* opts = box(false, 6);
  options_header_ = render::disclosure("b-opts", "Options", QString(), false);
  // The click only asks the view to flip its flag; sync() then opens the header and shows the card
  // from options_open, so the two cannot disagree.
  connect(options_header_, &render::Box::clicked, this, [this] { view_.toggle_options_open(); });
  opts->add(options_header_);
  options_ = options_card();
  opts->add(options_);
  col->addWidget(opts);

  // 4: back up.
  auto* go = render::card();
  go->add(render::step(3, "Back up", false));
  auto* go_row = box(true, 16);
  auto* texts = box(false, 4);
  estimate_ = new render::Line(QString(), 15, E::Text, 500);
  blocker_ = render::line(QString(), 12, E::TextDim);
  texts->add(estimate_);
  texts->add(blocker_);
  texts->setMinimumWidth(0);
  go_row->add(texts, true);
  widgets::Look sched_look;
  sched_look.height = 36;
  sched_look.pad_x = 14;
  sched_look.gap = 8;
  sched_look.radius = 7;
  sched_look.border = E::BorderStrong;
  sched_look.background = E::BgElevated;
  sched_look.centred = true;
  schedule_ = new render::Box(true, sched_look);
  schedule_->setObjectName("b-sched");
  // The effect fades the whole button, icon and text included. Its pointer is kept because sync()
  // sets the opacity; the button owns the effect.
  schedule_opacity_ = new QGraphicsOpacityEffect(schedule_);
  schedule_->setGraphicsEffect(schedule_opacity_);
  schedule_->add(widgets::icon("calendar-clock", E::TextMuted, 15));
  schedule_->add(new render::Line("Schedule\u2026", 13, E::Text));
  schedules::tip(schedule_,
                 "Run this backup on a schedule: once at a date and time, or hourly, daily, weekly or monthly");
  connect(schedule_, &render::Box::clicked, this, [this] { view_.schedule_selection(); });
  go_row->add(schedule_);
  start_ = render::primary("b-start", "Back Up", "database-backup", false, E::Accent);
  // The enabled state is tested in the handler itself, so a click that arrives while blockers
  // remain does not start a backup.
  connect(start_, &render::Box::clicked, this, [this] {
    if (start_->enabled()) view_.start_backup();
  });
  go_row->add(start_);
  go->add(go_row);
  // An empty holder that keeps the status at this place in the card. sync_status() swaps its
  // single child, while the override box below stays where it is.
  status_slot_ = box(false, 0);
  go->add(status_slot_);
  override_ = render::check_box("b-ovr", "Override the blocking problems (not recommended)", false, true);
  connect(override_, &render::Box::clicked, this, [this] { view_.toggle_override_blockers(); });
  go->add(override_);
  col->addWidget(go);
  col->addStretch(1);
}

// Adds one row of mutually exclusive chips. labels, selected and apply are parallel lists: entry i
// gives the text, the test that highlights the chip and the change a click makes. ids is either
// empty, in which case the ids are made from name and the index, or has one entry per label, in
// which case name is not used. rerun is passed on to set_options() unchanged.
void BackupFormView::chip_row(render::Box* card, const QString& label, const char* name,
                              const std::vector<QString>& labels,
                              const std::vector<std::function<bool(const Opts&)>>& selected,
                              const std::vector<std::function<void(Opts&)>>& apply, bool rerun,
                              const std::vector<QString>& ids) {
  auto* row = render::opt_row(label);
  auto* segs = widgets::segs();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const QString id = ids.empty() ? widgets::element_id(name, i) : ids[i];
    auto* chip = widgets::seg_sized(id, labels[i], false, 30);
    // The setter is copied into the handler, because the lists passed in are temporaries that end
    // with the call.
    connect(chip, &QAbstractButton::clicked, this, [this, set = apply[i], rerun] {
      // The options are read at click time, not at build time. Copying them all and changing one
      // field keeps whatever the other rows have set since.
      Opts o = view_.backup.options;
      set(o);
      view_.set_options(std::move(o), rerun);
    });
    segs->add(chip);
    // Registers the chip for sync(); without this entry it would still react to clicks but never
    // be highlighted.
    chips_.push_back({chip, selected[i]});
  }
  row->add(segs);
  row->box_layout()->addStretch(1);
  card->add(row);
}

// Adds one row of independent check boxes. toggles runs parallel to boxes and needs an entry for
// each of them. boxes is taken by value because every entry is moved into boxes_, where sync()
// finds it.
void BackupFormView::box_row(render::Box* card, const QString& label, std::vector<Box> boxes,
                             const std::vector<std::function<void(Opts&)>>& toggles) {
  auto* row = render::opt_row(label);
  auto* wrap = new QWidget();
  auto* flow = new widgets::FlowLayout(14, 6, wrap);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // The pointer is taken before the entry is moved away at the end of the loop, and the click
    // handler captures this copy.
    render::CheckBox* b = boxes[i].box;
    flow->addWidget(b);
    // A disabled box keeps its flag: the click does nothing then.
    connect(b, &render::Box::clicked, this, [this, b, toggle = toggles[i]] {
      if (!b->enabled()) return;
      Opts o = view_.backup.options;
      toggle(o);
      // Every check box asks for a rerun, unlike the chip rows, where the caller decides.
      view_.set_options(std::move(o), true);
    });
    boxes_.push_back(std::move(boxes[i]));
  }
  row->add(wrap, true);
  card->add(row);
}

// Builds the options card from chip_row() and box_row(). The small lambdas below are factories:
// one returns the test for a value, its set_ partner the function that stores the same value. Both
// must get the same list of values in the same order, or a click would highlight a different chip.
render::Box* BackupFormView::options_card() {
  auto* card = render::card();
  widgets::Look l = card->look();
  l.gap = 8;
  card->set_look(l);
  // Auto is stored as 0. The test is plain equality, so a thread count without a chip, such as 6,
  // leaves the whole row without a highlight.
  auto threads = [](std::uint32_t n) { return [n](const Opts& o) { return o.threads == n; }; };
  auto set_threads = [](std::uint32_t n) { return [n](Opts& o) { o.threads = n; }; };
  chip_row(card, "Threads", "thr", {"Auto", "2", "4", "8", "16", "32"},
           {threads(0), threads(2), threads(4), threads(8), threads(16), threads(32)},
           {set_threads(0), set_threads(2), set_threads(4), set_threads(8), set_threads(16), set_threads(32)}, false);
  // Compression is the only chip row that passes true for rerun; threads, chunk size and content
  // pass false.
  auto cmp = [](Compression c) { return [c](const Opts& o) { return o.compression == c; }; };
  auto set_cmp = [](Compression c) { return [c](Opts& o) { o.compression = c; }; };
  chip_row(card, "Compression", "cmp", {"zstd", "gzip", "none"},
           {cmp(Compression::Zstd), cmp(Compression::Gzip), cmp(Compression::None)},
           {set_cmp(Compression::Zstd), set_cmp(Compression::Gzip), set_cmp(Compression::None)}, true);
  // The chunk size is compared as text: the 64 MB chip matches "64M" exactly, and the same size
  // written in another way would highlight nothing.
  auto chunk = [](std::string v) { return [v](const Opts& o) { return o.bytes_per_chunk == v; }; };
  auto set_chunk = [](std::string v) { return [v](Opts& o) { o.bytes_per_chunk = v; }; };
  chip_row(card, "Chunk size", "chk", {"32 MB", "64 MB", "256 MB", "Off"},
           {chunk("32M"), chunk("64M"), chunk("256M"), chunk("")},
           {set_chunk("32M"), set_chunk("64M"), set_chunk("256M"), set_chunk("")}, false);
  auto content = [](Content c) { return [c](const Opts& o) { return o.content == c; }; };
  auto set_content = [](Content c) { return [c](Opts& o) { o.content = c; }; };
  chip_row(card, "Content", "ct", {"Schema + data", "Schema only", "Data only"},
           {content(Content::All), content(Content::DdlOnly), content(Content::DataOnly)},
           {set_content(Content::All), set_content(Content::DdlOnly), set_content(Content::DataOnly)}, false,
           {"ct-a", "ct-d", "ct-x"});
  // The integrity boxes can be changed at any time, whereas the Include boxes below compute their
  // enabled state from the form.
  auto always = [](const BackupForm&) { return true; };
  box_row(card, "Integrity",
          {{render::check_box("o-cons", "Consistent snapshot", false, true),
            [](const BackupForm& f) { return f.options.consistent; }, always},
           {render::check_box("o-ck", "Checksums", false, true), [](const BackupForm& f) { return f.options.checksum; },
            always},
           {render::check_box("o-fv", "Decode every chunk", false, true),
            [](const BackupForm& f) { return f.options.full_verify; }, always}},
          {[](Opts& o) { o.consistent = !o.consistent; }, [](Opts& o) { o.checksum = !o.checksum; },
           [](Opts& o) { o.full_verify = !o.full_verify; }});
  std::vector<Box> include;
  // The id and label are read once, but the lambdas keep only the index and call include_boxes()
  // again on each sync, so checked and enabled follow the current form. The function must
  // therefore return at least four entries in a stable order.
  for (std::size_t i = 0; i < 4; ++i) {
    const IncludeBox first = include_boxes(view_.backup)[i];
    include.push_back({render::check_box(first.id, first.label, false, true),
                       [i](const BackupForm& f) { return include_boxes(f)[i].checked; },
                       [i](const BackupForm& f) { return include_boxes(f)[i].enabled; }});
  }
  // These toggles are matched to include_boxes() by position: users, routines, events, triggers.
  // Reordering either side would make a box flip another box's option.
  box_row(card, "Include", std::move(include),
          {[](Opts& o) { o.users = !o.users; }, [](Opts& o) { o.routines = !o.routines; },
           [](Opts& o) { o.events = !o.events; }, [](Opts& o) { o.triggers = !o.triggers; }});
  return card;
}

// Brings every widget in line with the view's current form and can be called at any time after
// build(). Most setters run only when the value differs, so repeated calls cause little work. A
// missing scope label means that nothing is selected: the first step is then not marked as done
// and the estimate is replaced by a fixed text.
void BackupFormView::sync() {
  const BackupForm& f = view_.backup;
  const auto label = scope_label(f);
  if (step1_->done() != label.has_value()) step1_->set_done(label.has_value());
  picker_->sync(f.connection_id);
  const ScopeKind kinds[] = {ScopeKind::Databases, ScopeKind::Tables, ScopeKind::Everything};
  for (int i = 0; i < 3; ++i) {
    const auto look = widgets::seg_look(f.scope_kind == kinds[i], 30);
    if (scope_chips_[i]->look() != look) scope_chips_[i]->set_look(look);
  }
  password_->sync(f.connection_id);
  scope_->sync();

  set_text(folder_, q(f.folder.string()));
  const QString hint = q(backup::folder_hint(f.preflight));
  if (folder_hint_->text() != hint) folder_hint_->setText(hint);

  options_header_->set_summary(q(options_summary(f.options)));
  if (options_header_->open() != f.options_open) options_header_->set_open(f.options_open);
  options_->setVisible(f.options_open);
  // The chips and boxes are updated even while the card is hidden, so they are already right when
  // it opens.
  for (const Chip& c : chips_) {
    const auto look = widgets::seg_look(c.selected(f.options), 30);
    if (c.button->look() != look) c.button->set_look(look);
  }
  for (const Box& b : boxes_) {
    const bool checked = b.checked(f), enabled = b.enabled(f);
    if (b.box->checked() != checked) b.box->set_checked(checked);
    if (b.box->enabled() != enabled) b.box->set_enabled(enabled);
  }

  // One list drives both the text and the button. With two blockers only the first is shown, and
  // Back Up stays disabled until the list is empty.
  const auto blockers = view_.backup_blockers();
  set_text(estimate_, label ? q(backup::estimate(f)) : QStringLiteral("Nothing selected"));
  set_text(blocker_, blockers.empty() ? QStringLiteral("Checksums, verification and a SHA-256 seal are included.")
                                      : q(blockers.front()));
  // Scheduling needs just a connection and a scope. The blockers are not consulted, so Schedule
  // can be at full strength while Back Up is disabled.
  const bool schedulable = f.connection_id && view_.scope();
  widgets::Look sl = schedule_->look();
  sl.pointer = schedulable;
  sl.hover_background = schedulable ? widgets::Paint(E::BgHover) : widgets::Paint();
  if (schedule_->look() != sl) schedule_->set_look(sl);
  const double opacity = schedulable ? 1.0 : 0.55;
  if (schedule_opacity_->opacity() != opacity) schedule_opacity_->setOpacity(opacity);
  if (start_->enabled() != blockers.empty()) start_->set_enabled(blockers.empty());
  sync_status();
  // The override box appears only while the preflight has blocking problems, but its check mark is
  // kept up to date even when hidden.
  override_->setVisible(has_blocking(f.preflight));
  if (override_->checked() != f.override_blockers) override_->set_checked(f.override_blockers);
}

// Shows one of three widgets: a hint, a column of problem rows or the ready line. The kind and the
// checks of the last build are remembered, and the widget is replaced only when one of them
// changes. Whether a check is still running is not part of that comparison; it is updated in place
// at the end.
void BackupFormView::sync_status() {
  const BackupForm& f = view_.backup;
  const FormStatus s = form_status(f);
  std::optional<std::vector<preflight::Check>> checks;
  // Reads the preflight without testing it, which relies on form_status() reporting Problems only
  // when there is one. For the other kinds checks stays empty, so only the kind is compared.
  if (s == FormStatus::Problems) checks = f.preflight->checks;
  if (static_cast<int>(s) != status_kind_ || checks != status_checks_) {
    // Deleting the old widget also takes it out of the slot's layout. On the first call it is null
    // and the delete does nothing.
    delete status_;
    status_ = nullptr;
    switch (s) {
      case FormStatus::PickSomething:
        status_ = render::hint("Pick what to back up.");
        break;
      case FormStatus::Problems: {
        auto* col = box(false, 4);
        for (QWidget* row : problems(view_.restore.fixing, *checks, false, {})) col->add(row);
        status_ = col;
        break;
      }
      case FormStatus::Ready:
        status_ = render::ready_line("Ready. The dump is verified and sealed before it gets its final name.", true);
        break;
    }
    // Each case must have set status_ by now; a new FormStatus value without a case would leave it
    // null here.
    status_->setObjectName("b-status");
    status_slot_->add(status_);
    status_kind_ = static_cast<int>(s);
    // The checks are moved only now because the problem rows above were still built from them.
    status_checks_ = std::move(checks);
  }
  // The cast gives null for the hint and the problems column, so only the ready line gets past it.
  // It shows as checking while no preflight result exists yet or a new one is running.
  if (auto* ready = qobject_cast<render::ReadyLine*>(status_)) {
    const bool checking = !f.preflight || f.preflight_running;
    if (ready->checking() != checking) ready->set_checking(checking);
  }
}

double BackupFormView::schedule_opacity() const { return schedule_opacity_->opacity(); }

// The parent owns the form; with a null parent the caller has to delete it or place it in a
// layout.
BackupFormView* render_backup_form(BackupView& view, QWidget* parent) { return new BackupFormView(view, parent); }

}  // namespace tavix::backup
