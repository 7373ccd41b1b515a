/*
 * Builds the join builder's window content and keeps it in step with the `JoinBuilder` model.
 * Widget handlers change the model and then call `schedule`, which gathers requests into one
 * `sync` on a later turn of the event loop. `sync` throws away the left column and the top of the
 * right column and builds them anew from the model, while the SQL preview and the limit input live
 * on across rebuilds. The model reaches back through the `host` callbacks set in the constructor.
 * `open_builder` creates the pair and starts the load when there is a session.
 */
#include "join_builder/view.hpp"

#include <algorithm>

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "join_builder/model/step_edits.hpp"
#include "join_builder/picker.hpp"
#include "join_builder/venn.hpp"
#include "keys/dispatch.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/join/explain.hpp"
#include "tavix/session/session.hpp"
#include "theme/font_px.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/spinner.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::join_builder {

using theme::PaletteEntry;
namespace join = tavix_core::join;

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Resolves the entry against the palette in force at the time of the call. The result is a fixed
// string, so a widget keeps its colours until its style sheet is set again. `alpha` multiplies the
// entry's own alpha.
QString rgba(PaletteEntry e, float alpha = 1) {
  QColor c = widgets::Paint(e).resolve(widgets::palette_now());
  return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF() * alpha);
}

// Plain text is forced because labels carry table names, messages and notes; with Qt's automatic
// detection, a string that looks like markup would be rendered as rich text.
QLabel* text(const QString& t, double px, PaletteEntry color, QWidget* parent, int weight = 400) {
  auto* l = new QLabel(t, parent);
  l->setTextFormat(Qt::PlainText);
  // Style sheets drop fractional pixel sizes; the font carries the size.
  theme::set_font_px(*l, px);
  l->setStyleSheet(QString("color: %1; font-weight: %2;").arg(rgba(color)).arg(weight));
  return l;
}

QHBoxLayout* row_of(QWidget* w, int gap, int left = 0) {
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(left, 0, 0, 0);
  h->setSpacing(gap);
  return h;
}

// Changes the opacity and nothing else: a dimmed button stays enabled and still emits clicks, so
// its handler has to cope. `copy`, for one, returns early when there is no SQL.
void dim(QWidget* w, bool dimmed) {
  // An unset property also reads as false, hence the isValid test: the first call falls through
  // and records the state, later calls with the same value leave the effect alone.
  if (w->property("dimmed").toBool() == dimmed && w->property("dimmed").isValid()) return;
  w->setProperty("dimmed", dimmed);
  if (dimmed) {
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(0.5);
    w->setGraphicsEffect(effect);
  } else {
    // The widget owns its effect, and setting null deletes the old one.
    w->setGraphicsEffect(nullptr);
  }
}

// Indexed by the numeric value of `JoinKind`, so the order here must follow the enum. Entries 4 to
// 6 repeat the SQL of 1 to 3, since several kinds share one join keyword.
constexpr std::string_view kSqlBadge[] = {"INNER JOIN", "LEFT JOIN",  "RIGHT JOIN",      "FULL OUTER JOIN",
                                          "LEFT JOIN",  "RIGHT JOIN", "FULL OUTER JOIN", "CROSS JOIN"};

// A step card: a press makes it the active step.
class StepCard : public QWidget {
 public:
  StepCard(std::function<void()> pressed, QWidget* parent) : QWidget(parent), pressed_(std::move(pressed)) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // The base call below still uses this card, so the callback must not delete it. The one passed
    // by `build_step` fits, as it defers the rebuild through `schedule`.
    if (e->button() == Qt::LeftButton) pressed_();
    QWidget::mousePressEvent(e);
  }

 private:
  std::function<void()> pressed_;
};

// A gallery tile.
class Tile : public QWidget {
 public:
  Tile(std::function<void()> clicked, QWidget* parent) : QWidget(parent), clicked_(std::move(clicked)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release inside the tile, so dragging off before letting go cancels the click. The
    // callback comes last, and nothing touches the tile after it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) clicked_();
  }

 private:
  std::function<void()> clicked_;
};

// The scrolled body: as tall as its rows need at their smallest, so the
// preview yields its spare height before the body scrolls.
class Body : public QWidget {
 public:
  using QWidget::QWidget;
  int heightForWidth(int width) const override {
    return std::max(layout()->totalMinimumHeightForWidth(width), minimumHeight());
  }
};

}  // namespace

// Tells the caller whether the editor needs new text: nullopt leaves it untouched. `shown` is the
// last built SQL, not the displayed text, so the placeholder never takes part in the comparison.
// Going from "SELECT 1" to an empty string returns the placeholder line.
std::optional<std::string> preview_update(const std::string& shown, const std::string& built) {
  if (shown == built) return std::nullopt;
  return built.empty() ? std::string("-- Pick the tables to join") : built;
}

