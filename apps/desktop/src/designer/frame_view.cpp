// The designer view's frame below the toolbar: the section body, the issues
// panel, the status line, the SQL preview and the confirmation overlay.

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "designer/bits.hpp"
#include "designer/columns_view.hpp"
#include "designer/designer_view.hpp"
#include "designer/keys_view.hpp"
#include "designer/model/frame.hpp"
#include "designer/options_view.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

// The text is shown as plain text, so a name or message with `<` or `&` in it appears as written.
// The colour is looked up once, when the label is made.
QLabel* label(const QString& text, int px, PaletteEntry entry, QWidget* parent, int weight = 400) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color(entry));
  l->setPalette(pal);
  return l;
}

// Empties a layout before a sync fills it again. `takeAt(0)` hands each item to the caller, and
// deleting an item does not delete its widget, so the two are disposed of separately. A stretch
// has no widget and only its item goes. Nested layouts are not descended into; widgets placed in
// one would stay.
void clear_layout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the tree at once (lookups by id see only the new one), deleted
      // later (it may be the sender of the click that rebuilt it).
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

/// A strip painted in one colour with a 1 px top border in another.
class Strip : public QWidget {
 public:
  // Both colours are plain fields: writing them does not repaint, so code that changes them on a
  // visible strip has to call `update()`.
  explicit Strip(QWidget* parent) : QWidget(parent) {}
  QColor fill;
  QColor top;

 protected:
  // The border row is drawn over the fill, not beside it. A layout on the strip needs a top margin
  // of at least 1 to keep children off it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill);
    p.fillRect(QRect(0, 0, width(), 1), top);
  }
};

/// An issue row: a click runs the jump.
class IssueRow : public QWidget {
 public:
  IssueRow(std::function<void()> on_click, QWidget* parent) : QWidget(parent), on_click_(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The handler may rebuild the issues panel and so discard this very row. `clear_layout` defers
  // the deletion, which keeps the row and its stored closure alive until the call returns; a
  // direct delete there would destroy the closure while it runs.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_click_) on_click_();
  }

 private:
  std::function<void()> on_click_;
};

/// The black veil at 0.45 over the whole designer.
class Veil : public QWidget {
 public:
  explicit Veil(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Alpha 115 of 255 gives the 0.45.
    p.fillRect(rect(), QColor(0, 0, 0, 115));
  }
};

}  // namespace

