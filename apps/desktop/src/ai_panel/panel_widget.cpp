/*
 * Builds the assistant panel's widgets once and from then on only shows, hides and fills them from
 * the model. A click changes the model and then calls `refresh`, or `follow` where a run may have
 * begun. While a run is going, a timer calls `poll_once`, which pulls new text into the model and
 * refreshes when something moved. `refresh` passes the reply on to the canvas, sets the output
 * height and decides which actions show. Apart from that, `fit_bar` moves the tools between two
 * rows as the width changes.
 */
#include "ai_panel/panel_widget.hpp"

#include "ai_panel/reply_canvas.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "keys/label.hpp"
#include "tavix/text/utf8.hpp"
#include "theme/ui.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/spinner.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::ai_panel {

namespace {

using theme::PaletteEntry;
using widgets::Paint;

// The length is passed along, so the view need not end in a null byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// `alpha` multiplies the colour's own alpha. The result has the form #AARRGGBB, which style sheets
// read with alpha first. The palette is read at the time of the call, so the string is fixed
// afterwards.
QString css(PaletteEntry e, float alpha = 1) {
  QColor c = Paint(e).resolve(widgets::palette_now());
  c.setAlphaF(c.alphaF() * alpha);
  return c.name(QColor::HexArgb);
}

QLabel* text(const QString& t, float px, PaletteEntry color, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  QFont f = l->font();
  // Font pixel sizes are whole numbers: 11.5 is rounded to 12.
  f.setPixelSize(static_cast<int>(std::lround(px)));
  l->setFont(f);
  l->setStyleSheet("color: " + css(color) + ";");
  // Replies, server messages and names may contain "<" or "&"; as plain text they are shown
  // literally and not read as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QHBoxLayout* row(QWidget* w, int spacing = 6) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  l->setAlignment(Qt::AlignVCenter);
  return l;
}

// A rounded row tinted with `tint` at 10 %: an icon in that colour and a wrapping text.
QWidget* tinted_box(const char* id, PaletteEntry tint, std::string_view icon, PaletteEntry text_color, QLabel*& label,
                    QHBoxLayout*& layout, QWidget* parent) {
  // Hands back the label and the layout, so that the caller can set the text later and append
  // widgets after it. The style rule is bound to the object name, which keeps the background off
  // the children.
  auto* box = new QWidget(parent);
  box->setObjectName(id);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QString("#%1 { background: %2; border-radius: 6px; }").arg(id, css(tint, 0.1f)));
  layout = row(box, 8);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(widgets::icon(icon, tint, 14, box));
  label = text("", 12, text_color, box);
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  return box;
}

// Changes only the look: the widget stays enabled and still gets clicks. The effect is made on the
// first call and reused after that; the widget owns it.
void dim(QWidget* w, bool dimmed) {
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (!fade) {
    fade = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(fade);
  }
  fade->setOpacity(dimmed ? 0.5 : 1.0);
}

}  // namespace

