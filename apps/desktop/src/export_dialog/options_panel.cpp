// The export dialog's options panel and columns list, rebuilt from the
// model on every sync; every control captures what it was drawn with.

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "export_dialog/export_dialog.hpp"
#include "export_dialog/view_parts.hpp"
#include "tavix/fmt/fmt.hpp"
#include "theme/ui.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/widgets.hpp"

namespace tavix::grid::export_dialog {

using E = theme::PaletteEntry;
namespace tfmt = tavix_core::fmt;

namespace {

// Passes the length explicitly, because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The widget takes ownership of the effect and holds one at a time, so a second call replaces the
// first opacity instead of multiplying it.
void fade(QWidget* w, double opacity) {
  auto* effect = new QGraphicsOpacityEffect(w);
  effect->setOpacity(opacity);
  w->setGraphicsEffect(effect);
}

// A selected chip gets a tinted accent background and border but no hover colour; the others have
// only a border until the pointer is over them.
widgets::Look chip_look(bool selected) {
  widgets::Look l;
  l.height = 26;
  l.pad_x = 10;
  l.radius = 6;
  l.font_px = 12;
  l.pointer = true;
  const auto& palette = widgets::palette_now();
  if (selected) {
    l.background = widgets::Paint(E::Accent).with_alpha(0.14f, palette);
    l.border = widgets::Paint(E::Accent).with_alpha(0.6f, palette);
    l.text = E::Text;
    l.weight = 500;
  } else {
    l.border = E::Border;
    l.text = E::TextMuted;
    l.hover_background = E::BgHover;
  }
  return l;
}

// A 20 × 20 icon button; disabled ones are faded and do nothing.
widgets::Button* mini(const QString& id, std::string_view icon, bool enabled, QWidget* parent) {
  widgets::Look l;
  l.width = 20;
  l.height = 20;
  l.radius = 4;
  l.icon_px = 12;
  l.icon = E::TextMuted;
  l.centred = true;
  l.pointer = enabled;
  if (enabled) l.hover_background = E::BgActive;
  auto* b = new widgets::Button(l, qs(icon), QString(), parent);
  b->setObjectName(id);
  b->setEnabled(enabled);
  if (!enabled) fade(b, 0.3);
  return b;
}

// The widget at the left of a row of its own.
QWidget* at_left(QWidget* control) {
  auto* wrap = new QWidget;
  auto* h = new QHBoxLayout(wrap);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(control);
  h->addStretch(1);
  // The shared line edits arrive hidden by rebuild_options, so without this call they would stay
  // invisible in the new row.
  control->show();
  return wrap;
}

// Turns one code point into UTF-8, as the model stores delimiters and quotes as char32_t while
// labels are built from bytes.
std::string char_text(char32_t c) {
  QString s = QString::fromUcs4(&c, 1);
  return s.toStdString();
}

}  // namespace

// The fixed label width lines up the controls of all rows; the control takes the remaining width.
// Adding both to the layout makes them children of the row.
QWidget* ExportDialogView::option_row(const QString& label, QWidget* control) {
  auto* row = new QWidget;
  row->setMinimumHeight(30);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* text = text_label(label, 12, E::TextMuted, 400, row);
  text->setFixedWidth(92);
  h->addWidget(text);
  h->addWidget(control, 1);
  return row;
}

// Builds one segment per item, where the bool marks the selected one. A click passes the segment's
// index to effect, so items must be in the same order as the array effect looks up. effect returns
// whether the model changed, and only then does changed() run. The template is defined here
// because its uses are in this file.
template <class Effect>
QWidget* ExportDialogView::segments(std::string_view id, const std::vector<std::pair<QString, bool>>& items,
                                    Effect effect) {
  auto* s = widgets::segs();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* seg = widgets::seg_sized(widgets::element_id(id, i), items[i].first, items[i].second, 30, s);
    connect(seg, &QAbstractButton::clicked, this, [this, effect, i] {
      if (effect(i)) changed();
    });
    s->add(seg);
  }
  return at_left(s);
}

// The box is drawn from checked, and effect changes the model; the row keeps no state of its own
// that the model would have to read back.
QWidget* ExportDialogView::switch_row(const QString& id, const QString& label, bool checked,
                                      std::function<bool()> effect) {
  auto* row = new widgets::CheckRow(id, label, QString(), checked, true);
  connect(row, &widgets::CheckRow::clicked, this, [this, effect] {
    if (effect()) changed();
  });
  return row;
}

