/*
 * Builds the button strip of a query tab and keeps its labels and run state in step with the tab.
 * Clicks go straight to the tab for running, stopping, formatting and explaining, while those that
 * go through the tab's env() are deferred to the event loop. sync() reads the tab afresh each
 * time, so it can be called at any moment after construction. Callbacks that may run later hold
 * the tab weakly and do nothing once it is gone.
 */
#include "query/toolbar.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "keys/label.hpp"
#include "query/model/pane_text.hpp"
#include "query/model/query_tab.hpp"
#include "tavix/session/execution.hpp"
#include "widgets/overflow_row.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::query {

using theme::PaletteEntry;

namespace {
// The keystroke is only shown in the tip; nothing is bound to it here.
QString tip_with(const char* text, const char* keystroke) {
  return QString::fromStdString(std::string(text) + "  " + keys::label(keystroke));
}
}  // namespace

// Runs `fn` once the current event is done. The timer belongs to the window rather than the
// toolbar, so the call still happens if the toolbar goes first, but not after the window is
// destroyed. A plain function pointer can't capture the toolbar, which keeps `fn` from touching a
// deleted one.
void Toolbar::later(void (*fn)(model::QueryTab&)) {
  std::weak_ptr<model::QueryTab> weak = tab_;
  QTimer::singleShot(0, window(), [weak, fn] {
    if (auto t = weak.lock()) fn(*t);
  });
}

Toolbar::Toolbar(std::shared_ptr<model::QueryTab> tab, QWidget* parent) : QWidget(parent), tab_(std::move(tab)) {
  setObjectName("query-toolbar");
  setFixedHeight(36);
  // A narrow tab cuts the strip at its right end; "tb-more" lists the rest.
  bar_ = new widgets::OverflowRow("tb-more", this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 4, 0);
  outer->addWidget(bar_);
  QWidget* strip = bar_->strip();
  QHBoxLayout* row = bar_->row();
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(2);
  // Adds a button at the end of the row and registers it with the overflow bar, so the order of
  // these calls is the order on screen. The fixed size policy keeps a narrow row from squeezing
  // buttons.
  auto button = [&](const char* id, const char* icon, const char* label, PaletteEntry color, const QString& tip) {
    auto* b = widgets::tbtn(id, icon, label, color, strip);
    b->setToolTip(tip);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(b);
    bar_->track(b);
    return b;
  };
  auto* run = button("run", "play", "Run", PaletteEntry::Success, tip_with("Run statement at cursor", "cmd-enter"));
  connect(run, &QAbstractButton::clicked, this, [this] { tab_->run_statement(); });
  auto* all = button("run-all", "fast-forward", "All", PaletteEntry::Success,
                     tip_with("Run all statements", "shift-cmd-enter"));
  connect(all, &QAbstractButton::clicked, this, [this] { tab_->run_all(); });
  stop_ = button("stop", "square", "Stop", PaletteEntry::TextDim, tip_with("Stop", "cmd-."));
  connect(stop_, &QAbstractButton::clicked, this, [this] { tab_->stop(); });
  row->addWidget(widgets::vsep(strip));
  auto* format =
      button("format", "wand-sparkles", "Format", PaletteEntry::TextMuted, tip_with("Format SQL", "shift-cmd-f"));
  connect(format, &QAbstractButton::clicked, this, [this] { tab_->format(); });
  auto* explain = button("explain", "info", "Explain", PaletteEntry::TextMuted, tip_with("EXPLAIN plan", "cmd-e"));
  connect(explain, &QAbstractButton::clicked, this, [this] { tab_->explain(); });
  auto* join = button("join-builder", "combine", "Join", PaletteEntry::TextMuted,
                      "Join Builder: build a join visually, with diagrams of every join kind");
  connect(join, &QAbstractButton::clicked, this, [this] { later([](model::QueryTab& t) { t.env().join(); }); });
  auto* save = button("save-query", "bookmark", "Save…", PaletteEntry::TextMuted,
                      tip_with("Save query to a folder", "shift-cmd-s"));
  connect(save, &QAbstractButton::clicked, this, [this] { later([](model::QueryTab& t) { t.env().save(); }); });
  auto* library =
      button("library", "clock", "History", PaletteEntry::TextMuted, tip_with("History and saved queries", "cmd-y"));
  connect(library, &QAbstractButton::clicked, this, [this] { later([](model::QueryTab& t) { t.env().library(); }); });
  auto* ai = button("ask-ai", "sparkles", "Ask AI", PaletteEntry::Accent,
                    tip_with("AI assistant: write, explain, optimize or fix SQL", "cmd-j"));
  connect(ai, &QAbstractButton::clicked, this, [this] { later([](model::QueryTab& t) { t.env().ai(); }); });
  row->addWidget(widgets::vsep(strip));
  // Made without the helper because it has neither icon nor tip, so it has to be added and tracked
  // by hand. Its text comes from sync().
  limit_ = widgets::tbtn("limit", "", QString(), PaletteEntry::TextMuted, strip);
  limit_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(limit_, &QAbstractButton::clicked, this, [this] { open_limit_menu(); });
  row->addWidget(limit_);
  bar_->track(limit_);
  database_ = button("dbchip", "database", "", PaletteEntry::TextMuted, tip_with("Switch database", "shift-cmd-d"));
  connect(database_, &QAbstractButton::clicked, this, [this] { open_database_menu(); });
  // The stretch takes the spare width and pushes the running indicator to the right end.
  row->addStretch(1);
  running_ = new QWidget(strip);
  running_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  running_->setObjectName("running");
  auto* run_row = new QHBoxLayout(running_);
  run_row->setContentsMargins(0, 0, 0, 0);
  run_row->setSpacing(6);
  run_row->addWidget(new widgets::Spinner(PaletteEntry::Accent, 14, running_));
  widgets::Look look;
  look.text = PaletteEntry::TextMuted;
  look.font_px = 12;
  running_text_ = new widgets::Chip(look, QString(), running_);
  run_row->addWidget(running_text_);
  row->addWidget(running_);
  // Has to come last: it uses the stop, limit, database and running widgets created above.
  sync();
}