PanelWidget::PanelWidget(PanelServices services, TabLink tab, std::function<void()> on_close,
                         std::function<void()> on_settings, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<PanelModel>(std::move(services), std::move(tab))) {
  setObjectName("ai-panel");
  // A QWidget subclass does not paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#ai-panel { background: " + css(PaletteEntry::BgPanel) + "; border-bottom: 1px solid " +
                css(PaletteEntry::Border) + "; }");
  // The height follows the size hint, so `refresh` has to announce changes with `updateGeometry`.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(10, 8, 10, 8);
  col->setSpacing(6);

  // Toolbar.
  auto* bar = new QWidget(this);
  auto* bl = row(bar);
  bl->addWidget(widgets::icon("sparkles", PaletteEntry::Accent, 16, bar));
  question_ = new QLineEdit(bar);
  question_->setObjectName("ai-question");
  question_->setPlaceholderText("Ask in plain English, e.g. top 10 customers by revenue this month");
  question_->setMinimumWidth(kQuestionMinimum);
  bl->addWidget(question_, 1);
  ask_ = widgets::sbtn("ai-ask", "Ask", PaletteEntry::Accent, PaletteEntry::BgApp, bar);
  stop_ = widgets::sbtn("ai-stop", "Stop", PaletteEntry::Danger, PaletteEntry::BgApp, bar);
  bl->addWidget(ask_);
  bl->addWidget(stop_);
  // The tools follow the question field, or go onto a row of their own
  // where the bar is too narrow for both (see fit_bar).
  bar_ = bar;
  tools_ = new QWidget(this);
  tools_->setObjectName("ai-tools");
  auto* tl = row(tools_);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* tools = tools_;
  // Adding the tools to this layout also makes them children of the bar. `fit_bar` relies on the
  // same effect when it moves them.
  bl->addWidget(tools_);
  tl->addWidget(widgets::vsep(tools));
  auto* explain = widgets::tbtn("ai-explain", "book-open", "Explain", PaletteEntry::TextMuted, tools);
  explain->setToolTip("Explain the selection or the statement at the cursor");
  auto* opt = widgets::tbtn("ai-opt", "gauge", "Optimize", PaletteEntry::TextMuted, tools);
  opt->setToolTip("Suggest indexes and rewrites. Sends the query and its EXPLAIN plan (no rows).");
  tl->addWidget(explain);
  tl->addWidget(opt);
  tl->addWidget(widgets::vsep(tools));
  const bool prod = model_->production();
  samples_ = new widgets::CheckRow("ai-samples", "Sample rows", QString(), false, !prod, tools);
  samples_->setToolTip(
      prod ? "Never available on Production connections."
           : "Also send up to 3 rows from each table mentioned, for this request only. Off by default.");
  tl->addWidget(samples_);
  auto* gear = widgets::ibtn("ai-settings", "settings", tools);
  gear->setToolTip("AI settings");
  auto* close = widgets::ibtn("ai-close", "x", tools);
  close->setToolTip(qs("Close  " + keys::label("cmd-j")));
  tl->addWidget(gear);
  tl->addWidget(close);
  col->addWidget(bar);
  col->addWidget(tools_row_ = new QWidget(this));
  auto* second = row(tools_row_);
  second->setContentsMargins(0, 0, 0, 0);
  // Pushes the tools to the right edge when they sit on this row.
  second->addStretch(1);
  tools_row_->hide();

  // Privacy row.
  auto* priv = new QWidget(this);
  auto* pl = row(priv);
  shield_ok_ = widgets::icon("shield-check", PaletteEntry::Success, 12, priv);
  shield_warn_ = widgets::icon("shield-check", PaletteEntry::Warning, 12, priv);
  privacy_ = text("", 11, PaletteEntry::TextDim, priv);
  privacy_->setObjectName("ai-privacy");
  privacy_->setMinimumWidth(0);
  privacy_->setWordWrap(true);
  // With its width hint ignored, a long privacy text wraps instead of widening the panel. The
  // tooltip set in `refresh` repeats the text.
  privacy_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  model_label_ = text("", 11, PaletteEntry::TextDim, priv);
  pl->addWidget(shield_ok_);
  pl->addWidget(shield_warn_);
  pl->addWidget(privacy_, 1);
  pl->addWidget(model_label_);
  col->addWidget(priv);

  // Not-ready notice.
  QHBoxLayout* nl = nullptr;
  notice_ = tinted_box("ai-notice", PaletteEntry::Warning, "key-round", PaletteEntry::Text, notice_text_, nl, this);
  auto* open = widgets::obtn("ai-open-settings", "Open AI Settings", notice_);
  nl->addWidget(open);
  col->addWidget(notice_);

  // Output.
  out_ = new QScrollArea(this);
  out_->setObjectName("ai-out");
  // Keeps the content as wide as the viewport, so text wraps; there is no horizontal scroll bar to
  // reach anything wider.
  out_->setWidgetResizable(true);
  out_->setFrameShape(QFrame::NoFrame);
  out_->setMaximumHeight(280);
  out_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  out_->setStyleSheet("QScrollArea#ai-out, QWidget#ai-out-body { background: transparent; }");
  out_->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget(out_);
  inner->setObjectName("ai-out-body");
  auto* il = new QVBoxLayout(inner);
  il->setContentsMargins(0, 0, 0, 0);
  il->setSpacing(6);
  QHBoxLayout* el = nullptr;
  error_box_ =
      tinted_box("ai-error", PaletteEntry::Danger, "circle-alert", PaletteEntry::Danger, error_text_, el, inner);
  il->addWidget(error_box_);
  canvas_ = new ReplyCanvas(inner);
  il->addWidget(canvas_);
  status_row_ = new QWidget(inner);
  auto* sl = row(status_row_);
  sl->addWidget(new widgets::Spinner(PaletteEntry::Accent, 12, status_row_));
  status_text_ = text("", 11.5f, PaletteEntry::TextMuted, status_row_);
  sl->addWidget(status_text_, 1);
  il->addWidget(status_row_);
  out_->setWidget(inner);
  col->addWidget(out_);

  // Actions.
  actions_ = new QWidget(this);
  auto* al = row(actions_);
  replace_ = widgets::sbtn("ai-replace", "Replace", PaletteEntry::Accent, PaletteEntry::BgApp, actions_);
  replace_->setToolTip("Puts the SQL in the editor. Nothing runs until you press Run.");
  insert_ = widgets::obtn("ai-insert", "Insert at Cursor", actions_);
  copy_ = widgets::obtn("ai-copy", "Copy SQL", actions_);
  check_ok_ = text("Server accepted it (EXPLAIN only, not run)", 11.5f, PaletteEntry::Success, actions_);
  check_bad_ = text("", 11.5f, PaletteEntry::Warning, actions_);
  check_bad_->setMinimumWidth(0);
  // The server's message can be very long. Its width hint is ignored and `refresh` shortens the
  // text to the room there is.
  check_bad_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  footer_ = text("", 11, PaletteEntry::TextDim, actions_);
  footer_->setObjectName("ai-footer");
  al->addWidget(replace_);
  al->addWidget(insert_);
  al->addWidget(copy_);
  al->addWidget(check_ok_);
  al->addWidget(check_bad_, 1);
  al->addStretch(1);
  al->addWidget(footer_);
  col->addWidget(actions_);

  // Shared by the Return key and the Ask button. `follow` may be called even if no run began,
  // since it starts the timer only when the model is busy.
  auto ask = [this] {
    model_->ask(question_->text().toStdString());
    follow();
  };
  connect(question_, &QLineEdit::returnPressed, this, ask);
  // Typing changes whether Ask is dimmed, hence the redraw.
  connect(question_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(ask_, &QAbstractButton::clicked, this, ask);
  connect(stop_, &QAbstractButton::clicked, this, [this] {
    model_->cancel();
    refresh();
  });
  connect(explain, &QAbstractButton::clicked, this, [this] {
    model_->on_editor("explain");
    follow();
  });
  connect(opt, &QAbstractButton::clicked, this, [this] {
    model_->on_editor("optimize");
    follow();
  });
  connect(samples_, &widgets::CheckRow::clicked, this, [this] {
    model_->toggle_samples();
    refresh();
  });
  connect(gear, &QAbstractButton::clicked, this,
          [on_settings] { QTimer::singleShot(0, [on_settings] { on_settings(); }); });
  connect(open, &QAbstractButton::clicked, this,
          [on_settings] { QTimer::singleShot(0, [on_settings] { on_settings(); }); });
  connect(close, &QAbstractButton::clicked, this, [on_close] { QTimer::singleShot(0, [on_close] { on_close(); }); });
  connect(replace_, &QAbstractButton::clicked, this, [this] {
    // Acts on the SQL stored by the last `refresh`, which is the one the buttons were shown for.
    if (shown_sql_) model_->replace(*shown_sql_);
  });
  connect(insert_, &QAbstractButton::clicked, this, [this] {
    if (shown_sql_) model_->insert(*shown_sql_);
  });
  connect(copy_, &QAbstractButton::clicked, this, [this] {
    if (!shown_sql_) return;
    QApplication::clipboard()->setText(qs(*shown_sql_));
    widgets::toast(window(), "SQL copied");
  });
  poll_.setInterval(40);
  connect(&poll_, &QTimer::timeout, this, [this] { poll_once(); });
  // Has to come last: it uses nearly every widget made above and sets which of them are visible at
  // first.
  refresh();
}

