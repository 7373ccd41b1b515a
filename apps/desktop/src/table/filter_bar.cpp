/*
 * Turns the tab's filter list and raw condition into editable controls and sends every change back
 * to the TableTab, which owns the data. Typing and menu choices only update the model, while
 * Apply, Enter, the on/off box and the remove button also ask it to reload. sync() runs the other
 * way: it matches the inputs to the model and calls rebuild() when columns, operators, enabled
 * flags or the number of rows differ from what was last built. inputs_[i] has to belong to
 * filters[i] throughout, since rows and handlers address filters by position.
 */
#include "table/filter_bar.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "table/model/table_tab.hpp"
#include "tavix/browse/browse.hpp"
#include "tavix/result/result_set.hpp"
#include "widgets/popup_list.hpp"
#include "widgets/widgets.hpp"

namespace tavix::table {

using theme::PaletteEntry;

namespace {

constexpr int kMenuHeight = 360;

widgets::Look box_look(bool enabled) {
  widgets::Look l;
  l.width = 16;
  l.height = 16;
  l.radius = 4;
  l.border = enabled ? PaletteEntry::Accent : PaletteEntry::BorderStrong;
  l.background = enabled ? PaletteEntry::Accent : PaletteEntry::BgInput;
  l.icon_px = 11;
  l.icon = theme::Hsla{0, 0, 1, 1};
  l.centred = true;
  l.pointer = true;
  return l;
}

QString id(const char* name, std::size_t ix) { return widgets::element_id(name, ix); }

}  // namespace

FilterBar::FilterBar(std::shared_ptr<TableTab> tab, QWidget* parent)
    : Band(Edge::Bottom, parent), tab_(std::move(tab)) {
  setObjectName("filter-bar");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(6);
  rows_ = new QWidget(this);
  rows_layout_ = new QVBoxLayout(rows_);
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(6);
  column->addWidget(rows_);

  auto* sql_line = new QWidget(this);
  auto* line = new QHBoxLayout(sql_line);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  widgets::Look tag;
  tag.text = PaletteEntry::TextMuted;
  tag.font_px = 11;
  tag.weight = 700;
  line->addWidget(new widgets::Chip(tag, "SQL", sql_line));
  raw_ = new QLineEdit(sql_line);
  raw_->setObjectName("raw-where");
  raw_->setPlaceholderText(QString::fromUtf8("WHERE … (raw SQL, AND-ed with the filters)"));
  raw_->setText(QString::fromStdString(tab_->raw_where));
  raw_->installEventFilter(this);
  // textEdited fires for typing but not for setText(), so the texts that sync() writes do not come
  // back as user edits.
  connect(raw_, &QLineEdit::textEdited, this, [this](const QString& t) {
    tab_->raw_where = t.toStdString();
    if (on_typed) on_typed();
  });
  line->addWidget(raw_, 1);
  auto* apply = widgets::sbtn("f-apply", "Apply", PaletteEntry::Accent, PaletteEntry::Text, sql_line);
  connect(apply, &QAbstractButton::clicked, this, [this] { tab_->apply_filters(); });
  line->addWidget(apply);
  auto* add0 = widgets::ibtn("f-add0", "plus", sql_line);
  connect(add0, &QAbstractButton::clicked, this,
          [this] { tab_->add_filter(std::nullopt, tavix_core::FilterOp::Eq, "", false); });
  line->addWidget(add0);
  add0_ = add0;
  column->addWidget(sql_line);

  // The rows of the open request hold their value without a placeholder.
  for (const auto& row : tab_->filters) inputs_.push_back(new_input(row.value, false));
  // shape_ is still empty here, so this first call builds the rows whatever the filters are.
  sync();
}

// Makes an input that the bar owns until rebuild() moves it into a row. Its key events go through
// eventFilter(), which is how Enter reaches apply_filters().
QLineEdit* FilterBar::new_input(const std::string& text, bool placeholder) {
  auto* input = new QLineEdit(this);
  input->setText(QString::fromStdString(text));
  if (placeholder) input->setPlaceholderText("value");
  input->installEventFilter(this);
  connect(input, &QLineEdit::textEdited, this, [this, input](const QString& t) {
    // The position is looked up at each edit rather than captured, because removing a row shifts
    // the later ones: after row 0 goes, the input that was second has to write to filter 0.
    for (std::size_t i = 0; i < inputs_.size(); ++i)
      if (inputs_[i] == input) tab_->set_filter_value(i, t.toStdString());
    if (on_typed) on_typed();
  });
  return input;
}

QLineEdit* FilterBar::value_input(std::size_t index) const { return index < inputs_.size() ? inputs_[index] : nullptr; }

// Values are left out of the shape, so typing never causes a rebuild. The column names are part of
// it because the column menus hold a copy of them.
FilterBar::Shape FilterBar::shape() const {
  Shape s;
  if (const auto& result = tab_->grid()->result())
    for (const auto& c : result->columns()) s.columns.push_back(c.name);
  for (const auto& row : tab_->filters) s.rows.emplace_back(row.column, row.op, row.enabled);
  return s;
}

// Brings the controls in line with the model and can be called repeatedly. Inputs have to match
// the filters in number before the texts are compared and before rebuild() indexes inputs_ by row.
void FilterBar::sync() {
  const auto& filters = tab_->filters;
  // Rows the model added since: new inputs; a row's text follows the model.
  while (inputs_.size() < filters.size()) inputs_.push_back(new_input(filters[inputs_.size()].value, true));
  while (inputs_.size() > filters.size()) {
    delete inputs_.back();
    inputs_.pop_back();
  }
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const QString text = QString::fromStdString(filters[i].value);
    // setText() moves the caret to the end, so it is called only when the text really differs;
    // otherwise a sync during typing would throw the caret around.
    if (inputs_[i]->text() != text) inputs_[i]->setText(text);
  }
  const QString raw = QString::fromStdString(tab_->raw_where);
  if (raw_->text() != raw) raw_->setText(raw);
  // With no filter rows there is no row to carry an add button, so the one on the SQL line takes
  // its place.
  add0_->setVisible(filters.empty());
  const Shape now = shape();
  if (!shape_ || !(*shape_ == now)) rebuild(now);
}

