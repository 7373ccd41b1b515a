/*
 * Builds the restore options panel once and then redraws it from the view's form, which holds the
 * real option values. A click changes the form, either directly or through `toggle_restore`, and
 * `sync` copies the form back into the widgets. The constructor does not call `sync`, so the owner
 * has to do so before the block shows true states. Thread and index buttons sync at once because
 * they write the options themselves.
 */
#include "backup/view/restore_options.hpp"

#include <QBoxLayout>

#include "backup/render.hpp"
#include "backup/view/restore_look.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

namespace {

// The position in this table is also the position in `threads_`; 0 is the value labelled "Auto".
constexpr std::uint32_t kThreads[5] = {0, 2, 4, 8, 16};
// The order must match the `ids` and `labels` arrays in the constructor, since all three are read
// with one index.
constexpr types::DeferIndexes kDefers[3] = {types::DeferIndexes::Off, types::DeferIndexes::Fulltext,
                                            types::DeferIndexes::All};

QWidget* wrapping(QWidget* parent) {
  auto* w = new QWidget(parent);
  // The layout installs itself on `w`, which is how `add_checks` can reach it again through
  // `flow->layout()`.
  new widgets::FlowLayout(14, 6, w);
  return w;
}

}  // namespace

RestoreOptionsBlock::RestoreOptionsBlock(BackupView& view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  header_ = render::disclosure("r-opts", "Options", QString(), false, this);
  // The open state lives in the form rather than in the header, so it survives as long as the form
  // does. The resumable answer is worked out again because `sync` needs it to decide on the
  // Progress row.
  connect(header_, &render::Box::clicked, this, [this] {
    view_.restore.options_open = !view_.restore.options_open;
    sync(restore_resumable(view_));
  });
  col->addWidget(header_);

  panel_ = render::card(this);
  // The card's own look is copied and changed in one field, which keeps the rest of its styling.
  widgets::Look look = panel_->look();
  look.gap = 8;
  panel_->set_look(look);
  col->addWidget(panel_);

  struct Spec {
    RestoreSwitch which;
    const char* id;
    const char* label;
  };
  // The enum value, not the position here, picks the slot in `checks_`. The values must therefore
  // be distinct and below 8, and each switch needs an entry, or `sync` would meet a null pointer.
  const Spec specs[8] = {{RestoreSwitch::Checksum, "ro-ck", "Checksums while loading"},
                         {RestoreSwitch::RowCounts, "ro-rows", "Compare row counts"},
                         {RestoreSwitch::DryRun, "ro-dry", "Dry run"},
                         {RestoreSwitch::SkipBinlog, "ro-bin", "Skip binary log"},
                         {RestoreSwitch::Users, "ro-users", "Users & grants"},
                         {RestoreSwitch::IgnoreVersion, "ro-ver", "Ignore version"},
                         {RestoreSwitch::Analyze, "ro-an", "Analyze tables"},
                         {RestoreSwitch::StartOver, "ro-reset", "Start over instead of resuming"}};
  for (const Spec& s : specs) {
    // The box has no parent yet; it gets one when `add_checks` puts it into a row's layout.
    auto* c = render::check_box(s.id, s.label, false, true);
    const RestoreSwitch which = s.which;
    // `which` is captured by value because the `specs` array is gone once the constructor returns.
    // This handler does not sync; the new state is drawn by the next `sync`.
    connect(c, &render::Box::clicked, this, [this, c, which] {
      // Checksums and users are disabled when the dump lacks them, and a click must not change the
      // stored option then.
      if (!c->enabled()) return;
      view_.toggle_restore(which);
    });
    checks_[static_cast<int>(which)] = c;
  }
  // This runs after the loop above because it places boxes that must already exist. The row is
  // returned so that a caller can keep it and hide it later.
  auto add_checks = [this](const char* label, std::initializer_list<RestoreSwitch> which) {
    auto* row = render::opt_row(label);
    auto* flow = wrapping(row);
    for (auto w : which) flow->layout()->addWidget(checks_[static_cast<int>(w)]);
    row->add(flow, true);
    panel_->add(row);
    return row;
  };
  add_checks("Verify", {RestoreSwitch::Checksum, RestoreSwitch::RowCounts, RestoreSwitch::DryRun});

  auto* threads = render::opt_row("Threads");
  auto* tsegs = widgets::segs();
  for (int i = 0; i < 5; ++i) {
    const QString label = kThreads[i] == 0 ? QString("Auto") : QString::number(kThreads[i]);
    threads_[i] = widgets::seg_sized(widgets::element_id("rthr", static_cast<std::size_t>(i)), label, false, 30);
    const std::uint32_t n = kThreads[i];
    // The options may affect whether a restore can resume, so the answer is computed after the new
    // value is stored.
    connect(threads_[i], &QAbstractButton::clicked, this, [this, n] {
      view_.restore.options.threads = n;
      sync(restore_resumable(view_));
    });
    tsegs->add(threads_[i]);
  }
  threads->add(tsegs);
  threads->box_layout()->addStretch();
  panel_->add(threads);

  auto* defer = render::opt_row("Defer indexes");
  auto* dsegs = widgets::segs();
  const char* ids[3] = {"di-o", "di-f", "di-a"};
  const char* labels[3] = {"Off", "Fulltext", "All"};
  for (int i = 0; i < 3; ++i) {
    defer_[i] = widgets::seg_sized(ids[i], labels[i], false, 30);
    const types::DeferIndexes d = kDefers[i];
    connect(defer_[i], &QAbstractButton::clicked, this, [this, d] {
      view_.restore.options.defer_indexes = d;
      sync(restore_resumable(view_));
    });
    dsegs->add(defer_[i]);
  }
  defer->add(dsegs);
  defer->box_layout()->addStretch();
  panel_->add(defer);

  add_checks("Load",
             {RestoreSwitch::SkipBinlog, RestoreSwitch::Users, RestoreSwitch::IgnoreVersion, RestoreSwitch::Analyze});
  // This is the one row kept as a member, since its visibility changes with each `sync`.
  progress_ = add_checks("Progress", {RestoreSwitch::StartOver});
}

