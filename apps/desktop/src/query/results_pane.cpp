/*
 * Shows a query tab's results as a strip of chips, a stacked body, a bar for staged edits and a
 * footer, all drawn from the model. sync is the central step: it takes a Shape of the model,
 * rebuilds widgets only where that differs from the last one, then refreshes the texts. While the
 * tab is not idle a timer repeats sync, so progress shows without the model having to report it.
 * Choosing a chip or a mode writes to the model first and then syncs. An active index of SIZE_MAX
 * stands for the Messages tab.
 */
#include "query/results_pane.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "keys/action.hpp"
#include "keys/dispatch.hpp"
#include "keys/label.hpp"
#include "query/messages_list.hpp"
#include "query/model/pane_text.hpp"
#include "query/text_result.hpp"
#include "table/edit_bar.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "theme/ui.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::query {

using model::Body;
using theme::PaletteEntry;

namespace {

widgets::Look chip_look(bool active) {
  widgets::Look l;
  l.height = 30;
  l.pad_x = 10;
  l.gap = 6;
  l.radius = 6;
  l.font_px = 12;
  l.pointer = true;
  l.centred = true;
  if (active) {
    l.background = PaletteEntry::BgActive;
    l.text = PaletteEntry::Text;
    l.weight = 500;
  } else {
    l.text = PaletteEntry::TextMuted;
    l.hover_background = PaletteEntry::BgHover;
  }
  return l;
}

// Hands the layout out through row; it belongs to the returned widget and lives no longer than
// that.
QWidget* row_widget(const char* name, int height, QWidget* parent, QHBoxLayout** row) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  w->setFixedHeight(height);
  *row = new QHBoxLayout(w);
  return w;
}

}  // namespace

ResultsPane::ResultsPane(std::shared_ptr<model::QueryTab> tab, QLineEdit* search, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), search_(search) {
  setObjectName("results");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  strip_ = row_widget("result-tabs", 36, this, &strip_row_);
  strip_row_->setContentsMargins(6, 0, 6, 0);
  strip_row_->setSpacing(2);
  column->addWidget(strip_);

  body_ = new QStackedWidget(this);
  messages_ = new MessagesList(body_);
  messages_->on_ask_fix = [this](std::size_t i) {
    // After the click's own handling, and only while the tab lives.
    std::weak_ptr<model::QueryTab> weak = tab_;
    QTimer::singleShot(0, window(), [weak, i] {
      if (auto t = weak.lock()) t->ask_fix(i);
    });
  };
  hint_ = new QWidget(body_);
  hint_->setObjectName("empty-hint");
  {
    auto* v = new QVBoxLayout(hint_);
    v->setSpacing(8);
    v->addStretch(1);
    auto* icon = widgets::icon("terminal", PaletteEntry::BorderStrong, 28, hint_);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    widgets::Look l;
    l.text = PaletteEntry::TextDim;
    l.font_px = 12.5F;
    auto* text = new widgets::Chip(l,
                                   QString::fromStdString("Run a statement with " + keys::label("cmd-enter") +
                                                          "  ·  all with " + keys::label("shift-cmd-enter")),
                                   hint_);
    text->setObjectName("empty-hint-text");
    text->set_wraps(true);
    v->addWidget(text);
    v->addStretch(1);
  }
  plan_ = new QPlainTextEdit(body_);
  plan_->setObjectName("plan");
  plan_->setReadOnly(true);
  plan_->setLineWrapMode(QPlainTextEdit::NoWrap);
  plan_->setFrameShape(QFrame::NoFrame);
  text_ = new TextResult(body_);
  // These are the four fixed pages. Grid pages are added by rebuild, one for each grid that gets
  // shown, and deleted when their grid leaves the views.
  for (QWidget* w :
       {static_cast<QWidget*>(messages_), hint_, static_cast<QWidget*>(plan_), static_cast<QWidget*>(text_)})
    body_->addWidget(w);
  column->addWidget(body_, 1);

  // A lasting place for the edit bar between body and footer. The bar itself is deleted and made
  // anew inside it, so its position in the column never has to be worked out again.
  edit_slot_ = new QWidget(this);
  auto* slot_row = new QVBoxLayout(edit_slot_);
  slot_row->setContentsMargins(0, 0, 0, 0);
  edit_slot_->hide();
  column->addWidget(edit_slot_);

  QHBoxLayout* foot = nullptr;
  auto* footer_row = row_widget("result-footer", 36, this, &foot);
  foot->setContentsMargins(10, 0, 10, 0);
  foot->setSpacing(6);
  spinner_ = new widgets::Spinner(PaletteEntry::Accent, 12, footer_row);
  foot->addWidget(spinner_);
  {
    widgets::Look l;
    l.text = PaletteEntry::TextMuted;
    l.font_px = 11.5F;
    footer_ = new widgets::Chip(l, QString(), footer_row);
  }
  footer_->setObjectName("footer-text");
  foot->addWidget(footer_);
  badge_ = widgets::badge(QString(), PaletteEntry::Success, footer_row);
  badge_->setObjectName("editability");
  foot->addWidget(badge_);
  {
    widgets::Look l;
    l.text = PaletteEntry::TextDim;
    l.font_px = 11.5F;
    l.pad_x = 6;
    l.height = 18;
    readonly_ = new widgets::Chip(l, QString(), footer_row);
    // It shares its object name with badge_; update_texts shows at most one of the two, and
    // badge() returns that one.
    readonly_->setObjectName("editability");
    // The footer's own text stays whole; the reason yields first.
    readonly_->set_elides(true);
    foot->addWidget(readonly_, 1);
  }
  foot->addStretch(1);
  export_ = widgets::tbtn("export", "share-2", "Export", PaletteEntry::Accent, footer_row);
  export_->setToolTip("Export or copy this result: CSV, Excel, JSON, SQL…");
  // The button is hidden without a result, but the views can change between the last sync and the
  // click, so the index is checked again.
  connect(export_, &QAbstractButton::clicked, this, [this] {
    if (tab_->active < tab_->views().size()) tab_->env().export_grid(*tab_->views()[tab_->active].grid);
  });
  foot->addWidget(export_);
  column->addWidget(footer_row);

  ticks_ = new QTimer(this);
  // About 60 syncs a second. The timer is not started here; sync starts and stops it.
  ticks_->setInterval(16);
  connect(ticks_, &QTimer::timeout, this, [this] {
    sync();
    if (on_tick) on_tick();
  });
  // This comes last because it uses the widgets and the timer made above. With no shape stored
  // yet, it builds the strip and the edit slot, picks a page and fills the texts.
  sync();
}