// Drops everything up to the last dot: "sales.orders" gives "orders", "db.sales.orders" gives
// "orders" too, and a name without a dot comes back whole.
std::string short_name(const std::string& table) {
  auto dot = table.rfind('.');
  return dot == std::string::npos ? table : table.substr(dot + 1);
}

// Maps the count state to what the hero shows. Without a key there is nothing, not even the
// button. A key with no entry in `counts` gives the bare button, a running count adds dimming and
// a spinner, a finished one gives the sentence and the numbers for the picture, and a message is
// shown as an error. Since results are looked up by key, a result stored under another key does
// not appear.
CountDisplay count_display(const std::optional<std::string>& key, const std::map<std::string, Count>& counts,
                           const std::string& a, const std::string& b) {
  CountDisplay d;
  if (!key) return d;
  d.button = true;
  auto it = counts.find(*key);
  if (it == counts.end()) return d;
  if (it->second.counting()) {
    d.dimmed = true;
    d.spinner = true;
  } else if (const auto* done = it->second.done()) {
    namespace f = tavix_core::fmt;
    d.text = fmt::format("{} {} without a match · {} matched pairs · {} {} without a match", f::count(done->a_only),
                         short_name(a), f::count(done->matched), f::count(done->b_only), short_name(b));
    d.numbers = *done;
  } else if (const auto* m = it->second.message()) {
    d.text = m->text;
    d.error = true;
  }
  return d;
}

JoinBuilderView::JoinBuilderView(std::shared_ptr<JoinBuilder> builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
  setObjectName("join-builder");
  keys::declare_context(this, "JoinBuilder");
  setFocusPolicy(Qt::StrongFocus);
  // Up to 720 high; a shorter window scrolls the body between header and footer.
  setMaximumHeight(kHeight);
  // The builder is shared and can outlive this view, so the callbacks stored in it hold a guarded
  // pointer that turns null when the view dies. Holding the builder's own shared pointer in them
  // would form a cycle and keep it alive.
  QPointer<JoinBuilderView> self(this);
  builder_->host.redraw = [self] {
    if (self) self->schedule();
  };
  builder_->host.focus = [self] {
    if (self) self->setFocus();
  };
  builder_->host.dispatch = [self](keys::Action a) {
    if (self) keys::dispatcher().dispatch(a, self);
  };
  // There is no context object here, so the function runs even if the view has gone by then; it
  // has to guard whatever it captures.
  builder_->host.defer = [](std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); };

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QWidget(this);
  header->setObjectName("jb-header");
  header->setAttribute(Qt::WA_StyledBackground);
  header->setFixedHeight(48);
  // The id selector limits the border to this widget. A bare declaration would be inherited by the
  // labels and icon inside it.
  header->setStyleSheet(QString("QWidget#jb-header { border-bottom: 1px solid %1; }").arg(rgba(PaletteEntry::Border)));
  auto* hl = row_of(header, 10, 16);
  hl->setContentsMargins(16, 0, 16, 0);
  hl->addWidget(widgets::icon("icons/combine.svg", PaletteEntry::Accent, 16, header));
  hl->addWidget(text("Join Builder", 14, PaletteEntry::Text, header, 600));
  subtitle_ = text(qs(fmt::format("{} · learn and build joins: pick tables, choose what to keep", builder_->database)),
                   12, PaletteEntry::TextDim, header);
  subtitle_->setMinimumWidth(0);
  hl->addWidget(subtitle_, 1);
  col->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("jb-body");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new Body(scroll);
  body->setMinimumHeight(kBodyMinimum);
  scroll->setWidget(body);
  auto* bl = row_of(body, 0);
  left_ = new QScrollArea(body);
  left_->setObjectName("jb-left");
  left_->setFixedWidth(440);
  left_->setWidgetResizable(true);
  left_->setFrameShape(QFrame::NoFrame);
  left_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // its rows shrink to fit instead
  left_->setStyleSheet(QString("QScrollArea#jb-left { border-right: 1px solid %1; }").arg(rgba(PaletteEntry::Border)));
  bl->addWidget(left_);
  auto* right = new QWidget(body);
  right->setMinimumWidth(0);
  right_ = new QVBoxLayout(right);
  right_->setContentsMargins(0, 0, 0, 0);
  right_->setSpacing(0);
  bl->addWidget(right, 1);
  col->addWidget(scroll, 1);

  auto* sql_box = new QWidget(right);
  sql_box->setObjectName("jb-sql-box");
  auto* sbl = new QVBoxLayout(sql_box);
  sbl->setContentsMargins(12, 0, 12, 10);
  // Made once and never rebuilt; `sync` replaces its text only when the SQL differs.
  preview_ = new widgets::CodeEditor("sql", sql_box);
  preview_->setObjectName("jb-sql");
  preview_->setReadOnly(true);
  sbl->addWidget(preview_);
  right_->addWidget(sql_box, 1);
  // Parented to the view at first; `build_columns` moves it into the left column on each rebuild
  // and `sync` takes it back out before that column is deleted.
  limit_ = new QLineEdit(this);
  limit_->setObjectName("jb-limit-input");
  limit_->setPlaceholderText(qs(builder_->limit.placeholder()));
  limit_->setText(qs(builder_->limit.text()));
  // textEdited fires for the user's typing and not for setText, so filling the field from code
  // does not write back to the model.
  QObject::connect(limit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    builder_->limit.set_text(t.toStdString());
    schedule();
  });

  auto* footer = new QWidget(this);
  footer->setObjectName("jb-footer");
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(QString("QWidget#jb-footer { border-top: 1px solid %1; }").arg(rgba(PaletteEntry::Border)));
  auto* fl = row_of(footer, 8);
  fl->setContentsMargins(16, 10, 16, 10);
  auto* note =
      text("Nothing runs until you press Run · the SQL is a plain SELECT", 11.5, PaletteEntry::TextDim, footer);
  note->setMinimumWidth(0);
  fl->addWidget(note, 1);
  auto* close = widgets::obtn("jb-close", "Close", footer);
  // Sends the cancel action through the dispatcher with this view as the origin instead of closing
  // anything here.
  QObject::connect(close, &QAbstractButton::clicked, this,
                   [this] { keys::dispatcher().dispatch(keys::Action::MenuCancel, this); });
  auto* copy_btn = widgets::obtn("jb-copy", "Copy", footer);
  QObject::connect(copy_btn, &QAbstractButton::clicked, this, [this] { copy(); });
  auto* insert = widgets::obtn("jb-insert", "Insert into Editor", footer);
  insert->setToolTip("Insert at the cursor as its own statement");
  QObject::connect(insert, &QAbstractButton::clicked, this, [this] { builder_->finish(false); });
  auto* run = widgets::sbtn("jb-run", "Run", PaletteEntry::Accent, theme::Hsla{0, 0, 1, 1}, footer);
  run->setToolTip("Insert into the editor and run it");
  // Same call as Insert, with the flag that also asks for the statement to be run.
  QObject::connect(run, &QAbstractButton::clicked, this, [this] { builder_->finish(true); });
  for (QWidget* w : {static_cast<QWidget*>(close), static_cast<QWidget*>(copy_btn), static_cast<QWidget*>(insert),
                     static_cast<QWidget*>(run)})
    fl->addWidget(w);
  copy_ = copy_btn;
  insert_ = insert;
  run_ = run;
  col->addWidget(footer);
  // Called directly so the view has content when the constructor returns. It has to come last,
  // because `sync` uses the preview, the limit input, both columns and the three footer buttons.
  sync();
}