QWidget* ExportDialogView::kind_row() {
  if (model_.request.sql_only) {
    std::vector<std::pair<QString, bool>> items;
    // The format must match, and the mode too where the entry names one. Entries that share a
    // format are thus told apart by mode, while an entry without a mode is selected by its format
    // alone.
    for (const auto& k : kStatementKinds)
      items.emplace_back(qs(k.label), k.format == model_.prefs.format && (!k.mode || *k.mode == model_.prefs.sql.mode));
    return option_row("Statement", segments("st", items, [this](std::size_t i) { return model_.choose_statement(i); }));
  }
  auto* chips = new QWidget;
  auto* flow = new widgets::FlowLayout(4, chips);
  // The handler captures the format itself, so it does not depend on the chip's position.
  for (std::size_t i = 0; i < std::size(kFormatChips); ++i) {
    const Format f = kFormatChips[i];
    auto* chip = new widgets::Button(chip_look(f == model_.prefs.format), QString(), qs(format_label(f)), chips);
    chip->setObjectName(widgets::element_id("fmt", i));
    connect(chip, &QAbstractButton::clicked, this, [this, f] {
      if (model_.choose_format(f)) changed();
    });
    flow->addWidget(chip);
  }
  return option_row("Format", chips);
}

// Offers the row scopes with their counts. The counts are taken once per build, so the labels,
// tooltips and click handlers of one panel agree with each other.
QWidget* ExportDialogView::scope_row() {
  auto* s = widgets::segs();
  const std::uint64_t selected = model_.request.selected.size();
  const std::uint64_t loaded = model_.loaded_count();
  auto chip = [&](const char* id, const QString& label, std::optional<std::uint64_t> count, ExportScope value,
                  const QString& tip) {
    // The segment's own caption is empty: name and count are separate labels inside it, so that
    // the count can have a dimmer colour.
    auto* seg = widgets::seg_sized(id, QString(), model_.scope == value, 30, s);
    auto* h = new QHBoxLayout(seg);
    h->setContentsMargins(6, 0, 6, 0);
    h->setSpacing(4);
    h->addStretch(1);
    auto* l = text_label(label, 12, model_.scope == value ? E::Text : E::TextMuted, 400, seg);
    // Lets clicks fall through to the segment; otherwise the label would sit between the pointer
    // and the button.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(l);
    if (count) {
      auto* c = text_label(QString::fromStdString(tfmt::compact(*count)), 12, E::TextDim, 400, seg);
      c->setAttribute(Qt::WA_TransparentForMouseEvents);
      h->addWidget(c);
    }
    h->addStretch(1);
    seg->setToolTip(tip);
    seg->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The width comes from the inner layout, since the empty caption says nothing about the
    // labels' size.
    seg->setMinimumWidth(h->sizeHint().width() + 8);
    connect(seg, &QAbstractButton::clicked, this, [this, value, selected] {
      if (model_.choose_scope(value, selected)) changed();
    });
    s->add(seg);
    return seg;
  };
  auto* sel = chip("sc-sel", "Selected", selected, ExportScope::Selected,
                   QString::fromStdString(fmt::format("Export the {} selected row(s)", tfmt::count(selected))));
  // This changes only the look. The segment stays enabled, and choose_scope gets the count of zero
  // and decides what a click does.
  if (selected == 0) fade(sel, 0.45);
  chip("sc-all", "Loaded", loaded, ExportScope::Loaded,
       QString::fromStdString(fmt::format("Export the {} row(s) already loaded in the grid", tfmt::count(loaded))));
  if (model_.whole_offered())
    chip("sc-whole", "All rows", std::nullopt, ExportScope::AllRows,
         "Re-run the query and export every row it returns");
  s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return option_row("Rows", s);
}

