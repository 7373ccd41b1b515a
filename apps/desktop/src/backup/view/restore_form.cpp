/*
 * Shows the restore form as three steps, built once by the constructor and filled by sync(). User
 * input is written to the view or to view_.restore, and sync() carries that state back into the
 * widgets: step 1 in every case, the target, options and start steps only once a dump is open.
 * Parts whose children vary keep a copy of what they last showed and are remade when the new value
 * differs. The verdict and the look derived from it are computed once per sync, so steps 2 and 3
 * agree.
 */
#include "backup/view/restore_form.hpp"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backup/dump_card.hpp"
#include "backup/model/file_checks.hpp"
#include "backup/problems.hpp"
#include "backup/render.hpp"
#include "backup/view/inputs.hpp"
#include "backup/view/picker.hpp"
#include "backup/view/restore_options.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
namespace safety = tavix_core::backup::safety;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A container without margins whose children the caller replaces.
QWidget* holder(QWidget* parent, bool row = false, int gap = 8) {
  auto* w = new QWidget(parent);
  // The layout is a QBoxLayout in both directions, which the casts on holders further down depend
  // on.
  auto* l = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(gap);
  return w;
}

void clear(QWidget* w) {
  // Deletes at once, so the caller can add new children right after. The layout is no QWidget and
  // stays. Pointers to the old children dangle, so callers must drop any they keep.
  for (auto* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete c;
}

void set_text(QLineEdit* input, const std::string& text) {
  const QString t = q(text);
  // Skipping an equal text keeps the cursor and selection while the user types, since setText()
  // resets both.
  if (input->text() != t) input->setText(t);
}

QWidget* locked_card(unsigned number, const QString& title, QWidget* parent) {
  auto* c = render::card(parent);
  c->add(render::step(number, title, false));
  c->add(render::hint("Choose a backup first."));
  auto* fade = new QGraphicsOpacityEffect(c);
  fade->setOpacity(0.45);
  // The card owns the effect from here on.
  c->setGraphicsEffect(fade);
  return c;
}

}  // namespace

RestoreFormView::RestoreFormView(BackupView& view, FileChecks& files, QWidget* parent)
    : QWidget(parent), view_(view), files_(files) {
  setObjectName("restore-form");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  build_step1();
  col->addWidget(step1_);
  // The locked cards hold the place of steps 2 and 3 in the column; sync() shows either them or
  // the real steps.
  locked_[0] = locked_card(2, "Choose a target", this);
  locked_[1] = locked_card(3, "Restore", this);
  col->addWidget(locked_[0]);
  col->addWidget(locked_[1]);
  build_step2();
  col->addWidget(step2_);
  options_ = new RestoreOptionsBlock(view_, this);
  col->addWidget(options_);
  build_step3();
  col->addWidget(step3_);
}

void RestoreFormView::build_step1() {
  step1_ = render::card(this);
  auto* head = render::hrow();
  step1_head_ = render::step(1, "Choose a backup", false);
  head->add(step1_head_);
  head->box_layout()->addStretch(1);
  auto* pick = widgets::obtn("r-pick", "Open folder\u2026");
  connect(pick, &QAbstractButton::clicked, this, [this] { view_.pick_dump(); });
  head->add(pick);
  step1_->add(head);

  cards_ = new QWidget(step1_);
  new widgets::FlowLayout(10, 10, cards_);
  step1_->add(cards_);
  no_dumps_ = render::hint("No backups yet. Open a folder written by Tavix or MySQL Shell (it contains @.json).");
  step1_->add(no_dumps_);
  inspecting_ = render::ready_line(QString(), true);
  step1_->add(inspecting_);
  dump_error_ = holder(step1_);
  step1_->add(dump_error_);

  summary_ = holder(step1_, false, 8);
  auto* line = render::hrow();
  widgets::Look l = line->look();
  l.gap = 8;
  line->set_look(l);
  line->add(widgets::icon("info", E::TextDim, 13));
  summary_text_ = render::line(QString(), 12, E::TextMuted);
  summary_text_->setObjectName("r-summary");
  line->add(summary_text_, true);
  summary_->layout()->addWidget(line);
  details_ = new QWidget(summary_);
  new widgets::FlowLayout(14, 6, details_);
  summary_->layout()->addWidget(details_);
  step1_->add(summary_);
}