// Needs `editor_` to exist. Top to bottom the column gets the body, issues, status and SQL panel;
// only the body has a stretch, so it takes the height the others leave. Contents that depend on
// the model are left to the sync methods.
void DesignerView::build_frame(QVBoxLayout* column) {
  body_ = new QStackedWidget(editor_);
  body_->setObjectName("d-body");
  body_->setMinimumHeight(0);
  const char* pages[4] = {"d-section-columns", "d-section-indexes", "d-section-fks", "d-section-options"};
  for (const char* name : pages) {
    auto* page = new QWidget(body_);
    page->setObjectName(name);
    // A layout constructed with a widget installs itself on it, which is why the next line can
    // reach it through `page->layout()`.
    new QVBoxLayout(page);
    page->layout()->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(page);
  }
  column->addWidget(body_, 1);
  // The column grid keeps its cells' widths: narrower than them, it scrolls
  // sideways instead of drawing cells over each other.
  auto* wide = new QScrollArea(section_page(Section::Columns));
  wide->setObjectName("d-col-wide");
  wide->setFrameShape(QFrame::NoFrame);
  // Resizable means the grid is stretched to the area while there is room, and the sideways bar
  // appears only once the area is narrower than the grid's minimum width.
  wide->setWidgetResizable(true);
  wide->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  columns_ = new ColumnsSection(this, wide);
  wide->setWidget(columns_);
  section_page(Section::Columns)->layout()->addWidget(wide);
  // So do the index and key lists, their header with them.
  auto sideways = [](const char* id, QWidget* page) {
    // The area is returned empty: the section is made with it as parent and then handed over with
    // `setWidget`, which takes ownership.
    auto* area = new QScrollArea(page);
    area->setObjectName(id);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->layout()->addWidget(area);
    return area;
  };
  auto* ix_wide = sideways("d-ix-wide", section_page(Section::Indexes));
  indexes_ = new KeysSection(this, KeysSection::What::Indexes, ix_wide);
  ix_wide->setWidget(indexes_);
  auto* fk_wide = sideways("d-fk-wide", section_page(Section::ForeignKeys));
  fks_ = new KeysSection(this, KeysSection::What::ForeignKeys, fk_wide);
  fk_wide->setWidget(fks_);
  options_ = new OptionsSection(this, section_page(Section::Options));
  section_page(Section::Options)->layout()->addWidget(options_);

  // Held as a `Strip` first because `issues_` is a plain `QWidget*` and could not reach the two
  // colours.
  auto* issues = new Strip(editor_);
  issues->fill = color(PaletteEntry::BgPanel);
  issues->top = color(PaletteEntry::Border);
  issues_ = issues;
  issues_->setObjectName("d-issues");
  auto* il = new QVBoxLayout(issues_);
  il->setContentsMargins(12, 7, 12, 6);
  il->setSpacing(4);
  column->addWidget(issues_);

  // No colours are set here, since they depend on how the apply went; `sync_status` sets them
  // before it fills the strip.
  status_ = new Strip(editor_);
  status_->setObjectName("d-status");
  auto* sl = new QHBoxLayout(status_);
  sl->setContentsMargins(12, 8, 12, 7);
  sl->setSpacing(8);
  column->addWidget(status_);

  auto* sql = new Strip(editor_);
  sql->fill = color(PaletteEntry::BgPanel);
  sql->top = color(PaletteEntry::Border);
  sql_panel_ = sql;
  sql_panel_->setObjectName("d-sql-panel");
  // Of the 190 px, 1 is the top margin that keeps the border visible and 28 the header, which
  // leaves 161 for the editor.
  sql_panel_->setFixedHeight(190);
  auto* pl = new QVBoxLayout(sql_panel_);
  pl->setContentsMargins(0, 1, 0, 0);
  pl->setSpacing(0);
  auto* head = new QWidget(sql_panel_);
  head->setFixedHeight(28);
  auto* hl = new QHBoxLayout(head);
  hl->setContentsMargins(10, 0, 10, 0);
  hl->setSpacing(8);
  hl->addWidget(widgets::section("SQL preview", head));
  sql_count_ = label({}, 11, PaletteEntry::TextDim, head);
  sql_count_->setObjectName("d-sql-count");
  hl->addWidget(sql_count_);
  hl->addStretch(1);
  auto* copy = widgets::tbtn("d-copy", "copy", "Copy", PaletteEntry::TextMuted, head);
  // The statements are read at the click, not when the button is made, and from the model, so
  // copying does not depend on the editor.
  connect(copy, &QAbstractButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(qs(copy_text(model_.statements))); });
  hl->addWidget(copy);
  pl->addWidget(head);
  auto* body = new QWidget(sql_panel_);
  // Stays empty until the preview is first shown, when `sync_sql` creates the editor in it.
  sql_body_ = new QVBoxLayout(body);
  sql_body_->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(body, 1);
  column->addWidget(sql_panel_);

  // A child of the editor screen but not in its column, because it has to cover the other parts.
  // No layout sizes it, so `resizeEvent` and `sync_confirm` set its geometry by hand.
  overlay_ = new Veil(editor_);
  overlay_->setObjectName("d-confirm-overlay");
  auto* ol = new QVBoxLayout(overlay_);
  ol->setAlignment(Qt::AlignCenter);
  overlay_->hide();
}

void DesignerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The overlay is null until `build_frame` has run, and a resize can come earlier. `rect()`
  // starts at 0,0, which is what a child of `editor_` needs.
  if (overlay_) overlay_->setGeometry(editor_->rect());
}

