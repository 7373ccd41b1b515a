/*
 * Builds the designer's review panel and keeps it in step with the tab. The constructor makes the
 * fixed header, scroll area and footer once, then sync reads the designer state, works out whether
 * Apply may run, and refreshes the badge, spinner and button. The scrolling body is costlier, so
 * sync folds all its inputs into one text key and calls rebuild_body only when that key differs
 * from the last one shown. The buttons act on the tab's state and not on the widgets, with sql_
 * and can_apply_ carrying the result of the last sync to their handlers.
 */
#include "erd/review_panel.hpp"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>

#include "erd/canvas/qt_surface.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/designer/review.hpp"
#include "erd/model/designer/state.hpp"
#include "erd/model/erd_tab.hpp"
#include "widgets/elements.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::erd {

namespace {

using theme::PaletteEntry;
using PE = theme::PaletteEntry;

// The alpha-first hex form keeps a translucent palette entry translucent inside a style sheet. The
// colour is read at call time, so a label keeps the colour it was built with.
QString css(PE e) { return canvas::qcolor(current_ui().palette[e]).name(QColor::HexArgb); }

// Plain text format matters because table names, check messages and server errors pass through
// here: a "<" in them must show as typed and not start markup.
QLabel* text_label(const QString& text, PE colour, int px, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QString("color: %1; font-size: %2px; background: transparent;").arg(css(colour)).arg(px));
  return l;
}

// Takes over the items by giving them the row as parent, so callers may create them without one.
// The closing stretch takes the spare width and keeps the items packed to the left.
QWidget* row_of(QWidget* parent, std::initializer_list<QWidget*> items, int gap = 6) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(gap);
  for (auto* i : items) {
    i->setParent(w);
    l->addWidget(i);
  }
  l->addStretch(1);
  return w;
}

// New is green and Dropped is red; whatever other status a line has counts as a change to
// something that exists and gets the warning colour.
PE colour_of(St s) { return s == St::New ? PE::Success : s == St::Dropped ? PE::Danger : PE::Warning; }

const char* icon_of(designer::ChangeLine::Icon i) {
  switch (i) {
    case designer::ChangeLine::Icon::Table:
      return "table";
    case designer::ChangeLine::Icon::Dot:
      return "circle";
    case designer::ChangeLine::Icon::Link:
      return "link";
  }
  // Reached only for a value outside the enumerators above; the table icon is the fallback.
  return "table";
}

// Fades the widget and changes its cursor without disabling it, so clicks still arrive and the
// click handler has to refuse them itself. The effect is made on the first call and reused
// afterwards, since sync calls this every time.
void dim(QWidget* w, bool on) {
  auto* fx = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (!fx) w->setGraphicsEffect(fx = new QGraphicsOpacityEffect(w));
  fx->setOpacity(on ? 0.6 : 1.0);
  w->setCursor(on ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
}

}  // namespace

ReviewPanel::ReviewPanel(ErdTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
  setObjectName("erd-review-panel");
  setFixedWidth(440);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QString("#erd-review-panel { background: %1; border-left: 1px solid %2; }")
                    .arg(css(PE::BgPanel), css(PE::Border)));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName("erd-review-head");
  header->setFixedHeight(44);
  header->setAttribute(Qt::WA_StyledBackground);
  header->setStyleSheet(QString("#erd-review-head { border-bottom: 1px solid %1; }").arg(css(PE::Border)));
  header_ = new QHBoxLayout(header);
  header_->setContentsMargins(14, 0, 10, 0);
  header_->setSpacing(8);
  header_->addWidget(widgets::icon("list-checks", PE::Accent, 15, header));
  auto* title = text_label("Review changes", PE::Text, 13, header);
  // The label's style sheet sets only colour and size, which leaves the weight to be set through
  // the font.
  QFont f = title->font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  header_->addWidget(title, 1);
  auto* close = widgets::ibtn("erd-review-x", "x", header);
  // The designer can be gone by the time of the click, so it is checked first; the view is
  // refreshed either way.
  QObject::connect(close, &QAbstractButton::clicked, this, [this] {
    if (tab_.designer) tab_.designer->set_review(false);
    tab_.refresh_view();
  });
  header_->addWidget(close);
  root->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea { background: transparent; }");
  body_ = new QWidget(scroll);
  body_->setObjectName("erd-review-body");
  body_->setStyleSheet("#erd-review-body { background: transparent; }");
  body_layout_ = new QVBoxLayout(body_);
  body_layout_->setContentsMargins(14, 12, 14, 12);
  body_layout_->setSpacing(4);
  scroll->setWidget(body_);
  root->addWidget(scroll, 1);

  auto* footer = new QWidget(this);
  footer->setObjectName("erd-review-foot");
  footer->setFixedHeight(56);
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(QString("#erd-review-foot { border-top: 1px solid %1; }").arg(css(PE::Border)));
  auto* fl = new QHBoxLayout(footer);
  fl->setContentsMargins(14, 0, 14, 0);
  fl->setSpacing(8);
  auto* discard = widgets::obtn("erd-discard", "Discard", footer);
  QObject::connect(discard, &QAbstractButton::clicked, this, [this] {
    // The tab holds its designer through a base type, and the cast yields null both for no
    // designer and for another kind, in which case the click does nothing.
    if (auto* s = dynamic_cast<designer::State*>(tab_.designer.get())) s->discard_all(tab_);
  });
  auto* copy = widgets::obtn("erd-copy-sql", "Copy SQL", footer);
  QObject::connect(copy, &QAbstractButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(sql_));
    tab_.toast("SQL copied");
  });
  fl->addWidget(discard);
  fl->addWidget(copy);
  fl->addStretch(1);
  spinner_ = new widgets::Spinner(PE::Accent, 14, footer);
  fl->addWidget(spinner_);
  apply_ = widgets::sbtn("erd-apply", "Apply", PE::Accent, theme::Hsla{0, 0, 1, 1}, footer);
  QObject::connect(apply_, &QAbstractButton::clicked, this, [this] {
    // The button is only dimmed when applying is not allowed, so this test is what stops the
    // click. It relies on the value from the last sync.
    if (!can_apply_) return;
    if (auto* s = dynamic_cast<designer::State*>(tab_.designer.get())) s->apply(tab_);
  });
  fl->addWidget(apply_);
  root->addWidget(footer);
  // Must come last: sync uses the header, badge position, spinner, Apply button and body layout
  // made above.
  sync();
}