void RestoreFormView::build_step2() {
  step2_ = render::card(this);
  step2_head_ = render::step(2, "Choose a target", false);
  step2_->add(step2_head_);
  picker_ = conn_picker(view_, "r-conn", true, step2_);
  step2_->add(picker_);
  password_ = password_row(view_, "r-password", step2_);
  step2_->add(password_);

  auto* name_row = holder(step2_, true, 10);
  name_ = text_input("r-name", name_row);
  name_->setPlaceholderText("new_database_name");
  name_->setMinimumWidth(0);
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { view_.set_restore_name(t.toStdString()); });
  name_row->layout()->addWidget(name_);
  original_names_ = render::line("Restores under the original names (choose which above).", 12.5f, E::TextMuted);
  name_row->layout()->addWidget(original_names_);
  // Input and note get equal stretch; sync_step2() hides one of them, so the other takes the free
  // width.
  static_cast<QBoxLayout*>(name_row->layout())->setStretch(0, 1);
  static_cast<QBoxLayout*>(name_row->layout())->setStretch(1, 1);
  badge_holder_ = holder(name_row, true, 0);
  name_row->layout()->addWidget(badge_holder_);
  step2_->add(name_row);

  existing_ = holder(step2_, false, 10);
  auto* modes_row = holder(existing_, true, 10);
  existing_text_ = render::line(QString(), 12.5f, E::Warning);
  modes_row->layout()->addWidget(existing_text_);
  static_cast<QBoxLayout*>(modes_row->layout())->setStretch(0, 1);
  auto* segs = widgets::segs(modes_row);
  const char* ids[3] = {"m-f", "m-m", "m-r"};
  const char* labels[3] = {"Keep it", "Merge", "Replace"};
  // The order must follow the numeric values of RestoreMode: sync_step2() marks button i when the
  // mode cast to int equals i.
  const types::RestoreMode modes[3] = {types::RestoreMode::Keep, types::RestoreMode::Merge,
                                       types::RestoreMode::Replace};
  for (int i = 0; i < 3; ++i) {
    modes_[i] = widgets::seg_sized(ids[i], labels[i], false, 30);
    // Copied per button, because the slot runs long after the loop has ended.
    const types::RestoreMode m = modes[i];
    connect(modes_[i], &QAbstractButton::clicked, this, [this, m] { view_.set_restore_mode(m); });
    segs->add(modes_[i]);
  }
  modes_row->layout()->addWidget(segs);
  existing_->layout()->addWidget(modes_row);
  confirm_row_ = holder(existing_, true, 10);
  confirm_ = text_input("r-confirm", confirm_row_);
  confirm_->setFixedWidth(300);
  confirm_->setPlaceholderText("type the database name");
  // Just a field is assigned here, so the slot calls sync() itself to let the verdict, the check
  // icon and the start button follow each edit.
  connect(confirm_, &QLineEdit::textEdited, this, [this](const QString& t) {
    view_.restore.confirm_input = t.toStdString();
    sync();
  });
  confirm_row_->layout()->addWidget(confirm_);
  confirmed_ = widgets::icon("circle-check", E::Success, 15, confirm_row_);
  confirm_row_->layout()->addWidget(confirmed_);
  confirm_hint_ = render::line(QString(), 12, E::TextDim);
  confirm_row_->layout()->addWidget(confirm_hint_);
  static_cast<QBoxLayout*>(confirm_row_->layout())->addStretch(1);
  existing_->layout()->addWidget(confirm_row_);
  step2_->add(existing_);

  lock_row_ = holder(step2_, true, 10);
  unlock_ = text_input("r-unlock", lock_row_);
  unlock_->setFixedWidth(300);
  unlock_->setPlaceholderText("type the connection name");
  connect(unlock_, &QLineEdit::textEdited, this, [this](const QString& t) {
    view_.restore.unlock_input = t.toStdString();
    sync();
  });
  lock_row_->layout()->addWidget(unlock_);
  lock_text_ = render::line(QString(), 12, E::TextDim);
  lock_row_->layout()->addWidget(lock_text_);
  // The stretch belongs to the text's layout item and moves with it when sync_step2() inserts the
  // icon at index 0.
  static_cast<QBoxLayout*>(lock_row_->layout())->setStretch(1, 1);
  step2_->add(lock_row_);

  warnings_ = holder(step2_, false, 8);
  step2_->add(warnings_);
  incomplete_ = render::check_box("r-inc", "Restore this incomplete dump anyway", false, true);
  // The flag in the view is what counts; the box gets its tick from set_checked() in the sync that
  // follows.
  connect(incomplete_, &render::Box::clicked, this, [this] {
    view_.restore.allow_incomplete = !view_.restore.allow_incomplete;
    sync();
  });
  step2_->add(incomplete_);
}