// The width follows the layout, while the height asks for the maximum set in the constructor; a
// smaller window is absorbed by the scroll area.
QSize JoinBuilderView::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

// Many handlers run inside signals of widgets that `sync` deletes, so rebuilding on the spot would
// destroy the sender under its own call. The zero timer waits until the event has finished, and
// `pending_` folds repeats together: three requests in one handler give one rebuild.
void JoinBuilderView::schedule() {
  if (pending_) return;
  pending_ = true;
  // With `this` as context the timer's call is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a request made while `sync` runs queues another pass instead
    // of being lost.
    pending_ = false;
    sync();
  });
}

// Asks the builder for the SQL afresh instead of taking `shown_sql_`, so an edit whose redraw is
// still pending is included. Empty SQL leaves the clipboard as it was.
void JoinBuilderView::copy() {
  std::string sql = builder_->built().sql;
  if (sql.empty()) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(sql));
  widgets::toast(window(), "Join SQL copied");
}

// Rebuilds everything that depends on the model. The steps are ordered around ownership: the limit
// input leaves the old left column before that column is deleted, and the focus is put back once
// the new one is in place.
void JoinBuilderView::sync() {
  auto built = builder_->built();
  if (auto next = preview_update(shown_sql_, built.sql)) {
    shown_sql_ = built.sql;
    preview_->set_text_utf8(*next);
  }
  bool empty = built.sql.empty();
  for (QWidget* w : {copy_, insert_, run_}) dim(w, empty);

  // Left column: the limit input survives the rebuild, with the focus.
  const bool typing = limit_->hasFocus();
  // Replacing the scroll area's widget deletes the old column with its children, and the input
  // would go with it. The focus is noted beforehand because hiding the input loses it.
  limit_->setParent(this);
  limit_->hide();
  auto* content = new QWidget;
  content->setObjectName("jb-left-content");
  auto* lc = new QVBoxLayout(content);
  lc->setContentsMargins(14, 14, 14, 14);
  lc->setSpacing(18);
  bool loaded = builder_->catalog != nullptr;
  // An error takes precedence over the loading row, which would otherwise keep spinning while the
  // catalogue is null.
  if (builder_->error) {
    auto* e =
        text(qs(fmt::format("Couldn't read the tables: {}", *builder_->error)), 12.5, PaletteEntry::Danger, content);
    e->setObjectName("jb-error");
    e->setWordWrap(true);
    lc->addWidget(e);
  } else if (!loaded) {
    auto* r = new QWidget(content);
    auto* h = row_of(r, 8);
    h->addWidget(new widgets::Spinner(PaletteEntry::Accent, 14, r));
    h->addWidget(text("Reading tables and foreign keys…", 12.5, PaletteEntry::TextMuted, r), 1);
    lc->addWidget(r);
  } else {
    lc->addWidget(build_tables(content));
    lc->addWidget(build_columns(content));
  }
  lc->addStretch(1);
  // The scroll area takes ownership of the new content and deletes the previous one, along with
  // its pickers, menus and buttons.
  left_->setWidget(content);
  // The input is shown again by `build_columns` alone. In the error and loading states it stays
  // hidden, and giving it the focus would send keys to an invisible field.
  if (typing && limit_->isVisibleTo(this)) limit_->setFocus();

  // Right column: hero and gallery (or the placeholder), the SQL header; the preview stays.
  delete right_top_;
  right_top_ = new QWidget;
  auto* rc = new QVBoxLayout(right_top_);
  rc->setContentsMargins(0, 0, 0, 0);
  rc->setSpacing(0);
  if (loaded) {
    // The hero and the gallery index `steps` with `active` unchecked, so this test guards both.
    // With no steps and `active` 0, 0 < 0 fails and the placeholder appears.
    if (builder_->active < builder_->query.steps.size()) {
      rc->addWidget(build_hero(right_top_));
      rc->addWidget(build_gallery(right_top_));
    } else {
      auto* p = text("Add a second table to see how they can be joined.", 12.5, PaletteEntry::TextDim, right_top_);
      p->setObjectName("jb-placeholder");
      p->setContentsMargins(14, 14, 14, 14);
      rc->addWidget(p);
    }
  }
  rc->addWidget(build_sql_header(right_top_));
  // Index 0 puts the rebuilt part above the SQL box, which has stayed in the layout and takes the
  // spare height.
  right_->insertWidget(0, right_top_);
}