// Collects what decides which widgets exist and which page shows. Values that change while a query
// runs, such as the footer text or the match count, stay out of it; otherwise each tick could
// rebuild the strip under the user's pointer.
ResultsPane::Shape ResultsPane::shape() const {
  Shape s;
  for (const auto& v : tab_->views()) {
    s.plans.push_back(v.plan);
    s.running.push_back(v.result->running());
  }
  // An index past the end counts as Messages: with two views, an active of 3 becomes SIZE_MAX. The
  // code after this can index the views whenever active is not SIZE_MAX.
  s.active = tab_->active < tab_->views().size() ? tab_->active : SIZE_MAX;
  s.mode = tab_->result_mode;
  s.body = static_cast<int>(model::body_of(*tab_));
  s.error = model::any_error(tab_->results());
  if (s.active != SIZE_MAX) {
    const auto& g = *tab_->views()[s.active].grid;
    s.changes = g.edits ? g.edits->count() : 0;
  }
  return s;
}

// The rebuild comes before the texts because it may replace the chips and buttons that
// update_texts writes to. The timer is dealt with last, so the call that finds the tab idle has
// already drawn before the ticks stop.
void ResultsPane::sync() {
  const Shape now = shape();
  if (!shape_ || !(*shape_ == now)) rebuild(now);
  update_texts();
  if (tab_->idle()) {
    ticks_->stop();
  } else if (!ticks_->isActive()) {
    ticks_->start();
  }
}

std::vector<widgets::Button*> ResultsPane::chips() const { return chips_; }

widgets::Chip* ResultsPane::badge() const {
  // isHidden reads the widget's own flag, so the answer is right even while the whole pane is not
  // on screen.
  if (!badge_->isHidden()) return badge_;
  return readonly_->isHidden() ? nullptr : readonly_;
}