void PanelWidget::follow() {
  // Starting an active timer would restart its interval, so a running one is left alone.
  if (model_->busy() && !poll_.isActive()) poll_.start();
  refresh();
}

void PanelWidget::poll_once() {
  // Both values are taken before `poll`, which may change them; the comparison at the end needs
  // the old ones.
  const std::uint64_t before = model_->seen();
  const PanelStatus status = model_->status();
  const bool more = model_->poll();
  // A finished poll alone does not stop the timer. While the schema is read or the SQL is checked
  // there may be no text to pull, yet the status can still change and must be picked up.
  if (!more && model_->status() != PanelStatus::Streaming && model_->status() != PanelStatus::ReadingSchema &&
      model_->status() != PanelStatus::Checking)
    poll_.stop();
  // When `poll` returns false the panel is redrawn even without a visible difference, because the
  // status may have changed between two ticks.
  if (model_->seen() != before || model_->status() != status || !more) refresh();
}

void PanelWidget::build_reply() {
  const std::size_t first = view_.update(model_->reply());
  // An unchanged reply returns the segment count. A reply cleared from three segments to none also
  // returns 0 with a count of 0, and only the canvas's block count shows that old blocks are left
  // to remove.
  if (first == view_.segments().size() && canvas_->block_count() == first) return;
  canvas_->show_segments(view_, first);
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_bar();
}