QWidget* JoinBuilderView::build_tables(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(widgets::section("Tables", box));
  const auto& pal = widgets::palette_now();
  auto* base = new QWidget(box);
  auto* h = row_of(base, 8);
  h->addWidget(letter("A", pal, base));
  std::weak_ptr<JoinBuilder> weak = builder_;
  // Tables are addressed by position: 0 is the base and step i is position i + 1, which is why the
  // steps ask for `table_choices(i + 1)`. The callback receives the builder as an argument and so
  // needs no capture.
  h->addWidget(picker(
      builder_, "jb-base", qs(builder_->query.base.empty() ? std::string("Choose a table") : builder_->query.base),
      "Search tables", builder_->table_choices(0), [](JoinBuilder& b, const std::string& v) { set_base(b, v); }, 230,
      base));
  h->addWidget(widgets::badge(qs(builder_->query.base_alias), PaletteEntry::TextMuted, base));
  h->addStretch(1);
  h->addWidget(text("FROM", 11, PaletteEntry::TextDim, base));
  col->addWidget(base);
  for (std::size_t i = 0; i < builder_->query.steps.size(); ++i) col->addWidget(build_step(i, box));
  // Counts steps, not tables: two steps mean three tables, so the button still adds a fourth, and
  // with three steps it disappears. Without a base table there is nothing to join to.
  if (!builder_->query.base.empty() && builder_->query.steps.size() <= 2) {
    auto* add = widgets::tbtn("jb-add-table", "icons/plus.svg", "Add table", PaletteEntry::Success, box);
    add->setToolTip("Join another table (up to 4), each with its own join kind");
    QObject::connect(add, &QAbstractButton::clicked, this, [this] {
      builder_->add_table(std::nullopt);
      schedule();
    });
    col->addWidget(add, 0, Qt::AlignLeft);
  }
  return box;
}