QWidget* ResultsPane::current_body() const { return body_->currentWidget(); }

grid::GridView* ResultsPane::grid_view(const grid::DataGrid* grid) const {
  // A lookup with find adds no entry for an unknown grid, which the subscript used in rebuild
  // would do.
  auto it = grids_.find(grid);
  return it == grids_.end() ? nullptr : it->second;
}

// Takes a view index, or SIZE_MAX for Messages. The pane is synced before on_selection, so
// listeners see the new choice in place.
void ResultsPane::choose(std::size_t active) {
  tab_->active = active;
  sync();
  if (on_selection) on_selection();
}

widgets::Look ResultsPane::matches_look(bool none) {
  widgets::Look l;
  l.text = none ? PaletteEntry::Warning : PaletteEntry::TextMuted;
  l.font_px = 11.5F;
  l.pad_x = 4;
  return l;
}

// Empties the strip and fills it again for the given shape. matches_ is cleared first because the
// loop deletes the chip it points to.
void ResultsPane::build_strip(const Shape& s) {
  matches_ = nullptr;
  // takeAt hands the item over to the caller, so the item is deleted as well as its widget.
  // Stretches and spacings are items without a widget.
  while (auto* item = strip_row_->takeAt(0)) {
    if (auto* w = item->widget()) {
      // The search field is passed in from outside and used again, so it is only detached; its
      // text survives the rebuild.
      if (w == search_) {
        w->setParent(nullptr);
      } else {
        delete w;
      }
    }
    delete item;
  }
  chips_.clear();
  const auto labels = model::chip_labels(tab_->views());
  // There must be no more labels than views: i indexes s.running here and becomes the active index
  // on a click.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* chip = new widgets::Button(chip_look(s.active == i), QString(), QString::fromStdString(labels[i]), strip_);
    chip->setObjectName(widgets::element_id("rtab", i));
    if (s.running[i]) {
      auto* row = new QHBoxLayout(chip);
      row->setContentsMargins(0, 0, 6, 0);
      row->addStretch(1);
      row->addWidget(new widgets::Spinner(PaletteEntry::Accent, 10, chip));
      // The extra 18 px make room beside the label for the spinner and its 6 px right margin.
      chip->setMinimumWidth(chip->sizeHint().width() + 18);
    }
    connect(chip, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    strip_row_->addWidget(chip);
    chips_.push_back(chip);
  }
  auto* msg = new widgets::Button(chip_look(s.active == SIZE_MAX), QString(), "Messages", strip_);
  msg->setObjectName("rtab-msg");
  if (s.error) {
    auto* row = new QHBoxLayout(msg);
    row->setContentsMargins(0, 0, 6, 0);
    row->addStretch(1);
    auto* dot = widgets::dot(PaletteEntry::Danger, 6, msg);
    dot->setObjectName("messages-error");
    row->addWidget(dot, 0, Qt::AlignVCenter);
    msg->setMinimumWidth(msg->sizeHint().width() + 12);
  }
  connect(msg, &QAbstractButton::clicked, this, [this] { choose(SIZE_MAX); });
  strip_row_->addWidget(msg);
  chips_.push_back(msg);
  strip_row_->addStretch(1);
  // Messages has no search, mode switch or match count. matches_ stays null here, and update_texts
  // skips the count because of that.
  if (s.active == SIZE_MAX) {
    search_->hide();
    return;
  }
  if (s.mode == model::ResultMode::Text) {
    auto* copy = widgets::tbtn("copy-all", "copy", "Copy all", PaletteEntry::TextMuted, strip_);
    copy->setToolTip("Copy the whole result as a text table");
    connect(copy, &QAbstractButton::clicked, this, [this] { tab_->env().copy_all(); });
    strip_row_->addWidget(copy);
  }
  matches_ = new widgets::Chip(matches_look(false), QString(), strip_);
  matches_->setObjectName("matches");
  // Stays hidden until update_texts finds a filter on the active grid.
  matches_->hide();
  strip_row_->addWidget(matches_);
  auto* segs = widgets::segs(strip_);
  const bool grid_mode = s.mode == model::ResultMode::Grid;
  auto* grid_seg = widgets::seg_sized("mode-grid", "Grid", grid_mode, 30, segs);
  auto* text_seg = widgets::seg_sized("mode-text", "Text", !grid_mode, 30, segs);
  segs->add(grid_seg);
  segs->add(text_seg);
  connect(grid_seg, &QAbstractButton::clicked, this, [this] {
    tab_->result_mode = model::ResultMode::Grid;
    sync();
  });
  connect(text_seg, &QAbstractButton::clicked, this, [this] {
    tab_->result_mode = model::ResultMode::Text;
    sync();
    // Focus is set after sync, once the stack has had the chance to switch to the text page.
    text_->setFocus();
  });
  strip_row_->addWidget(segs);
  strip_row_->addSpacing(6);
  search_->setParent(strip_);
  // 200 px where the strip has room; narrower (not cut off) where it has not.
  search_->setMinimumWidth(120);
  search_->setMaximumWidth(200);
  search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  strip_row_->addWidget(search_, 1);
  // Changing a widget's parent hides it, so the field must be shown again after each move.
  search_->show();
}