// Reports the width needed if the tools moved down, even while they are beside the question.
// Otherwise the layout would never let the panel get narrow enough for `fit_bar` to move them.
QSize PanelWidget::minimumSizeHint() const {
  QSize s = QWidget::minimumSizeHint();
  QLayout* first = bar_->layout();
  if (first->indexOf(tools_) < 0) return s;
  const int tools = tools_->minimumSizeHint().width();
  // Takes the tools and one gap off the bar. With a bar of 700, tools of 380 and a gap of 6, the
  // two rows need 314 and 380, so 380 counts.
  int widest = std::max(bar_->minimumSizeHint().width() - tools - first->spacing(), tools);
  QLayout* col = layout();
  for (int i = 0; i < col->count(); ++i) {
    QLayoutItem* item = col->itemAt(i);
    // The bar is skipped because its own minimum still includes the tools; hidden rows count as
    // empty.
    if (item->widget() != bar_ && !item->isEmpty()) widest = std::max(widest, item->minimumSize().width());
  }
  const QMargins m = col->contentsMargins();
  s.setWidth(widest + m.left() + m.right());
  return s;
}

void PanelWidget::fit_bar() {
  auto* first = static_cast<QHBoxLayout*>(bar_->layout());
  auto* second = static_cast<QHBoxLayout*>(tools_row_->layout());
  const bool beside = first->indexOf(tools_) >= 0;
  // The first row at its narrowest, with the tools beside it.
  int need = first->minimumSize().width();
  // Adds what the tools would take, so `need` comes out the same from either arrangement: 314 + 6
  // + 380 is again 700. Without this the tools could jump back and forth at one width.
  if (!beside) need += first->spacing() + tools_->minimumSizeHint().width();
  const int room = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
  const bool fits = need <= room;
  // Most resizes end here; widgets move only when the answer changes.
  if (fits == beside) return;
  if (fits) {
    second->removeWidget(tools_);
    first->addWidget(tools_);
  } else {
    first->removeWidget(tools_);
    second->addWidget(tools_);
  }
  tools_row_->setVisible(!fits);
}