// Builds one card from the step at index i. The handlers capture the index, not the step, because
// a reference into `steps` could dangle after the list changes. An edit that adds or removes steps
// or conditions must therefore be followed by a rebuild, or the captured indexes point at the
// wrong entries.
QWidget* JoinBuilderView::build_step(std::size_t i, QWidget* parent) {
  const join::Step& step = builder_->query.steps[i];
  bool active = builder_->active == i;
  auto* card = new StepCard(
      [this, i] {
        // Pressing the card that is already active would otherwise rebuild both columns for no
        // change.
        if (builder_->active == i) return;
        activate_step(*builder_, i);
        schedule();
      },
      parent);
  card->setObjectName(widgets::element_id("jb-step", i));
  // A QWidget subclass without its own paintEvent draws no style sheet box by default; the
  // attribute makes the border and background appear.
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QString("QWidget#%1 { border: 1px solid %2; border-radius: 8px; %3 }")
                          .arg(card->objectName(), rgba(active ? PaletteEntry::BorderStrong : PaletteEntry::Border),
                               active ? "background: " + rgba(PaletteEntry::BgHover) + ";" : QString()));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(6, 6, 6, 6);
  col->setSpacing(6);
  auto* head = new QWidget(card);
  auto* h = row_of(head, 8);
  // The base table holds A, so step 0 becomes B and step 1 becomes C.
  h->addWidget(letter(QString(QChar('A' + static_cast<int>(i) + 1)), widgets::palette_now(), head));
  auto* kind = new QToolButton(head);
  kind->setObjectName(widgets::element_id("jb-kind", i));
  kind->setFixedSize(118, 36);
  kind->setText(qs(kind_texts(step.kind).label));
  kind->setToolTip(qs(kind_texts(step.kind).tooltip));
  kind->setPopupMode(QToolButton::InstantPopup);
  // setMenu does not take ownership, so the menu is made a child of the button and goes away with
  // it on the next rebuild.
  auto* menu = new QMenu(kind);
  menu->setObjectName("dropdown-menu:" + kind->objectName());
  // Relies on the eight kinds having the values 0 to 7 without gaps; a new kind needs this bound,
  // the gallery's loop and the `kSqlBadge` table changed together.
  for (std::uint8_t k = 0; k < 8; ++k) {
    auto jk = static_cast<JoinKind>(k);
    QAction* a = menu->addAction(qs(kind_texts(jk).entry));
    a->setCheckable(true);
    a->setChecked(jk == step.kind);
    QObject::connect(a, &QAction::triggered, this, [this, i, jk] {
      set_kind(*builder_, i, jk);
      schedule();
    });
  }
  kind->setMenu(menu);
  h->addWidget(kind);
  h->addWidget(picker(
      builder_, QString("jb-t%1").arg(i), qs(step.table), "Search tables", builder_->table_choices(i + 1),
      [i](JoinBuilder& b, const std::string& v) { set_step_table(b, i, v); }, 180, head));
  h->addWidget(widgets::badge(qs(step.alias), PaletteEntry::TextMuted, head));
  h->addStretch(1);
  auto* rm = widgets::ibtn(widgets::element_id("jb-rm", i), "icons/x.svg", head);
  rm->setToolTip("Remove this table");
  QObject::connect(rm, &QAbstractButton::clicked, this, [this, i] {
    remove_step(*builder_, i);
    schedule();
  });
  h->addWidget(rm);
  col->addWidget(head);
  // A cross join pairs every row with every other and has no ON clause, so the card ends after its
  // head row.
  if (step.kind == JoinKind::Cross) return card;
  // Computed once per card, as the conditions of a step offer the same columns; each picker gets
  // its own copy.
  auto lefts = left_choices(*builder_, i);
  auto rights = right_choices(*builder_, i);
  for (std::size_t j = 0; j < step.conds.size(); ++j) {
    const join::Cond& c = step.conds[j];
    auto* r = new QWidget(card);
    // The 28 px indent equals the 20 px letter badge plus the head row's 8 px gap, which lines the
    // conditions up with the kind button.
    auto* rl = row_of(r, 6, 28);
    auto* on = text(j == 0 ? "ON" : "AND", 11, PaletteEntry::TextDim, r, 600);
    on->setFixedWidth(30);
    rl->addWidget(on);
    // `left_index` is a table position: 0 means the base and 2 means `steps[1]`. A position past
    // the last step yields an empty alias instead of reading out of bounds.
    std::string left_alias = c.left_index == 0 ? builder_->query.base_alias
                             : c.left_index <= builder_->query.steps.size()
                                 ? builder_->query.steps[c.left_index - 1].alias
                                 : std::string();
    rl->addWidget(picker(
        builder_, QString("jb-l%1-%2").arg(i).arg(j), qs(left_alias + "." + c.left), "Search columns", lefts,
        [i, j](JoinBuilder& b, const std::string& v) { set_left(b, i, j, v); }, 150, r));
    rl->addWidget(text("=", 13, PaletteEntry::TextMuted, r));
    rl->addWidget(picker(
        builder_, QString("jb-r%1-%2").arg(i).arg(j), qs(step.alias + "." + c.right), "Search columns", rights,
        [i, j](JoinBuilder& b, const std::string& v) { set_right(b, i, j, v); }, 150, r));
    auto* rmc = widgets::ibtn(QString("jb-rmc%1-%2").arg(i).arg(j), "icons/x.svg", r);
    rmc->setToolTip("Remove this condition");
    QObject::connect(rmc, &QAbstractButton::clicked, this, [this, i, j] {
      remove_condition(*builder_, i, j);
      schedule();
    });
    rl->addWidget(rmc);
    rl->addStretch(1);
    col->addWidget(r);
  }
  auto* addr = new QWidget(card);
  auto* al = row_of(addr, 6, 28);
  auto* addc = widgets::tbtn(widgets::element_id("jb-addc", i), "icons/plus.svg",
                             step.conds.empty() ? "Condition" : "And", PaletteEntry::TextMuted, addr);
  addc->setToolTip("Add a column pair the rows must match on");
  QObject::connect(addc, &QAbstractButton::clicked, this, [this, i] {
    add_condition(*builder_, i);
    schedule();
  });
  al->addWidget(addc);
  al->addStretch(1);
  col->addWidget(addr);
  return card;
}