// Makes the bar anew for each count, since the count is given when the bar is created. commit_ is
// a child of the bar and has to be cleared along with it, because update_texts uses it whenever it
// is not null. With no changes the slot is hidden and no bar is made.
void ResultsPane::build_edit_bar(std::size_t changes) {
  delete edit_bar_;
  edit_bar_ = nullptr;
  commit_ = nullptr;
  edit_slot_->setVisible(changes > 0);
  if (changes == 0) return;
  edit_bar_ = table::edit_bar(changes, edit_slot_);
  edit_slot_->layout()->addWidget(edit_bar_);
  // The cast relies on table::edit_bar giving its widget a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(edit_bar_->layout());
  auto* preview = widgets::obtn("e-preview", "Preview SQL", edit_bar_);
  connect(preview, &QAbstractButton::clicked, this, [this] {
    if (tab_->active < tab_->views().size()) tab_->env().preview(*tab_->views()[tab_->active].grid);
  });
  auto* discard = widgets::obtn("e-discard", "Discard", edit_bar_);
  connect(discard, &QAbstractButton::clicked, this, [this] { tab_->discard_edits(); });
  commit_ = widgets::sbtn("e-commit", QString::fromStdString("Commit  " + keys::label("cmd-s")), PaletteEntry::Accent,
                          PaletteEntry::Text, edit_bar_);
  // The same path as the key: the workspace commits its active tab.
  connect(commit_, &QAbstractButton::clicked, this,
          [this] { keys::dispatcher().dispatch(keys::Action::CommitEdits, this); });
  row->addWidget(preview);
  row->addWidget(discard);
  row->addWidget(commit_);
}

// Rebuilds only the parts whose inputs changed. When the staged edits go from 1 to 2, the bar is
// made anew but the strip, with the search field and its focus, is left alone. A new Shape field
// that affects the strip or the bar must be added to the matching comparison too.
void ResultsPane::rebuild(const Shape& s) {
  ++rebuilds_;
  const bool strip_changed = !shape_ || shape_->plans != s.plans || shape_->running != s.running ||
                             shape_->active != s.active || shape_->mode != s.mode || shape_->error != s.error;
  const bool bar_changed = !shape_ || shape_->changes != s.changes || shape_->active != s.active;
  // Both comparisons need the previous shape, so it is replaced only after them.
  shape_ = s;
  if (strip_changed) build_strip(s);
  if (bar_changed) build_edit_bar(s.changes);
  // Grid views follow the views; those of an earlier run go.
  auto& views = tab_->views();
  // The keys are compared as addresses and never dereferenced, since the grid behind one may be
  // gone. Views of grids still listed are kept, so switching between results does not build them
  // again. erase returns the next entry, which is why only the other branch advances.
  for (auto it = grids_.begin(); it != grids_.end();) {
    const bool live = std::any_of(views.begin(), views.end(), [&](const auto& v) { return v.grid.get() == it->first; });
    if (live) {
      ++it;
    } else {
      delete it->second;
      it = grids_.erase(it);
    }
  }
  // The grid, plan and text cases index the views with s.active, so body_of may choose them only
  // when a result is active.
  switch (static_cast<Body>(s.body)) {
    case Body::Grid: {
      const auto& grid = views[s.active].grid;
      // A reference to the map's slot: for a new grid the slot starts as null, and the assignment
      // below stores the view in the map.
      auto*& view = grids_[grid.get()];
      if (!view) {
        view = new grid::GridView(grid, body_);
        body_->addWidget(view);
      }
      body_->setCurrentWidget(view);
      break;
    }
    case Body::Plan: {
      const void* result = views[s.active].result.get();
      // The text is set only for another result than the one last shown, because setting it again
      // would lose the scroll position.
      if (plan_of_ != result) {
        plan_of_ = result;
        QString text;
        for (const auto& line : model::plan_lines(*views[s.active].result)) text += QString::fromStdString(line) + '\n';
        // Drops the newline after the last line: lines a and b are joined as "a\nb\n" and end as
        // "a\nb". Without lines there is nothing to cut.
        if (!text.isEmpty()) text.chop(1);
        plan_->setPlainText(text);
      }
      body_->setCurrentWidget(plan_);
      break;
    }
    case Body::Text:
      text_->bind(views[s.active].result, views[s.active].grid, views[s.active].text);
      body_->setCurrentWidget(text_);
      break;
    case Body::Messages:
      body_->setCurrentWidget(messages_);
      break;
    case Body::Empty:
      body_->setCurrentWidget(hint_);
      break;
  }
}