// Adds the rows that apply to the current format: text layout for CSV and TSV, a header switch for
// XLSX, statement options for the SQL formats. Any other format adds nothing. Expects the shared
// inputs to be detached already, as rebuild_options does.
void ExportDialogView::format_rows(QVBoxLayout* panel) {
  const Format f = model_.prefs.format;
  auto& sql = model_.prefs.sql;
  if (f == Format::Csv || f == Format::Tsv) {
    const auto& o = model_.csv_of(f);
    // An unset delimiter shows the format's default, so TSV without a choice highlights Tab. A
    // stored character outside kDelims highlights no segment.
    const char32_t shown = o.delimiter.value_or(f == Format::Tsv ? U'\t' : U',');
    // Static, so that the click handler can still index the array after this function has
    // returned.
    static constexpr char32_t kDelims[] = {U',', U';', U'\t', U'|'};
    std::vector<std::pair<QString, bool>> d;
    for (char32_t c : kDelims) d.emplace_back(c == U'\t' ? QString("Tab") : qs(char_text(c)), c == shown);
    panel->addWidget(option_row(
        "Delimiter", segments("dl", d, [this, f](std::size_t i) { return model_.set_delimiter(f, kDelims[i]); })));
    static constexpr char32_t kQuotes[] = {U'"', U'\''};
    std::vector<std::pair<QString, bool>> q;
    for (char32_t c : kQuotes) q.emplace_back(qs(char_text(c)), c == o.quote);
    panel->addWidget(
        option_row("Quote", segments("qt", q, [this, f](std::size_t i) { return model_.set_quote(f, kQuotes[i]); })));
    // Built by hand rather than with segments, because these ids are fixed names instead of a
    // prefix with an index.
    auto* le = widgets::segs();
    for (auto [id, label, ending] :
         {std::tuple{"le-lf", "LF", LineEnding::Lf}, std::tuple{"le-crlf", "CRLF", LineEnding::Crlf}}) {
      auto* seg = widgets::seg_sized(id, label, o.line_ending == ending, 30, le);
      // The init-capture copies the structured binding into the handler, which runs long after the
      // loop variable is gone.
      connect(seg, &QAbstractButton::clicked, this, [this, f, ending = ending] {
        if (model_.set_line_ending(f, ending)) changed();
      });
      le->add(seg);
    }
    panel->addWidget(option_row("Line ending", at_left(le)));
    null_input_->setFixedWidth(140);
    panel->addWidget(option_row("NULL as", at_left(null_input_)));
    panel->addWidget(
        switch_row("sw-head", "Include column names", model_.prefs.header, [this] { return model_.toggle_header(); }));
    panel->addWidget(switch_row("sw-bom", "UTF-8 BOM (for Excel)", o.bom, [this, f] { return model_.toggle_bom(f); }));
  } else if (f == Format::Xlsx) {
    panel->addWidget(switch_row("sw-head", "Header row (bold, frozen, filter)", model_.prefs.header,
                                [this] { return model_.toggle_header(); }));
  } else if (tavix_core::export_::is_sql_format(f)) {
    // In a sql_only request kind_row already offers the statement kinds, so a second choice of
    // mode would duplicate it.
    if (f == Format::Insert && !model_.request.sql_only) {
      static constexpr std::pair<const char*, InsertMode> kModes[] = {{"INSERT", InsertMode::Insert},
                                                                      {"IGNORE", InsertMode::InsertIgnore},
                                                                      {"REPLACE", InsertMode::Replace},
                                                                      {"UPSERT", InsertMode::Upsert}};
      std::vector<std::pair<QString, bool>> m;
      for (auto [label, mode] : kModes) m.emplace_back(label, mode == sql.mode);
      panel->addWidget(option_row(
          "Statement", segments("im", m, [this](std::size_t i) { return model_.set_mode(kModes[i].second); })));
    }
    // Lifts any width limits so that the name fills the row. It is shown explicitly because it
    // does not pass through at_left.
    name_input_->setMinimumWidth(0);
    name_input_->setMaximumWidth(QWIDGETSIZE_MAX);
    name_input_->show();
    panel->addWidget(option_row("Table", name_input_));
    if (f == Format::Insert) {
      static constexpr std::uint64_t kBatches[] = {1, 100, 500, 1000};
      std::vector<std::pair<QString, bool>> b;
      // A stored batch size other than these four leaves every segment unselected.
      for (auto n : kBatches) b.emplace_back(QString::number(n), n == sql.batch);
      panel->addWidget(option_row("Per statement",
                                  segments("bt", b, [this](std::size_t i) { return model_.set_batch(kBatches[i]); })));
    }
    panel->addWidget(switch_row("sw-db", "Include database name", sql.include_database,
                                [this] { return model_.toggle_database(); }));
    if (f == Format::Insert)
      panel->addWidget(switch_row("sw-ai", "Include auto-increment columns", sql.include_auto_increment,
                                  [this] { return model_.toggle_auto_increment(); }));
    // Offered only when the request has both a target and a session.
    if (model_.request.target && model_.request.session)
      panel->addWidget(
          switch_row("sw-ddl", "Add CREATE TABLE", sql.structure, [this] { return model_.toggle_structure(); }));
    if (f != Format::Insert) {
      auto* hint = text_label(QString::fromStdString(model_.key_hint()), 11.5, E::TextDim, 400);
      hint->setObjectName("ex-key-hint");
      hint->setWordWrap(true);
      panel->addWidget(hint);
    }
  }
}