void RestoreOptionsBlock::sync(bool resumable) {
  const RestoreForm& r = view_.restore;
  const types::RestoreOptions& o = r.options;
  // With no dump open both flags are false, so the two switches that depend on the dump are drawn
  // off and disabled.
  const bool sums = r.dump && r.dump->checksums;
  const bool users = r.dump && r.dump->users;
  header_->set_open(r.options_open);
  header_->set_summary(QString::fromStdString(restore_options_summary(sums, o)));
  panel_->setVisible(r.options_open);
  // The drawn state can differ from the stored one: `o.checksum` stays true while a dump without
  // checksums shows the box unticked, and the tick returns with a dump that has them.
  auto set = [this](RestoreSwitch w, bool on, bool enabled) {
    auto* c = checks_[static_cast<int>(w)];
    c->set_checked(on);
    c->set_enabled(enabled);
  };
  set(RestoreSwitch::Checksum, o.checksum && sums, sums);
  checks_[static_cast<int>(RestoreSwitch::Checksum)]->label()->set_text(sums ? "Checksums while loading"
                                                                             : "Checksums (none in dump)");
  set(RestoreSwitch::RowCounts, o.verify_rows, true);
  set(RestoreSwitch::DryRun, o.dry_run, true);
  set(RestoreSwitch::SkipBinlog, o.skip_binlog, true);
  set(RestoreSwitch::Users, o.load_users && users, users);
  set(RestoreSwitch::IgnoreVersion, o.ignore_version, true);
  set(RestoreSwitch::Analyze, o.analyze, true);
  set(RestoreSwitch::StartOver, o.reset_progress, true);
  // Exclusive choice comes from comparing each button with the one stored value. A thread count
  // outside the table, such as 3, highlights no button.
  for (int i = 0; i < 5; ++i) threads_[i]->set_look(widgets::seg_look(o.threads == kThreads[i], 30));
  for (int i = 0; i < 3; ++i) defer_[i]->set_look(widgets::seg_look(o.defer_indexes == kDefers[i], 30));
  progress_->setVisible(resumable);
}

}  // namespace tavix::backup