void ReviewPanel::sync() {
  auto* state = dynamic_cast<designer::State*>(tab_.designer.get());
  if (!state) return;
  const auto statements = state->statements();
  // Both a running apply and anything still loading count as busy, which shows the spinner and
  // blocks Apply.
  const bool busy = state->applying() || !state->loading().empty();
  std::vector<designer::DraftIssue> checks;
  // Checks are only asked for once the catalog is there. Until then the list is empty and cannot
  // hold Apply back.
  if (tab_.catalog) checks = state->issues();
  bool errors = false;
  for (const auto& c : checks) errors = errors || c.issue.severity == tavix_core::ddl::Severity::Error;
  // Applying needs at least one statement, no check of Error severity and nothing in progress.
  // Three statements with one warning may run; the same three with one error may not.
  can_apply_ = !statements.empty() && !errors && !busy;
  sql_ = designer::copy_text(statements);

  const std::size_t n = statements.size();
  // The badge is replaced rather than updated. Deletion is deferred to the event loop, and the
  // QPointer keeps the member from dangling if the badge goes away by other means.
  if (badge_) badge_->deleteLater();
  badge_ = widgets::badge(QString::fromStdString(fmt::format("{} statement{}", n, n == 1 ? "" : "s")),
                          n ? PE::Accent : PE::TextDim, this);
  badge_->setObjectName("erd-review-badge");
  // Index 2 puts the badge after the icon (0) and the title (1) and before the close button. The
  // old badge may still sit in the layout here, but it is then pushed behind the new one until it
  // is deleted.
  header_->insertWidget(2, badge_);

  spinner_->setVisible(busy);
  apply_->setText(state->applying() ? QString("Applying\xE2\x80\xA6") : QString("Apply"));
  dim(apply_, !can_apply_);

  // The body: change lines, checks, error and SQL, as one text to compare.
  std::string key;
  // The control character separates the three sections, so text moving from one section to another
  // still changes the key. It also means the key is never empty and the first sync always differs
  // from the empty shown_, which gets the body built.
  for (const auto& l : designer::change_lines(*tab_.overlay))
    key += std::to_string(static_cast<int>(l.status)) + l.text + "\n";
  key += "\x01";
  for (const auto& c : checks)
    key += std::to_string(static_cast<int>(c.issue.severity)) + c.key + c.issue.message + "\n";
  key += "\x01" + state->error().value_or("") + "\x01" + sql_;
  // Leaving an unchanged body alone keeps the SQL labels alive, and with them any text the user
  // has selected.
  if (key == shown_) return;
  shown_ = key;
  rebuild_body(state->error().value_or(""));
}