void Toolbar::sync() {
  limit_->setText(QString::fromStdString(model::limit_label(tab_->limit)));
  database_->setText(QString::fromStdString(model::database_label(tab_->database())));
  // No text means that nothing runs, so this one value decides both the indicator's visibility and
  // the look of Stop.
  const auto text = model::running_text(*tab_, model::PaneClock::now());
  const bool running = text.has_value();
  running_->setVisible(running);
  if (text) running_text_->setText(QString::fromStdString(*text));
  // The look changes only when the run state flips, so frequent calls don't replace the effect
  // each time. The check for a missing effect makes the first call set it whatever the flag's
  // starting value.
  if (running != was_running_ || !stop_->graphicsEffect()) {
    was_running_ = running;
    auto look = stop_->look();
    look.icon = running ? PaletteEntry::Danger : PaletteEntry::TextDim;
    stop_->set_look(look);
    auto* effect = new QGraphicsOpacityEffect(stop_);
    effect->setOpacity(running ? 1.0 : 0.5);
    // The button takes ownership and deletes the effect it had before, which is why a new one is
    // made for each change.
    stop_->setGraphicsEffect(effect);
  }
  // New text changes the size hint of a fixed-size button, so the layout must be told to ask
  // again.
  limit_->updateGeometry();
  database_->updateGeometry();
  // Deferred so that pending layout work can run before the overflow is worked out. With the bar
  // as context, the call is dropped if the bar is deleted first.
  QTimer::singleShot(0, bar_, [bar = bar_] { bar->update_overflow(); });
}

void Toolbar::open_limit_menu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("limit-menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // popup() returns at once, so the actions fire after this function has ended. They therefore
  // hold the tab weakly and copy the item's value instead of referring to the loop variable.
  std::weak_ptr<model::QueryTab> weak = tab_;
  for (const auto& item : model::limit_items(tab_->limit)) {
    QAction* a = menu->addAction(QString::fromStdString(item.label));
    a->setCheckable(true);
    a->setChecked(item.checked);
    connect(a, &QAction::triggered, this, [this, weak, value = item.value] {
      if (auto t = weak.lock()) {
        t->limit = value;
        // Shows the new limit on the button without waiting for another sync.
        sync();
      }
    });
  }
  // The menu hangs from the widget the overflow bar names for this button, with its top left
  // corner at that widget's bottom left.
  QWidget* at = bar_->anchor_for(limit_);
  menu->popup(at->mapToGlobal(QPoint(0, at->height())));
}

void Toolbar::open_database_menu() {
  widgets::PopupList::Options options;
  options.search = false;
  options.max_height = 420;
  auto* popup = new widgets::PopupList(options, this);
  popup->setObjectName("database-menu");
  popup->setAttribute(Qt::WA_DeleteOnClose);
  std::vector<widgets::PopupRow> rows;
  // Rows are built in the order of this list, so a chosen row index is also an index into it.
  const auto names = tab_->databases();
  for (const auto& name : names) {
    widgets::PopupRow r;
    r.label = QString::fromStdString(name);
    if (name == tab_->database()) r.icon = "check";
    rows.push_back(std::move(r));
  }
  popup->set_rows(std::move(rows));
  std::weak_ptr<model::QueryTab> weak = tab_;
  // The handler keeps its own copy of the names, so an index still means the row the user saw even
  // if the tab's list changes while the popup is open. With three names, 0 to 2 are accepted, and
  // -1 or 3 does nothing.
  connect(popup, &widgets::PopupList::chosen, this, [weak, names](int index) {
    if (auto t = weak.lock(); t && index >= 0 && static_cast<std::size_t>(index) < names.size())
      t->use_database(names[static_cast<std::size_t>(index)]);
  });
  popup->open_below(bar_->anchor_for(database_));
}

}  // namespace tavix::query