void DesignerView::sync_issues() {
  const IssuesPanel panel = issues_panel(model_);
  auto* layout = issues_->layout();
  // Cleared even when there are no issues, so the hidden panel holds no old rows.
  clear_layout(layout);
  issues_->setVisible(!panel.empty());
  for (std::size_t k = 0; k < panel.rows.size(); ++k) {
    const ddl::Issue& issue = panel.rows[k];
    const bool error = issue.severity == ddl::Severity::Error;
    const PaletteEntry tone = error ? PaletteEntry::Danger : PaletteEntry::Warning;
    // The target is captured by copy: `panel` is local and gone by the time the row is clicked.
    auto* row = new IssueRow(
        [this, target = issue.target] {
          model_.jump(target);
          sync();
        },
        issues_);
    row->setObjectName(widgets::element_id("d-iss", k));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(6);
    rl->addWidget(widgets::icon(error ? "circle-alert" : "triangle-alert", tone, 13, row));
    rl->addWidget(label(qs(target_label(model_.draft, issue.target)), 12, PaletteEntry::Text, row, 500));
    rl->addWidget(label(qs(issue.message), 12, tone, row), 1);
    layout->addWidget(row);
    // A child added to a parent already on screen is not shown at once by itself.
    row->show();
  }
  // Counts the issues that got no row: with `more` at 3 the line reads "3 more issue(s)", at 0
  // there is no line.
  if (panel.more > 0) {
    auto* more = label(QStringLiteral("%1 more issue(s)").arg(panel.more), 11, PaletteEntry::TextDim, issues_);
    more->setObjectName("d-iss-more");
    layout->addWidget(more);
    more->show();
  }
}