QWidget* JoinBuilderView::build_columns(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(widgets::section("Columns", box));
  auto* r = new QWidget(box);
  auto* h = row_of(r, 8);
  auto* segs = widgets::segs(r);
  auto* all = widgets::seg_sized("jb-cols-all", "All columns", !builder_->choose, 36, segs);
  auto* pick = widgets::seg_sized("jb-cols-pick", "Choose…", builder_->choose, 36, segs);
  // Just the mode changes here; `chosen` is left alone, so the marked columns are still there when
  // the user goes back to choosing.
  QObject::connect(all, &QAbstractButton::clicked, this, [this] {
    builder_->choose = false;
    schedule();
  });
  QObject::connect(pick, &QAbstractButton::clicked, this, [this] {
    builder_->choose = true;
    schedule();
  });
  segs->add(all);
  segs->add(pick);
  h->addWidget(segs);
  h->addStretch(1);
  h->addWidget(text("Limit", 12, PaletteEntry::TextMuted, r));
  auto* lbox = new QWidget(r);
  lbox->setObjectName("jb-limit");
  lbox->setFixedWidth(96);
  lbox->setToolTip("Rows to return (empty = no limit). SQL Server writes it as TOP (n)");
  auto* ll = new QVBoxLayout(lbox);
  ll->setContentsMargins(0, 0, 0, 0);
  // Changing the parent hides a widget, so the explicit show below is needed. This call is also
  // what lets `sync` find the input visible and restore its focus.
  limit_->setParent(lbox);
  ll->addWidget(limit_);
  limit_->show();
  h->addWidget(lbox);
  col->addWidget(r);
  if (!builder_->choose) return box;
  // Runs one past the number of steps because position 0 is the base table: two steps give three
  // blocks, at positions 0, 1 and 2.
  for (std::size_t p = 0; p <= builder_->query.steps.size(); ++p) {
    auto* block = new QWidget(box);
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(4);
    auto* hr = new QWidget(block);
    auto* hh = row_of(hr, 6);
    hh->addWidget(widgets::badge(qs(p == 0 ? builder_->query.base_alias : builder_->query.steps[p - 1].alias),
                                 PaletteEntry::TextMuted, hr));
    hh->addWidget(text(qs(builder_->table_at(p)), 11.5, PaletteEntry::TextDim, hr));
    hh->addStretch(1);
    bl->addWidget(hr);
    auto* chips = new QWidget(block);
    auto* flow = new widgets::FlowLayout(4, 4, chips);
    auto cols = builder_->columns_of(p);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      // A choice is the pair of position and column name, so "id" of the base and "id" of the
      // first step are separate, even when both positions hold the same table.
      bool on = std::find(builder_->chosen.begin(), builder_->chosen.end(), std::make_pair(p, cols[k])) !=
                builder_->chosen.end();
      widgets::Look look;
      look.height = 26;
      look.pad_x = 8;
      look.radius = 13;
      look.font_px = 11.5f;
      look.pointer = true;
      look.border = on ? widgets::Paint(PaletteEntry::Accent) : widgets::Paint(PaletteEntry::Border);
      look.text = on ? PaletteEntry::Text : PaletteEntry::TextMuted;
      if (on) {
        look.background = PaletteEntry::Accent;
        look.background_alpha = 0.18f;
      } else {
        look.hover_background = PaletteEntry::BgHover;
      }
      auto* chip = new widgets::Button(look, QString(), qs(cols[k]), chips);
      chip->setObjectName(QString("jb-c%1-%2").arg(p).arg(k));
      chip->setProperty("chosen", on);
      // The name is copied into the handler, since `cols` is a local that is gone by the time of
      // the click.
      QObject::connect(chip, &QAbstractButton::clicked, this, [this, p, name = cols[k]] {
        toggle_chip(*builder_, p, name);
        schedule();
      });
      flow->addWidget(chip);
    }
    bl->addWidget(chips);
    col->addWidget(block);
  }
  return box;
}