void FilterBar::rebuild(const Shape& s) {
  shape_ = s;
  // The inputs are moved out of the rows first, because deleting a row widget also deletes its
  // children and would leave dangling pointers in inputs_.
  for (auto* input : inputs_) {
    input->hide();
    input->setParent(this);
  }
  while (auto* item = rows_layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t ix = 0; ix < tab_->filters.size(); ++ix) {
    const FilterRow& f = tab_->filters[ix];
    auto* row = new QWidget(rows_);
    row->setObjectName(id("f-row", ix));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* en = new widgets::Button(box_look(f.enabled), f.enabled ? "check" : "", QString(), row);
    en->setObjectName(id("f-en", ix));
    // Toggling reloads at once, while column, operator and value changes take effect with the next
    // reload, such as Apply.
    connect(en, &QAbstractButton::clicked, this, [this, ix] { tab_->toggle_filter(ix); });
    h->addWidget(en);
    auto* col = widgets::obtn(id("f-col", ix), QString::fromStdString(f.column), row);
    connect(col, &QAbstractButton::clicked, this, [this, ix, col, names = s.columns] {
      open_menu(col, names, [this, ix, names](std::size_t k) { tab_->set_filter_column(ix, names[k]); });
    });
    h->addWidget(col);
    const auto op_label = tavix_core::filter_op_label(f.op);
    auto* op =
        widgets::obtn(id("f-op", ix), QString::fromUtf8(op_label.data(), static_cast<int>(op_label.size())), row);
    connect(op, &QAbstractButton::clicked, this, [this, ix, op] {
      // Labels are listed in the operators' numeric order, so menu row k converts straight back
      // with filter_op_from(k). Sorting or skipping entries here would select the wrong operator.
      std::vector<std::string> labels;
      for (std::uint8_t k = 0; k < tavix_core::kFilterOpCount; ++k)
        labels.emplace_back(tavix_core::filter_op_label(*tavix_core::filter_op_from(k)));
      open_menu(op, labels, [this, ix](std::size_t k) {
        if (const auto chosen = tavix_core::filter_op_from(static_cast<std::uint8_t>(k)))
          tab_->set_filter_op(ix, *chosen);
      });
    });
    h->addWidget(op);
    QLineEdit* input = inputs_[ix];
    input->setParent(row);
    input->setObjectName(id("f-val", ix));
    if (op_takes_value(f.op)) {
      h->addWidget(input, 1);
      input->show();
    } else {
      h->addStretch(1);  // the text stays for when another operator is chosen
    }
    auto* rm = widgets::ibtn(id("f-rm", ix), "minus", row);
    connect(rm, &QAbstractButton::clicked, this, [this, ix] { remove(ix); });
    h->addWidget(rm);
    auto* add = widgets::ibtn(id("f-add", ix), "plus", row);
    connect(add, &QAbstractButton::clicked, this,
            [this] { tab_->add_filter(std::nullopt, tavix_core::FilterOp::Eq, "", false); });
    h->addWidget(add);
    rows_layout_->addWidget(row);
  }
  rows_->setVisible(!tab_->filters.empty());
}

// The tab may refuse the removal, for instance while edits are staged, so the input is deleted
// only if the filter count really fell. Deleting the input at this index, not the last one, keeps
// the other inputs with their own filters.
void FilterBar::remove(std::size_t index) {
  const auto before = tab_->filters.size();
  tab_->remove_filter(index);
  if (tab_->filters.size() < before && index < inputs_.size()) {
    delete inputs_[index];
    inputs_.erase(inputs_.begin() + static_cast<std::ptrdiff_t>(index));
    // Forgetting the shape forces a rebuild, which gives the remaining rows buttons with their new
    // indices.
    shape_.reset();
  }
  sync();
}

// Replaces the menu opened before, so at most one exists. The menu is a child of the bar and not
// of the row, and thus outlives a rebuild of the rows.
void FilterBar::open_menu(QWidget* anchor, std::vector<std::string> labels, std::function<void(std::size_t)> chosen) {
  delete menu_;
  menu_ = new widgets::PopupList(widgets::PopupList::Options{false, QString(), 220, kMenuHeight}, this);
  menu_->setObjectName(anchor->objectName() + "-menu");
  std::vector<widgets::PopupRow> rows;
  rows.reserve(labels.size());
  for (const auto& l : labels) rows.push_back(widgets::PopupRow{QString::fromStdString(l), {}, {}});
  menu_->set_rows(std::move(rows));
  // A row number outside the labels is ignored. The sync afterwards lets the row's button show the
  // new column or operator.
  connect(menu_, &widgets::PopupList::chosen, this, [this, chosen = std::move(chosen), n = labels.size()](int k) {
    if (k >= 0 && static_cast<std::size_t>(k) < n) chosen(static_cast<std::size_t>(k));
    sync();
  });
  menu_->open_below(anchor);
}

// Returning true swallows Enter, so the line edit itself does not see it. Other keys go on to the
// base class.
bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    // Enter, with or without a modifier, applies the filters.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
      tab_->apply_filters();
      return true;
    }
  }
  return Band::eventFilter(watched, event);
}

}  // namespace tavix::table
