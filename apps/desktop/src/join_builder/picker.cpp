/*
 * Implements a button that opens a searchable popup and hands the chosen value to a callback.
 * Opening or typing updates the builder's `search` text and calls refresh, which ranks the choices
 * and keeps their order in shown_. choose uses shown_ to turn a popup row back into a choice, so
 * the rows and shown_ must be replaced together. The builder is held weakly, and a choice made
 * after it is gone has no effect.
 */
#include "join_builder/picker.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

#include "join_builder/model/join_builder.hpp"
#include "tavix/complete/fuzzy.hpp"
#include "tavix/text/ascii.hpp"
#include "widgets/elements.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::join_builder {

namespace {
constexpr int kLeastWidth = 96;
}  // namespace

// A search of nothing but spaces becomes empty, so rank_choices treats it as no search.
std::string pick_query(std::string_view text) {
  return tavix_core::chars::lowered(tavix_core::chars::trim_space(text));
}

Ranking rank_choices(const std::vector<PickChoice>& choices, std::string_view search_text) {
  const std::string query = pick_query(search_text);
  Ranking ranking;
  std::vector<std::pair<std::int32_t, std::size_t>> scored;
  scored.reserve(choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (auto score = tavix_core::complete::fuzzy(choices[i].label, query)) scored.emplace_back(*score, i);
  // The sort is stable, so equal scores keep the given order: scores 5, 9, 5 give indexes 1, 0, 2.
  // An empty query skips it and leaves the choices as supplied.
  if (!query.empty() && scored.size() > 1)
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  ranking.order.reserve(scored.size());
  for (const auto& [score, index] : scored) ranking.order.push_back(index);
  // The separator goes above the first choice that isn't suggested, so suggested ones are expected
  // first: two of them followed by others give 2. If none or all are suggested there is no
  // separator.
  if (query.empty()) {
    auto suggested = [](const PickChoice& c) { return c.suggested; };
    auto first_plain = std::find_if_not(choices.begin(), choices.end(), suggested);
    if (std::any_of(choices.begin(), choices.end(), suggested) && first_plain != choices.end())
      ranking.separator = static_cast<std::size_t>(first_plain - choices.begin());
  }
  return ranking;
}

Picker::Picker(std::weak_ptr<JoinBuilder> builder, const QString& id, const QString& label, const QString& placeholder,
               std::vector<PickChoice> choices, PickCallback callback, int width, QWidget* parent)
    : QWidget(parent),
      builder_(std::move(builder)),
      placeholder_(placeholder),
      choices_(std::move(choices)),
      callback_(std::move(callback)),
      label_(label),
      width_(width) {
  setObjectName(id);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMaximumWidth(width);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  trigger_ = widgets::obtn(id + "-btn", label, this);
  trigger_->setFixedHeight(36);
  // Ignored stops a long label from forcing the width; resizeEvent shortens the text to fit
  // instead.
  trigger_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  layout->addWidget(trigger_);
  popup_ = new widgets::PopupList({true, placeholder, std::max(width, 280), 320}, this);
  connect(trigger_, &QAbstractButton::clicked, this, &Picker::open);
  // textEdited fires for typing but not for clear(), which is why open calls refresh itself.
  connect(popup_->search_input(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (auto b = builder_.lock()) b->search.set_text(text.toStdString());
    refresh();
  });
  connect(popup_, &widgets::PopupList::chosen, this, &Picker::choose);
}

QSize Picker::sizeHint() const { return {width_, 36}; }

// Lets a layout squeeze the picker to 96 px, but never asks for more than its own width: 300 gives
// 96, 80 gives 80.
QSize Picker::minimumSizeHint() const { return {std::min(width_, kLeastWidth), 36}; }

void Picker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const widgets::Look& look = trigger_->look();
  // Takes off the padding and 1 px on both sides: width 200 with pad_x 12 leaves 174.
  const int room = width() - 2 * (look.pad_x + 1);
  const QString shown = QFontMetrics(widgets::look_font(look, trigger_)).elidedText(label_, Qt::ElideRight, room);
  // Setting a button's text can start another layout pass, so an unchanged text is left alone.
  if (trigger_->text() != shown) trigger_->setText(shown);
  // The full label is needed as a tooltip only when it was cut.
  const QString tip = shown == label_ ? QString() : label_;
  if (trigger_->toolTip() != tip) trigger_->setToolTip(tip);
}

void Picker::open() {
  if (auto b = builder_.lock()) {
    b->search.set_placeholder(placeholder_.toStdString());
    // `search` belongs to the builder, not this picker, so text left by an earlier search must be
    // cleared before refresh reads it.
    b->search.set_text("");
  }
  popup_->search_input()->setPlaceholderText(placeholder_);
  popup_->search_input()->clear();
  refresh();
  popup_->open_below(trigger_);
}

void Picker::refresh() {
  auto b = builder_.lock();
  const Ranking ranking = rank_choices(choices_, b ? b->search.text() : std::string());
  shown_ = ranking.order;
  std::vector<widgets::PopupRow> rows;
  rows.reserve(shown_.size());
  for (std::size_t index : shown_) {
    const PickChoice& c = choices_[index];
    widgets::PopupRow row;
    row.label = QString::fromStdString(c.label);
    row.detail = QString::fromStdString(c.detail);
    row.icon = c.suggested ? "link" : "table";
    row.icon_color = c.suggested ? theme::PaletteEntry::Accent : theme::PaletteEntry::TextDim;
    row.detail_color = row.icon_color;
    // Both are indexes into choices_, not row numbers. An empty separator equals no index.
    row.separator_above = ranking.separator == index;
    row.id = widgets::element_id("pick", index);
    rows.push_back(std::move(row));
  }
  popup_->set_rows(std::move(rows));
}

void Picker::choose(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
  // The value is copied and `b` keeps the builder alive, so both last through the callback and the
  // redraw, whatever these do to the picker.
  const std::string value = choices_[shown_[static_cast<std::size_t>(row)]].value;
  auto b = builder_.lock();
  if (!b) return;
  if (callback_) callback_(*b, value);
  if (b->host.redraw) b->host.redraw();
}

Picker* picker(const std::shared_ptr<JoinBuilder>& builder, const QString& id, const QString& label,
               const QString& placeholder, std::vector<PickChoice> choices, PickCallback callback, int width,
               QWidget* parent) {
  auto* p = new Picker(builder, id, label, placeholder, std::move(choices), std::move(callback), width, parent);
  // Only the picker with this id opens by itself. The zero timer waits until control is back in
  // the event loop, when the widget may have been shown; with `p` as context, the call is dropped
  // if the picker is deleted first.
  if (id == QLatin1String("jb-t0") && builder && builder->pick_open)
    QTimer::singleShot(0, p, [p] {
      if (p->isVisible()) p->open();
    });
  return p;
}

}  // namespace tavix::join_builder