// Shows the active step in large form: picture, title, explanation, example and row counts. The
// caller must have checked that `active` is a valid index. Without an active pair the names are
// empty strings, and the widgets are still built.
QWidget* JoinBuilderView::build_hero(QWidget* parent) {
  const join::Step& step = builder_->query.steps[builder_->active];
  auto pair = builder_->active_pair();
  std::string a = pair ? pair->left : std::string(), b = pair ? pair->right : std::string();
  auto key = builder_->count_key();
  CountDisplay d = count_display(key, builder_->counts, a, b);
  auto* hero = new QWidget(parent);
  hero->setObjectName("jb-hero");
  auto* h = row_of(hero, 16);
  h->setContentsMargins(16, 12, 16, 12);
  std::optional<RegionCounts> numbers;
  // Set for a finished count alone; in the other states the picture is drawn without numbers.
  if (d.numbers) numbers = RegionCounts{d.numbers->a_only, d.numbers->matched, d.numbers->b_only};
  auto* v = venn(step.kind, std::make_pair(short_name(a), short_name(b)), numbers, widgets::palette_now(), 280, 150);
  v->setParent(hero);
  h->addWidget(v);
  auto* texts = new QWidget(hero);
  texts->setMinimumWidth(0);
  auto* tc = new QVBoxLayout(texts);
  tc->setContentsMargins(0, 0, 0, 0);
  tc->setSpacing(6);
  auto* title = new QWidget(texts);
  auto* th = row_of(title, 8);
  auto* t = text(qs(kind_texts(step.kind).entry), 16, PaletteEntry::Text, title, 600);
  t->setObjectName("jb-hero-title");
  th->addWidget(t);
  // The remainder keeps the index inside the eight entries of the table.
  th->addWidget(widgets::badge(qs(kSqlBadge[static_cast<std::size_t>(step.kind) % 8]), PaletteEntry::Accent, title));
  th->addStretch(1);
  tc->addWidget(title);
  auto* explain = text(qs(tavix_core::join::explain(step.kind, a, b)), 12.5, PaletteEntry::TextMuted, texts);
  explain->setWordWrap(true);
  tc->addWidget(explain);
  auto* ex = new QWidget(texts);
  auto* eh = row_of(ex, 6);
  eh->addWidget(widgets::icon("icons/lightbulb.svg", PaletteEntry::Accent, 13, ex));
  auto* example = text(qs("“" + tavix_core::join::example(step.kind, a, b) + "”"), 12.5, PaletteEntry::Text, ex, 500);
  example->setWordWrap(true);
  eh->addWidget(example, 1);
  tc->addWidget(ex);
  auto* cr = new QWidget(texts);
  auto* ch = row_of(cr, 8);
  ch->setContentsMargins(0, 4, 0, 0);
  if (d.button) {
    auto* count = widgets::tbtn("jb-count", "icons/calculator.svg", "Count rows", PaletteEntry::TextMuted, cr);
    count->setToolTip("Count the rows in each region with read-only COUNT queries (stopped after 8 s)");
    dim(count, d.dimmed);
    // The redraw after the call lets the row reflect whatever state the call has left in `counts`.
    QObject::connect(count, &QAbstractButton::clicked, this, [this] {
      builder_->count_regions();
      schedule();
    });
    ch->addWidget(count);
  }
  if (d.spinner) ch->addWidget(new widgets::Spinner(PaletteEntry::Accent, 14, cr));
  if (!d.text.empty()) {
    auto* ct = text(qs(d.text), 11.5, d.error ? PaletteEntry::Danger : PaletteEntry::TextMuted, cr);
    ct->setObjectName("jb-count-text");
    ct->setMinimumWidth(0);
    ct->setWordWrap(true);
    ch->addWidget(ct, 1);
  }
  ch->addStretch(1);
  tc->addWidget(cr);
  h->addWidget(texts, 1);
  return hero;
}