void RestoreFormView::build_step3() {
  step3_ = render::card(this);
  step3_->add(render::step(3, "Restore", false));
  auto* row = holder(step3_, true, 16);
  auto* texts = holder(row, false, 4);
  estimate_ = new render::Line(QString(), 15, E::Text, 500);
  estimate_->setObjectName("r-estimate");
  status_ = render::line(QString(), 12, E::TextDim);
  status_->setObjectName("r-status");
  texts->layout()->addWidget(estimate_);
  texts->layout()->addWidget(status_);
  texts->setMinimumWidth(0);
  row->layout()->addWidget(texts);
  static_cast<QBoxLayout*>(row->layout())->setStretch(0, 1);
  start_holder_ = holder(row, true, 0);
  row->layout()->addWidget(start_holder_);
  step3_->add(row);
  readiness_ = holder(step3_, false, 4);
  step3_->add(readiness_);
  ready_ = render::ready_line(QString(), false);
  step3_->add(ready_);
  override_ = render::check_box("r-ovr", "Override the blocking problems (not recommended)", false, true);
  connect(override_, &render::Box::clicked, this, [this] {
    view_.restore.override_blockers = !view_.restore.override_blockers;
    sync();
  });
  step3_->add(override_);
}

// Lists the recent dumps from the history, led by the opened dump when no recent entry points to
// the same folder. `recent` holds indices into history, so history must not change while they are
// in use. A card without a path marks that leading dump, and sync_step1() depends on this for the
// numbering.
std::vector<RestoreFormView::Card> RestoreFormView::cards() const {
  const RestoreForm& r = view_.restore;
  const auto& history = view_.history;
  const auto recent = recent_dumps(history, [this](const std::string& p) { return files_.is_dir(p); });
  std::vector<Card> out;
  if (r.dump) {
    const bool listed = std::any_of(recent.begin(), recent.end(),
                                    [&](std::size_t i) { return same_folder(history[i].path, r.dump->path); });
    if (!listed)
      out.push_back({std::nullopt, ::fmt::format("{}", ::fmt::join(r.dump->schema_names(), ", ")),
                     folder_name(r.dump->path), r.dump->size_on_disk, r.dump->complete, true});
  }
  for (std::size_t i : recent) {
    const auto& h = history[i];
    out.push_back({std::filesystem::path(h.path), h.scope,
                   ::fmt::format("{} \u00b7 {}", h.connection_name, render::time_short(h.started_at)), h.bytes, true,
                   r.dump && same_folder(h.path, r.dump->path)});
  }
  return out;
}

void RestoreFormView::sync() {
  RestoreForm& r = view_.restore;
  // A pending name is put into the input once and then cleared, so later syncs do not apply it
  // again over the user's text.
  if (r.pending_name) {
    set_text(name_, *r.pending_name);
    r.pending_name.reset();
  }
  sync_step1();
  const bool dump = r.dump.has_value();
  for (auto* w : locked_) w->setVisible(!dump);
  step2_->setVisible(dump);
  options_->setVisible(dump);
  step3_->setVisible(dump);
  // Steps 2 and 3 dereference r.dump without a check, so they must not run without one.
  if (!dump) return;
  const auto verdict = view_.safety();
  const bool resumable = restore_resumable(view_);
  const RestoreLook look = restore_look(r, verdict, resumable, view_.restore_job && view_.restore_job->is_running());
  sync_step2(verdict, look);
  options_->sync(resumable);
  sync_step3(look);
}