// Can be called at any time and as often as needed, since it derives everything from the model.
// The reply is drawn before the height is measured, and `shown_sql_` is set before the buttons
// that depend on it.
void PanelWidget::refresh() {
  const auto& m = *model_;
  const bool busy = m.busy();
  const auto not_ready = m.not_ready();
  ask_->setVisible(!busy);
  stop_->setVisible(busy);
  // Ask looks inactive while the question is blank or the model gives a reason for not being
  // ready.
  dim(ask_, tavix_core::chars::trim_white_space(question_->text().toStdString()).empty() || not_ready.has_value());
  samples_->box()->set_checked(m.samples_on());
  dim(samples_, m.production());
  shield_ok_->setVisible(!m.samples_on());
  shield_warn_->setVisible(m.samples_on());
  privacy_->setText(qs(m.privacy_text()));
  privacy_->setToolTip(privacy_->text());
  model_label_->setText(qs(m.config_label()));
  notice_->setVisible(not_ready.has_value());
  if (not_ready) notice_text_->setText(qs(*not_ready));

  out_->setVisible(m.has_output());
  error_box_->setVisible(m.error().has_value());
  if (m.error()) error_text_->setText(qs(*m.error()));
  build_reply();
  const std::string status = m.status_text();
  status_row_->setVisible(!status.empty());
  status_text_->setText(qs(status));
  // As tall as the content up to 280 px; the scroll position is kept.
  // The reply only grows while it streams: once the area is full it stays so.
  if (auto* body = out_->widget(); body && body->layout() && (out_->height() < 280 || !m.busy())) {
    // Applies the pending layout changes first, so the height below counts the text and rows just
    // set.
    body->layout()->activate();
    // The viewport may have hardly any width before it is first laid out; 200 keeps wrapped text
    // from measuring absurdly tall.
    const int w = std::max(out_->viewport()->width(), 200);
    const int h = body->layout()->hasHeightForWidth() ? body->layout()->heightForWidth(w) : body->sizeHint().height();
    // Content of 150 gives a height of 152, and anything from 278 up gives 280 and scrolls.
    out_->setFixedHeight(std::min(280, h + 2));
  }

  const bool finished = m.status() == PanelStatus::Finished && !m.error();
  actions_->setVisible(finished);
  // Cleared whenever the reply is not finished, so the button handlers find nothing to apply from
  // an earlier reply.
  shown_sql_ = finished ? m.reply_sql() : std::nullopt;
  replace_->setVisible(shown_sql_.has_value());
  insert_->setVisible(shown_sql_.has_value());
  copy_->setVisible(shown_sql_.has_value());
  if (shown_sql_) replace_->setText(qs(m.replace_label()));
  check_ok_->setVisible(m.check().kind == CheckOutcome::Kind::Accepted);
  check_bad_->setVisible(m.check().kind == CheckOutcome::Kind::Rejected);
  if (m.check().kind == CheckOutcome::Kind::Rejected) {
    const QString full = qs("Still rejected after " + std::to_string(m.attempt()) + " tries: " + m.check().message);
    check_bad_->setToolTip(full);
    // The label may still have little width if it was hidden until now, so at least 200 is
    // assumed; the tooltip has the whole message.
    check_bad_->setText(check_bad_->fontMetrics().elidedText(full, Qt::ElideRight, std::max(check_bad_->width(), 200)));
  }
  footer_->setText(qs(m.footer()));
  // Catches a run that was started on the model without `follow`.
  if (busy && !poll_.isActive()) poll_.start();
  updateGeometry();
}

}  // namespace tavix::ai_panel