// Lays out one tile per join kind, four to a row, with the active step's kind highlighted. Like
// the hero, it needs `active` to be a valid index.
QWidget* JoinBuilderView::build_gallery(QWidget* parent) {
  auto* g = new QWidget(parent);
  auto* grid = new QGridLayout(g);
  grid->setContentsMargins(16, 0, 16, 12);
  grid->setSpacing(8);
  std::size_t active = builder_->active;
  JoinKind current = builder_->query.steps[active].kind;
  auto pair = builder_->active_pair();
  std::string a = pair ? pair->left : std::string(), b = pair ? pair->right : std::string();
  for (std::uint8_t n = 0; n < 8; ++n) {
    auto kind = static_cast<JoinKind>(n);
    bool selected = kind == current;
    auto* tile = new Tile(
        [this, active, kind] {
          // The index was captured when the tile was built, and steps may have been removed since
          // then with the rebuild still pending, so it is checked again before the write.
          if (active < builder_->query.steps.size()) builder_->query.steps[active].kind = kind;
          schedule();
        },
        g);
    tile->setObjectName(widgets::element_id("jb-tile", n));
    tile->setProperty("selected", selected);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setToolTip(qs(tavix_core::join::example(kind, a, b)));
    tile->setStyleSheet(QString("QWidget#%1 { border: 1px solid %2; border-radius: 8px; %3 }")
                            .arg(tile->objectName(), rgba(selected ? PaletteEntry::Accent : PaletteEntry::Border),
                                 selected ? "background: " + rgba(PaletteEntry::Accent, 0.08f) + ";" : QString()));
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(6, 8, 6, 6);
    tl->setSpacing(3);
    // Passing no names selects the small form of the picture, with thinner outlines and a smaller
    // label font.
    auto* v = venn(kind, std::nullopt, std::nullopt, widgets::palette_now(), 64, 38);
    v->setParent(tile);
    tl->addWidget(v, 0, Qt::AlignHCenter);
    tl->addWidget(
        text(qs(kind_texts(kind).label), 11.5, selected ? PaletteEntry::Text : PaletteEntry::TextMuted, tile, 600), 0,
        Qt::AlignHCenter);
    auto* cap = text(qs(kind_texts(kind).tooltip), 10.5, PaletteEntry::TextDim, tile);
    cap->setWordWrap(true);
    cap->setAlignment(Qt::AlignHCenter);
    tl->addWidget(cap);
    tile->setMinimumWidth(0);
    // Ignoring the width hint stops a long caption from widening its column; with the equal
    // stretches set below, the four columns share the width evenly.
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Tile 5 lands in row 1, column 1, both counted from zero.
    grid->addWidget(tile, n / 4, n % 4);
  }
  for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
  return g;
}

// Builds the strip above the preview. `sync` adds it in every state, so it is there while the
// catalogue is still loading.
QWidget* JoinBuilderView::build_sql_header(QWidget* parent) {
  auto* r = new QWidget(parent);
  r->setObjectName("jb-sql-header");
  r->setAttribute(Qt::WA_StyledBackground);
  r->setFixedHeight(30);
  r->setStyleSheet(QString("QWidget#jb-sql-header { border-top: 1px solid %1; }").arg(rgba(PaletteEntry::Border)));
  auto* h = row_of(r, 8);
  h->setContentsMargins(16, 0, 16, 0);
  h->addWidget(widgets::section("SQL", r));
  // MySQL is the fallback for any driver other than the two tested.
  const char* engine = builder_->dialect == Driver::Mssql      ? "SQL Server"
                       : builder_->dialect == Driver::Postgres ? "PostgreSQL"
                                                               : "MySQL";
  h->addWidget(widgets::badge(engine, PaletteEntry::TextMuted, r));
  auto notes = builder_->built().notes;
  if (!notes.empty()) {
    auto* n = new QWidget(r);
    n->setObjectName("jb-note");
    std::string all;
    // Joins the notes with line breaks and none at the front: "x" and "y" give two lines. The
    // strip has room for one, so it shows the first and leaves the full list to the tooltip.
    for (const auto& s : notes) all += (all.empty() ? "" : "\n") + s;
    n->setToolTip(qs(all));
    auto* nh = row_of(n, 5);
    nh->addWidget(widgets::icon("icons/info.svg", PaletteEntry::Warning, 12, n));
    nh->addWidget(text(qs(notes.front()), 11.5, PaletteEntry::Warning, n), 1);
    h->addWidget(n, 1);
  }
  h->addStretch(1);
  return r;
}

// The session's driver overrides the dialect given in the options, and it has to be read before
// the options are moved into the builder. The view is made before the load starts, so its `host`
// callbacks are in place by the time the builder wants a redraw. The result and the view both
// share ownership of the builder.
Opened open_builder(JoinBuilder::Options options, QWidget* parent) {
  Opened o;
  if (options.session) options.dialect = options.session->driver();
  o.builder = std::make_shared<JoinBuilder>(std::move(options));
  o.view = new JoinBuilderView(o.builder, parent);
  if (o.builder->session) o.builder->load(o.view);
  return o;
}

}  // namespace tavix::join_builder