void RestoreFormView::sync_step1() {
  const RestoreForm& r = view_.restore;
  step1_head_->set_done(r.dump.has_value());
  auto shown = cards();
  if (shown != cards_shown_) {
    clear(cards_);
    // Recent dumps are numbered from 1 whether or not the opened one leads.
    const std::size_t lead = !shown.empty() && !shown.front().path ? 1 : 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const Card& c = shown[i];
      // With an opened dump leading two recent ones the indices are 0, 0 and 1; without the lead
      // they are 0 and 1.
      cards_->layout()->addWidget(dump_card(i - (c.path ? lead : 0), c.path, q(c.title), q(c.subtitle), c.bytes,
                                            c.complete, c.current,
                                            [this](std::filesystem::path p) { view_.open_dump(std::move(p)); }));
    }
    cards_shown_ = std::move(shown);
  }
  cards_->setVisible(!cards_shown_.empty());
  no_dumps_->setVisible(cards_shown_.empty() && !r.loading_dump);
  inspecting_->setVisible(r.loading_dump);
  if (r.dump_error != dump_error_shown_) {
    clear(dump_error_);
    if (r.dump_error) dump_error_->layout()->addWidget(render::notice(E::Danger, "circle-x", q(*r.dump_error)));
    dump_error_shown_ = r.dump_error;
  }
  dump_error_->setVisible(r.dump_error.has_value());
  summary_->setVisible(r.dump.has_value());
  if (!r.dump) return;
  summary_text_->set_text(q(dump_summary(*r.dump)));
  const bool several = r.dump->schemas.size() >= 2;
  // The rows are rebuilt when another folder is opened; ticking a database only changes the checks
  // set below and keeps the widgets.
  if (details_for_ != r.dump->path) {
    clear(details_);
    // clear() has just deleted these widgets, so the stored pointers must go before the loop below
    // reads them.
    details_rows_.clear();
    if (several)
      for (auto* row : dump_details(
               *r.dump, r.selected_databases, [this](std::string name) { view_.toggle_restore_database(name); },
               details_)) {
        details_->layout()->addWidget(row);
        details_rows_.push_back(row);
      }
    details_for_ = r.dump->path;
  }
  // Row i belongs to schema i. For a dump with one schema details_rows_ is empty and the loop does
  // nothing.
  for (std::size_t i = 0; i < details_rows_.size() && i < r.dump->schemas.size(); ++i)
    details_rows_[i]->set_checked(r.selected_databases.contains(r.dump->schemas[i].name));
  details_->setVisible(several);
}

// Needs an open dump. Without a verdict the rows for existing databases, the lock, the warnings
// and the incomplete dump are hidden, while picker, password and name still follow the form's
// state.
void RestoreFormView::sync_step2(const std::optional<safety::Verdict>& verdict, const RestoreLook& look) {
  const RestoreForm& r = view_.restore;
  step2_head_->set_done(verdict && verdict->ok);
  picker_->sync(r.connection_id);
  password_->sync(r.connection_id);
  const bool one = r.dump->schemas.size() == 1;
  // The name input serves a dump with exactly one schema; for any other count the note about the
  // original names replaces it.
  name_->setVisible(one);
  original_names_->setVisible(!one);
  if (one) set_text(name_, r.name_input);
  if (look.badge != badge_shown_) {
    clear(badge_holder_);
    if (look.badge) badge_holder_->layout()->addWidget(widgets::badge(q(look.badge->text), look.badge->colour));
    badge_shown_ = look.badge;
  }

  existing_->setVisible(verdict && look.existing_row);
  if (verdict && look.existing_row) {
    // The separator closes and reopens the backticks, so shop and crm come out as "`shop`, `crm`
    // already exists."
    existing_text_->set_text(q(::fmt::format("`{}` already exists.", ::fmt::join(verdict->existing, "`, `"))));
    for (int i = 0; i < 3; ++i) modes_[i]->set_look(widgets::seg_look(static_cast<int>(r.options.mode) == i, 30));
    confirm_row_->setVisible(verdict->confirm.has_value());
    if (verdict->confirm) {
      set_text(confirm_, r.confirm_input);
      confirmed_->setVisible(verdict->confirmed);
      confirm_hint_->setVisible(!verdict->confirmed);
      confirm_hint_->set_text(q(::fmt::format("Type \u201c{}\u201d to confirm", *verdict->confirm)));
    }
  }

  const auto lock = verdict ? lock_row(*verdict, view_.config(r.connection_id)) : std::nullopt;
  lock_row_->setVisible(lock.has_value());
  if (lock) {
    // The icon is remade for a different icon name. After a sync without a lock row lock_shown_ is
    // empty, so the next lock takes this branch as well; the delete keeps a single icon in the
    // row.
    if (!lock_shown_ || lock_shown_->icon != lock->icon) {
      delete lock_icon_;
      lock_icon_ = widgets::icon(lock->icon, lock->icon_colour, 15);
      static_cast<QBoxLayout*>(lock_row_->layout())->insertWidget(0, lock_icon_);
    }
    set_text(unlock_, r.unlock_input);
    lock_text_->set_text(q(lock->text));
  }
  lock_shown_ = lock;

  std::vector<std::pair<std::string, NoticeLook>> warnings;
  // The look is asked for by the note's index, so text and look stay paired. No verdict gives an
  // empty list, which removes the old notices.
  if (verdict)
    for (std::size_t i = 0; i < verdict->notes.size(); ++i)
      warnings.emplace_back(verdict->notes[i], warning_look(*verdict, i));
  if (warnings != warnings_shown_) {
    clear(warnings_);
    for (const auto& [text, l] : warnings) warnings_->layout()->addWidget(render::notice(l.colour, l.icon, q(text)));
    warnings_shown_ = std::move(warnings);
  }
  warnings_->setVisible(!warnings_shown_.empty());
  incomplete_->setVisible(verdict && !r.dump->complete);
  incomplete_->set_checked(r.allow_incomplete);
}