void ReviewPanel::rebuild_body(const std::string& error) {
  auto* state = dynamic_cast<designer::State*>(tab_.designer.get());
  // takeAt hands the layout item to the caller, who must delete it, while the widget inside is a
  // separate object. Spacings and the final stretch have no widget, so only their item goes.
  while (auto* item = body_layout_->takeAt(0)) {
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  const auto& ui = current_ui();
  const auto lines = designer::change_lines(*tab_.overlay);
  if (!lines.empty()) {
    body_layout_->addWidget(widgets::section("Changes", body_));
    for (const auto& l : lines) {
      auto* text = text_label(QString::fromStdString(l.text), PE::Text, 12, nullptr);
      text->setObjectName("erd-change");
      body_layout_->addWidget(row_of(body_, {widgets::icon(icon_of(l.icon), colour_of(l.status), 12), text}));
    }
  } else {
    auto* empty = new QWidget(body_);
    empty->setObjectName("erd-review-empty");
    auto* el = new QVBoxLayout(empty);
    el->setContentsMargins(12, 28, 12, 20);
    el->setSpacing(8);
    el->addWidget(widgets::icon("pencil-ruler", PE::TextDim, 22, empty), 0, Qt::AlignHCenter);
    el->addWidget(text_label("No staged changes yet", PE::TextMuted, 13, empty), 0, Qt::AlignHCenter);
    auto* hint = text_label(
        "Double-click the canvas for a new table, use \xE2\x80\x9C"
        "Add column\xE2\x80\x9D on a card, or drag from a "
        "column's \xE2\x97\x8F to another table to draw a relationship.",
        PE::TextDim, 11, empty);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    el->addWidget(hint);
    body_layout_->addWidget(empty);
  }
  // The state can be null here as far as this method is concerned, so checks and SQL are skipped
  // in that case while the change lines, which come from the overlay, are still drawn.
  if (tab_.catalog && state) {
    auto checks = state->issues();
    if (!checks.empty()) {
      body_layout_->addSpacing(10);
      body_layout_->addWidget(widgets::section("Checks", body_));
      for (const auto& c : checks) {
        const auto* d = state->draft(c.key);
        // Shows the table's edited name when a draft exists, so a renamed table appears under its
        // new name; otherwise the key itself is shown.
        const std::string table = d ? d->edited.name : c.key;
        auto* text = text_label(QString::fromStdString(table + ": " + c.issue.message), PE::Text, 12, nullptr);
        text->setObjectName("erd-check");
        text->setWordWrap(true);
        const PE colour = c.issue.severity == tavix_core::ddl::Severity::Error ? PE::Danger : PE::Warning;
        body_layout_->addWidget(row_of(body_, {widgets::icon("triangle-alert", colour, 12), text}));
      }
    }
  }
  if (!error.empty()) {
    body_layout_->addSpacing(10);
    auto* box = text_label(QString::fromStdString(error), PE::Text, 12, body_);
    box->setObjectName("erd-review-error");
    box->setWordWrap(true);
    const auto& danger = ui.palette.danger();
    // This replaces the sheet text_label installed, so colour and size are given again. The border
    // and fill are the danger colour at half and a tenth of its own alpha: an alpha of 1 gives 0.5
    // and 0.1.
    box->setStyleSheet(QString("#erd-review-error { color: %1; font-size: 12px; padding: 8px; border-radius: 6px;"
                               " border: 1px solid %2; background: %3; }")
                           .arg(css(PE::Text),
                                canvas::qcolor(theme::with_alpha(danger, danger.a * 0.5f)).name(QColor::HexArgb),
                                canvas::qcolor(theme::with_alpha(danger, danger.a * 0.1f)).name(QColor::HexArgb)));
    body_layout_->addWidget(box);
  }
  const auto statements = state ? state->statements() : std::vector<std::string>{};
  if (!statements.empty()) {
    body_layout_->addSpacing(10);
    body_layout_->addWidget(widgets::section("SQL (runs in this order)", body_));
    for (std::size_t i = 0; i < statements.size(); ++i) {
      QString html;
      for (const auto& piece : designer::sql_lines(statements[i])) {
        if (!html.isEmpty()) html += "<br>";
        // Escaping has to come before the space replacement, or the ampersand of each "&nbsp;"
        // would be escaped too. The hard spaces keep indentation that rich text would collapse.
        // All four values go into a single arg call, which substitutes in one pass, so a "%1"
        // inside the SQL is left as it is.
        html += QString("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                    .arg(css(PE::SqlKeyword), QString::fromStdString(piece.head).toHtmlEscaped().replace(" ", "&nbsp;"),
                         css(PE::Text), QString::fromStdString(piece.rest).toHtmlEscaped().replace(" ", "&nbsp;"));
      }
      auto* number = text_label(QString::number(i + 1), PE::TextDim, 11, nullptr);
      number->setAlignment(Qt::AlignTop);
      auto* sql = new QLabel(html);
      sql->setObjectName("erd-sql");
      sql->setTextFormat(Qt::RichText);
      sql->setWordWrap(true);
      sql->setTextInteractionFlags(Qt::TextSelectableByMouse);
      sql->setStyleSheet(
          QString("font-family: '%1'; font-size: 11px; background: transparent;").arg(QString::fromStdString(ui.mono)));
      auto* row = row_of(body_, {number, sql}, 8);
      // Without this the number would be centred against a statement that spans several lines.
      static_cast<QHBoxLayout*>(row->layout())->setAlignment(number, Qt::AlignTop);
      body_layout_->addWidget(row);
    }
  }
  // Takes the leftover height so that a short list stays at the top; the next rebuild removes it
  // along with the other items.
  body_layout_->addStretch(1);
}

}  // namespace tavix::erd