// Runs on each sync, so several times a second during a run; it changes existing widgets and
// replaces one only when the match chip's colour flips.
void ResultsPane::update_texts() {
  const auto now = model::PaneClock::now();
  footer_->setText(QString::fromStdString(model::footer_text(*tab_, now)));
  const bool result_tab = tab_->active < tab_->views().size();
  spinner_->setVisible(result_tab && tab_->views()[tab_->active].result->running());
  export_->setVisible(result_tab);
  std::optional<std::string> badge;
  if (result_tab) badge = model::badge_text(tab_->views()[tab_->active].editability);
  const bool editable =
      result_tab && tab_->views()[tab_->active].editability.state == model::Editability::State::Editable;
  // Editable results use badge_ and the others readonly_, whose text may be shortened. Without a
  // badge text both end up hidden.
  widgets::Chip* shown = editable ? badge_ : readonly_;
  (editable ? readonly_ : badge_)->hide();
  shown->setVisible(badge.has_value());
  if (badge) shown->setText(QString::fromStdString(*badge));
  if (commit_) {
    // The effect is made once for each commit button, which then owns it; a rebuilt bar starts
    // without one. A running commit only dims the button, so it needs no place in the Shape.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(commit_->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(commit_);
      commit_->setGraphicsEffect(effect);
    }
    effect->setOpacity(tab_->committing ? 0.6 : 1.0);
  }
  // The list is filled only while it is the current page. Switching to it still shows current
  // messages, since rebuild selects the page earlier in the same sync.
  if (body_->currentWidget() == messages_) messages_->set_results(tab_->messages());
  if (body_->currentWidget() == text_) text_->update();
  if (matches_) {
    const grid::DataGrid* g = result_tab ? tab_->views()[tab_->active].grid.get() : nullptr;
    // No filter_rows means no filter, and the count is hidden. An empty filter_rows is a filter
    // that found nothing and shows "0 matches" in the warning colour.
    const bool shown = g && g->filter_rows;
    if (shown) {
      const std::size_t n = g->filter_rows->size();
      const QString text = QString::fromStdString(tavix_core::fmt::count(n) + " matches");
      // Comparing the text first spares unchanged counts any work on each tick.
      if (matches_->text() != text) {
        // The colour is part of the look: a new chip when it flips.
        const bool none = n == 0;
        // Going from 3 matches to 0, the old look is muted while none is true, so the chip is
        // replaced by one in the warning colour. From 3 to 5 only the text changes.
        if ((matches_->look().text == PaletteEntry::Warning) != none) {
          auto* fresh = new widgets::Chip(matches_look(none), text, strip_);
          fresh->setObjectName("matches");
          strip_row_->replaceWidget(matches_, fresh);
          delete matches_;
          matches_ = fresh;
        }
        matches_->setText(text);
      }
    }
    matches_->setVisible(shown);
  }
}

}  // namespace tavix::query