void RestoreFormView::sync_step3(const RestoreLook& look) {
  const RestoreForm& r = view_.restore;
  estimate_->set_text(q(restore_estimate(*r.dump, view_.config(r.connection_id), r.name_input, r.selected_databases)));
  if (look.enabled) {
    status_->set_text("Nothing is written until you press the button.");
    status_->set_color(E::TextDim);
  } else {
    status_->set_text(look.reasons.empty() ? QString() : q(look.reasons.front()));
    status_->set_color(E::Warning);
  }
  // `enabled` is left out because set_enabled() below applies it to the existing button; another
  // text, icon or danger state makes a new one.
  const std::tuple<std::string, std::string, bool> start{look.button, look.icon, look.danger};
  if (!start_ || start != start_shown_) {
    delete start_;
    start_ = render::primary("r-start", q(look.button), look.icon, look.enabled, look.colour);
    connect(start_, &render::Box::clicked, this, [this] {
      // Checks the state at click time, so a click while disabled starts nothing.
      if (start_->enabled()) view_.start_restore();
    });
    start_holder_->layout()->addWidget(start_);
    start_shown_ = start;
  }
  start_->set_enabled(look.enabled);

  // Snapshot of what the rows are built from. Without a preflight result the list of checks is
  // empty.
  Readiness now{r.preflight_error, r.preflight ? r.preflight->checks : std::vector<preflight::Check>{}, r.fixing};
  if (now != readiness_shown_) {
    clear(readiness_);
    if (r.preflight_error)
      readiness_->layout()->addWidget(render::notice(E::Danger, "circle-x", q(*r.preflight_error)));
    if (r.preflight) {
      // Runs on a later click, so it reads the stored snapshot and not `now`, which is moved away
      // below. The index is checked against the list, and a check without a fix is ignored.
      auto on_fix = [this](std::size_t i) {
        const auto& checks = readiness_shown_->checks;
        if (i < checks.size() && checks[i].fix) view_.fix_restore(*checks[i].fix);
      };
      for (auto* row : problems(r.fixing, r.preflight->checks, true, on_fix, readiness_))
        readiness_->layout()->addWidget(row);
    }
    readiness_shown_ = std::move(now);
  }
  // Looks at the widgets themselves: a preflight that yields no rows leaves the holder empty, and
  // then the ready line shows.
  const bool items = !readiness_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).empty();
  readiness_->setVisible(items);
  ready_->setVisible(!items);
  ready_->set_text(look.resuming
                       ? "Ready to resume from the last finished chunk."
                       : "Ready. The dump is re-verified, loaded with checksums, then row counts are compared.");
  // Checking also shows before the first result, provided the connection has credentials. With
  // neither a run nor credentials the line does not claim to be checking.
  ready_->set_checking(r.preflight_running || (!r.preflight && view_.credentials(r.connection_id).has_value()));
  // One check of level 3 is enough to offer the override; other levels do not.
  const bool blocking = r.preflight && std::any_of(r.preflight->checks.begin(), r.preflight->checks.end(),
                                                   [](const preflight::Check& c) { return c.level == 3; });
  override_->setVisible(blocking);
  override_->set_checked(r.override_blockers);
}

}  // namespace tavix::backup