void DesignerView::sync_status() {
  using K = ApplyState::Kind;
  const K kind = model_.apply.kind;
  // In the remaining states, Confirm among them, the strip is hidden and keeps its old widgets
  // until the next visible status clears them.
  const bool shown = kind == K::Applying || kind == K::Done || kind == K::Failed;
  status_->setVisible(shown);
  if (!shown) return;
  const PaletteEntry tone = kind == K::Applying ? PaletteEntry::TextMuted
                            : kind == K::Done   ? PaletteEntry::Success
                                                : PaletteEntry::Danger;
  // The cast is unchecked and relies on `build_frame` having made `status_` a `Strip`.
  auto* strip = static_cast<Strip*>(status_);
  strip->fill = color(tone, 0.1f);
  strip->top = color(tone, 0.4f);
  auto* layout = status_->layout();
  clear_layout(layout);
  layout->addWidget(widgets::icon(kind == K::Failed ? "circle-alert" : "circle-check", tone, 14, status_));
  auto* text = label(kind == K::Applying ? QStringLiteral("Applying\u2026") : qs(model_.apply.text), 12,
                     PaletteEntry::Text, status_);
  text->setObjectName("d-status-text");
  text->setWordWrap(true);
  // `QLayout::addWidget` takes no stretch, hence the cast to the box layout installed in
  // `build_frame`. The stretch pushes the close button to the right edge.
  static_cast<QHBoxLayout*>(layout)->addWidget(text, 1);
  auto* close = widgets::ibtn("d-status-x", "x", status_);
  // `notify` puts the sync off to the next turn of the event loop, so the strip is not rebuilt
  // inside the click of its own button.
  connect(close, &QAbstractButton::clicked, this, [this] {
    model_.dismiss_status();
    notify();
  });
  layout->addWidget(close);
  // Reaches only the new widgets, because `clear_layout` has already taken the old ones out of the
  // strip. If they were merely waiting for deletion as children, this loop would show them again.
  for (auto* w : status_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
  status_->update();
}

void DesignerView::sync_sql() {
  sql_panel_->setVisible(model_.show_sql);
  // Returning here leaves `sql_dirty` as it is, so a change made while the panel is hidden is
  // still written when it is next shown.
  if (!model_.show_sql) return;
  sql_count_->setText(qs(statement_count(model_.statements.size())));
  if (!sql_editor_) {
    sql_editor_ = new widgets::CodeEditor("sql", sql_panel_);
    sql_editor_->setObjectName("d-sql-editor");
    // Typed text would be overwritten by the next refresh, never applied.
    sql_editor_->setReadOnly(true);
    sql_body_->addWidget(sql_editor_);
    // A new editor is empty whatever the flag said before, so the first fill is forced.
    model_.sql_dirty = true;
  }
  // A sync without changed statements leaves the editor's text untouched.
  if (model_.sql_dirty) {
    model_.sql_dirty = false;
    sql_editor_->set_text_utf8(preview_text(model_.statements));
  }
}

void DesignerView::sync_confirm() {
  const bool shown = model_.apply.kind == ApplyState::Kind::Confirm;
  overlay_->setVisible(shown);
  if (!shown) return;
  overlay_->setGeometry(editor_->rect());
  // Siblings created after the overlay would otherwise be stacked above it.
  overlay_->raise();
  const ConfirmPanel p = confirm_panel(model_);
  clear_layout(overlay_->layout());
  auto* dialog = new QFrame(overlay_);
  dialog->setObjectName("d-confirm");
  dialog->setFixedWidth(620);
  dialog->setMaximumHeight(560);
  // The selector names the dialog by its id, so the background and border do not spread to the
  // labels and buttons inside. It works only with the object name set above.
  dialog->setStyleSheet(QStringLiteral("#d-confirm { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(color(PaletteEntry::BgElevated).name(QColor::HexArgb),
                                 color(PaletteEntry::BorderStrong).name(QColor::HexArgb)));
  auto* dl = new QVBoxLayout(dialog);
  dl->setContentsMargins(18, 18, 18, 18);
  dl->setSpacing(12);
  auto* title = new QWidget(dialog);
  auto* tl = new QHBoxLayout(title);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(8);
  tl->addWidget(widgets::icon("triangle-alert", p.danger ? PaletteEntry::Danger : PaletteEntry::Warning, 16, title));
  auto* heading = label(qs(p.title), 14, PaletteEntry::Text, title, 600);
  heading->setObjectName("d-confirm-title");
  tl->addWidget(heading);
  if (p.production) {
    auto* badge = widgets::badge("PRODUCTION", PaletteEntry::EnvProduction, title);
    badge->setObjectName("d-confirm-production");
    tl->addWidget(badge);
  }
  tl->addStretch(1);
  dl->addWidget(title);
  auto* line = label(qs(p.line), 13, PaletteEntry::TextMuted, dialog);
  line->setObjectName("d-confirm-text");
  line->setWordWrap(true);
  dl->addWidget(line);
  // Shows `confirmed`, whereas the preview and its Copy button use `statements`.
  auto* box = new QLabel(qs(copy_text(model_.confirmed)), dialog);
  box->setTextFormat(Qt::PlainText);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  box->setWordWrap(true);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  box->setFont(mono);
  box->setContentsMargins(10, 10, 10, 10);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName("d-confirm-sql");
  scroll->setWidget(box);
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(80);
  scroll->setMaximumHeight(340);
  // Long lines wrap to the dialog's width instead; a long script scrolls vertically once it passes
  // the 340 px limit.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dl->addWidget(scroll, 1);
  auto* buttons = new QWidget(dialog);
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(8);
  bl->addStretch(1);
  auto* cancel = widgets::obtn("d-cancel", "Cancel", buttons);
  // Deferred like the status line's close button: the sync hides the overlay after this click has
  // finished.
  connect(cancel, &QAbstractButton::clicked, this, [this] {
    model_.cancel_confirm();
    notify();
  });
  auto* run = widgets::sbtn("d-run", qs(p.run_label), p.danger ? PaletteEntry::Danger : PaletteEntry::Accent,
                            theme::Hsla{0, 0, 1, 1}, buttons);
  connect(run, &QAbstractButton::clicked, this, [this] { confirm_run(); });
  bl->addWidget(cancel);
  bl->addWidget(run);
  dl->addWidget(buttons);
  overlay_->layout()->addWidget(dialog);
  // Showing the dialog also shows the children built above, as none of them was hidden explicitly.
  dialog->show();
}

}  // namespace tavix::designer