// Lists the columns in export order, each with a checkbox and move buttons. Requires
// model_.request.result, which is dereferenced below; rebuild_options checks it before calling.
QWidget* ExportDialogView::columns_panel() {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 6, 0, 0);
  v->setSpacing(4);
  const std::size_t on = model_.included();
  const std::size_t total = model_.columns.size();
  auto* head = new QHBoxLayout;
  auto* count = text_label(QString::fromStdString(fmt::format("Columns · {} of {}", on, total)), 12, E::TextMuted);
  count->setObjectName("cols-count");
  head->addWidget(count, 1);
  // The button offers the opposite of a full selection: 5 of 5 shows None, 3 of 5 shows All. The
  // handler passes on the same two counts the caption was chosen from.
  auto* all = widgets::tbtn("cols-all", "", on == total ? "None" : "All", E::Accent);
  connect(all, &QAbstractButton::clicked, this, [this, on, total] {
    if (model_.toggle_all_columns(on, total)) changed();
  });
  head->addWidget(all);
  v->addLayout(head);

  auto* scroll = new QScrollArea;
  scroll->setObjectName("cols");
  // Eight rows of 26 px take 208 px and fit; a ninth makes the list scroll.
  scroll->setMaximumHeight(220);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const auto& meta = model_.request.result->columns();
  for (std::size_t i = 0; i < total; ++i) {
    // Two indices are in play: i is the position in the export order, c the column's index in the
    // result set. If the first entry has c = 2, row 0 shows the name of meta[2]. Ids and handlers
    // use i, and only the name lookup uses c.
    auto [c, included] = model_.columns[i];
    auto* row = new QWidget(list);
    row->setObjectName(widgets::element_id("col", i));
    row->setFixedHeight(26);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(6);
    auto* toggle = new widgets::CheckRow(widgets::element_id("col-on", i), QString::fromStdString(meta[c].name),
                                         QString(), included, true, row);
    toggle->setFixedHeight(26);
    // Restyles the label inside the checkbox row; if none is found, the row keeps its default
    // look.
    if (auto* name = toggle->findChild<QLabel*>()) {
      QFont mono = name->font();
      mono.setFamily(QString::fromStdString(theme::ui_installed() ? theme::ui().mono : "monospace"));
      name->setFont(mono);
      tint(name, included ? E::Text : E::TextDim);
    }
    connect(toggle, &widgets::CheckRow::clicked, this, [this, i] {
      if (model_.toggle_column(i)) changed();
    });
    h->addWidget(toggle, 1);
    // The first row cannot move up and the last cannot move down: of three rows, row 0 has its up
    // button disabled and row 2 its down button. A single row has both disabled.
    auto* up = mini(widgets::element_id("col-up", i), "chevron-up", i > 0, row);
    connect(up, &QAbstractButton::clicked, this, [this, i] {
      if (model_.move_up(i)) changed();
    });
    auto* dn = mini(widgets::element_id("col-dn", i), "chevron-down", i + 1 < total, row);
    connect(dn, &QAbstractButton::clicked, this, [this, i, total] {
      if (model_.move_down(i, total)) changed();
    });
    h->addWidget(up);
    h->addWidget(dn);
    rows->addWidget(row);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  v->addWidget(scroll);
  return box;
}

// Replaces the whole panel from the model's current state. The shared inputs are moved out first,
// the new panel is built around them, and only then is the old one deleted. An input the current
// format does not use stays hidden under the view, such as null_input_ for XLSX.
void ExportDialogView::rebuild_options() {
  // The inputs outlive the panel they sit in.
  for (auto* edit : {name_input_, null_input_, limit_input_}) {
    edit->hide();
    // Must precede the deletion of the old panel, which destroys its children: an input left
    // inside would leave its member pointer dangling.
    edit->setParent(this);
  }
  auto* panel = new QWidget;
  panel->setObjectName("ex-panel");
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(14, 14, 14, 14);
  v->setSpacing(6);
  v->addWidget(kind_row());
  v->addWidget(scope_row());
  limit_input_->setFixedWidth(140);
  v->addWidget(option_row("Row limit", at_left(limit_input_)));
  format_rows(v);
  if (!model_.request.sql_only && model_.request.result) v->addWidget(columns_panel());
  v->addStretch(1);
  QWidget* focus = QApplication::focusWidget();
  // takeWidget hands ownership to the caller, so the old panel has to be deleted here. Deleting
  // null is harmless when there was no panel yet.
  delete options_->takeWidget();
  options_->setWidget(panel);
  if (focus == name_input_ || focus == null_input_ || focus == limit_input_) focus->setFocus();
  panel_ = panel;
}

}  // namespace tavix::grid::export_dialog
