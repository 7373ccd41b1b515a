/*
 * Shows a table draft's indexes or foreign keys and turns clicks and picks into model edits.
 * Control runs in a loop: a handler changes the model and calls the view's sync(), while
 * KeysSection::sync() reads the draft again and adjusts the widgets to it. A row starts as an
 * empty shell, gets its cells on the first update and is refreshed after that; the detail panel is
 * instead rebuilt whenever a text signature of its content changes. Text inputs are borrowed from
 * the view, so they have to be reclaimed before the widget around them is destroyed.
 */
#include "designer/keys_view.hpp"
#include "designer/bits.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "designer/model/frame.hpp"
#include "designer/model/key_rules.hpp"
#include "tavix/catalog/catalog.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using F = ddl::IssueField;
using TK = ddl::IssueTarget::Kind;

namespace {

// Margins default to zero in place of the style's own, so nested cells line up with the header
// unless a caller asks for an inset. The layout is installed on w, which then owns it.
QHBoxLayout* hrow(QWidget* w, int gap, QMargins margins = {}) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(margins);
  l->setSpacing(gap);
  return l;
}

/// A list row: marker colours, selection, a click that toggles the selection.
class KeyRow : public QWidget {
 public:
  // The callback is stored rather than exposed as a signal. The fixed height keeps every row
  // equally tall whatever its cells ask for.
  KeyRow(std::function<void()> on_click, QWidget* parent) : QWidget(parent), on_click_(std::move(on_click)) {
    setFixedHeight(36);
  }
  // Plain fields with no setter: update_row writes them and then calls update(), without which the
  // old colours would stay on screen.
  RowState state = RowState::New;
  bool selected = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto [fill, edge] = marker(state == RowState::New, state == RowState::Changed, selected);
    p.fillRect(rect(), fill);
    // The 2 px edge goes over the fill at the left side, so it has to be drawn second.
    p.fillRect(QRect(0, 0, 2, height()), edge);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on the release of the left button only. The test for an empty callback matters because
    // calling an empty std::function throws.
    if (e->button() == Qt::LeftButton && on_click_) on_click_();
  }

 private:
  std::function<void()> on_click_;
};

/// A part chip: monospace text on "bg.input" with a 1 px border.
class Chip : public QLabel {
 public:
  Chip(const QString& t, QWidget* parent) : QLabel(t, parent) {
    // Column names and expressions are shown literally; with QLabel's automatic format, text that
    // looks like HTML would be rendered as markup.
    setTextFormat(Qt::PlainText);
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(11);
    setFont(f);
    setFixedHeight(20);
    setContentsMargins(6, 0, 6, 0);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(PaletteEntry::Border), 1));
    p.setBrush(color(PaletteEntry::BgInput));
    // A 1 px pen is centred on its path, so insetting the rectangle by half a pixel keeps the
    // whole border inside the widget and on pixel centres. The label's text is drawn after the box
    // and lands on top of it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QLabel::paintEvent(e);
  }
};

// Linear search by id. The pointer goes into the draft's own vector, so it holds only until that
// list is changed; a handler must look the object up again instead of keeping it. Null means the
// id is no longer in the draft.
const ddl::IndexDef* index_of(const Designer& d, std::uint32_t id) {
  for (const auto& i : d.draft.indexes)
    if (i.id == id) return &i;
  return nullptr;
}

// Same contract as index_of: a short-lived pointer into the draft, or null.
const ddl::ForeignKeyDef* fk_of(const Designer& d, std::uint32_t id) {
  for (const auto& k : d.draft.foreign_keys)
    if (k.id == id) return &k;
  return nullptr;
}

}  // namespace

KeysSection::KeysSection(DesignerView* view, What what, QWidget* parent) : QWidget(parent), view_(view), what_(what) {
  const bool ix = what == What::Indexes;
  setObjectName(ix ? "d-indexes" : "d-fkeys");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setFixedHeight(28);
  // A plain child QWidget does not paint its palette's Window colour unless auto fill is on, so
  // the colour set below depends on this.
  header->setAutoFillBackground(true);
  QPalette pal = header->palette();
  pal.setColor(QPalette::Window, color(PaletteEntry::GridHeader));
  header->setPalette(pal);
  // The gap of 6 and side margins of 10 are repeated in make_row. The header widths pair with the
  // fixed cell widths in update_row, for example a 200 px Name header over a 196 px index name, so
  // change both together.
  auto* hl = hrow(header, 6, {10, 0, 10, 0});
  if (ix) {
    hl->addWidget(hdr("Name", 200, header));
    hl->addWidget(hdr("Type", 110, header));
    hl->addWidget(hdr("Columns", std::nullopt, header), 1);
    hl->addWidget(hdr("Visible", 52, header));
  } else {
    hl->addWidget(hdr("Name", 210, header));
    hl->addWidget(hdr("Columns", 160, header));
    hl->addWidget(hdr("References", std::nullopt, header), 1);
    hl->addWidget(hdr("On delete", 116, header));
    hl->addWidget(hdr("On update", 116, header));
  }
  // Blank header cell above the 26 px delete button that ends each row.
  auto* pad = new QWidget(header);
  pad->setFixedWidth(26);
  hl->addWidget(pad);
  column->addWidget(header);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(ix ? "d-ix-scroll" : "d-fk-scroll");
  // The list follows the viewport's width. With the horizontal bar off, cells have to shrink or be
  // cut, which is why some of them get special size policies in update_row.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget;
  rows_layout_ = new QVBoxLayout(list_);
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(0);
  empty_ = plain_label(ix ? "No indexes. Add one with + Index." : "No foreign keys. Add one with + Foreign key.", 12,
                       PaletteEntry::TextDim, list_);
  empty_->setContentsMargins(16, 16, 16, 16);
  rows_layout_->addWidget(empty_);
  // The trailing stretch takes the spare height and keeps rows at the top. sync() inserts rows
  // from position 0, so the empty-list label and this stretch stay behind them.
  rows_layout_->addStretch(1);
  // The scroll area takes ownership of list_, which was created without a parent. Qt wants the
  // layout in place before this call.
  scroll->setWidget(list_);
  column->addWidget(scroll, 1);
}

// Makes only the clickable shell with its empty layout; update_row adds the cells. The callback
// captures the id and not the object, since the draft's vectors can move or drop their elements
// between clicks.
QWidget* KeysSection::make_row(std::uint32_t id) {
  const bool ix = what_ == What::Indexes;
  auto* row = new KeyRow(
      [this, id] {
        Designer& d = view_->model();
        toggle_selection(what_ == What::Indexes ? d.selected_index : d.selected_fk, id);
        view_->sync();
      },
      list_);
  row->setObjectName(widgets::element_id(ix ? "d-ix" : "d-fk", id));
  hrow(row, 6, {10, 0, 10, 0});
  return row;
}

// Brings one row up to date, building its cells first if needed. The id must be in the draft,
// because the lookups below are dereferenced unchecked; sync() ensures this by taking its ids from
// the draft. The casts rely on make_row having created the row as a KeyRow with a horizontal
// layout.
void KeysSection::update_row(QWidget* row_widget, std::uint32_t id) {
  Designer& d = view_->model();
  auto* row = static_cast<KeyRow*>(row_widget);
  auto* l = static_cast<QHBoxLayout*>(row->layout());
  QPointer<QObject> guard(view_);
  const ddl::IssueTarget target{what_ == What::Indexes ? TK::Index : TK::ForeignKey, id};
  // Looks up the issue for one field of this object. The result goes to the ring around that
  // field's cell on every update, so a mark also goes away once its issue does.
  auto issue = [&](F f) { return field_issue(d.issues, target, f); };
  auto pid = [id](const char* name) { return widgets::element_id(name, id); };
  // The fixed cells are built once; the rest follows the object.
  if (what_ == What::Indexes) {
    const auto& index = *index_of(d, id);
    row->state = index_state(d, index);
    row->selected = d.selected_index == id;
    const bool primary = index.kind == ddl::IndexKind::Primary;
    // An unset property reads as false, so a new row is built here. A change to or from PRIMARY
    // forces a rebuild too, because a primary key has a fixed label where other indexes have a
    // name input, and its Visible box is created differently.
    if (!row->property("built").toBool() || row->property("primary").toBool() != primary) {
      if (auto* old = row->findChild<QWidget*>("cells", Qt::FindDirectChildrenOnly)) {
        // The name input lives inside the old cells but belongs to the view; deleting the cells
        // without this would delete it with them, as Qt parents destroy their children.
        view_->reclaim_from(old);
        delete old;
      }
      auto* cells = new QWidget(row);
      cells->setObjectName("cells");
      auto* cl = hrow(cells, 6);
      if (primary) {
        cl->addWidget(plain_label("PRIMARY", 13, PaletteEntry::Text, cells));
        // Same width as the name input it stands in for, so the later columns stay aligned.
        cells->layout()->itemAt(0)->widget()->setFixedWidth(196);
      } else {
        QLineEdit* name = view_->input(Key{KeyKind::IndexName, id}, "index name");
        name->setFixedSize(196, 30);
        name->show();
        cl->addWidget(new Ring(pid("r-ixn"), name, nullptr, cells));
      }
      // The picker is created without choices; the part of this method that runs on every update
      // fills them in.
      auto* kind = new Pick(
          pid("d-ixk"), {}, {}, {}, guard,
          [this, id](const std::string& v) {
            change_kind(view_->model(), id, v);
            view_->sync();
          },
          106, cells);
      cl->addWidget(new Ring(pid("r-ixk"), kind, nullptr, cells));
      auto* chips = new QWidget(cells);
      chips->setObjectName(pid("d-ixchips"));
      // Ignored makes the layout disregard how wide the chips want to be, so an index with many
      // columns cannot push the other cells out of the row.
      chips->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      hrow(chips, 4);
      auto* parts = new Ring(pid("r-ixp"), chips, nullptr, cells);
      parts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      chips->setFixedHeight(30);
      cl->addWidget(parts, 1);
      // Created without a parent; adding it to the layout of vcell below makes it a child of that
      // cell.
      auto* visible = new Check(pid("d-ixv"), index.visible, !primary);
      connect(visible, &Check::clicked, this, [this, id] {
        toggle_index_visible(view_->model(), id);
        view_->sync();
      });
      auto* vcell = new QWidget(cells);
      vcell->setFixedWidth(52);
      hrow(vcell, 0)->addWidget(visible, 0, Qt::AlignCenter);
      cl->addWidget(vcell);
      auto* del = widgets::ibtn(pid("d-ixdel"), "trash", cells);
      del->setFixedSize(26, 30);
      connect(del, &QAbstractButton::clicked, this, [this, id] {
        remove_index(view_->model(), id);
        view_->sync();
      });
      cl->addWidget(del);
      l->addWidget(cells, 1);
      cells->show();
      row->setProperty("built", true);
      row->setProperty("primary", primary);
    }
    if (!primary) {
      auto* ring = row->findChild<Ring*>(pid("r-ixn"));
      QLineEdit* name = view_->input(Key{KeyKind::IndexName, id}, "index name");
      // The view may hand out a different input from the one in the ring, or the ring may have
      // lost it; in either case the input is sized and seated again. When it is already in place
      // nothing is touched, so typing is not disturbed.
      if (ring->child() != name) {
        name->setFixedSize(196, 30);
        ring->set_child(name);
      }
      ring->set_issue(issue(F::Name));
    }
    std::vector<std::string> kinds;
    for (auto k : d.dialect->index_kinds()) kinds.push_back(kind_label(k));
    row->findChild<Pick*>(pid("d-ixk"))->set_choices(kind_label(index.kind), kinds, kind_label(index.kind));
    row->findChild<Ring*>(pid("r-ixk"))->set_issue(issue(F::Kind));
    auto* chips = row->findChild<QWidget*>(pid("d-ixchips"));
    // takeAt only detaches the layout item, so the item and its widget are deleted separately. The
    // trailing stretch has no widget, and deleting null does nothing.
    while (auto* item = chips->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const auto& part : index.parts) chips->layout()->addWidget(new Chip(qs(chip_text(part)), chips));
    static_cast<QHBoxLayout*>(chips->layout())->addStretch(1);
    row->findChild<Ring*>(pid("r-ixp"))->set_issue(issue(F::Columns));
    row->findChild<Check*>(pid("d-ixv"))->set_state(index.visible, !primary);
  } else {
    // Foreign keys have no counterpart to the PRIMARY layout, so their cells are built once and
    // live as long as the row.
    const auto& key = *fk_of(d, id);
    row->state = fk_state(d, key);
    row->selected = d.selected_fk == id;
    if (!row->property("built").toBool()) {
      QLineEdit* name = view_->input(Key{KeyKind::FkName, id}, "(server names it)");
      name->setFixedSize(206, 30);
      name->show();
      l->addWidget(new Ring(pid("r-fkn"), name, nullptr, row));
      auto* cols = plain_label({}, 12, PaletteEntry::Text, row);
      cols->setObjectName(pid("d-fkcols"));
      cols->setFixedWidth(156);
      l->addWidget(new Ring(pid("r-fkc"), cols, nullptr, row));
      auto* refs = new QWidget(row);
      auto* rl = hrow(refs, 6);
      rl->addWidget(widgets::icon("arrow-right", PaletteEntry::TextDim, 13, refs));
      auto* table = new Pick(
          pid("d-fkt"), {}, {}, {}, guard,
          [this, id](const std::string& v) {
            choose_ref_table(view_->model(), id, v);
            view_->sync();
          },
          170, refs);
      table->set_empty_label("table\xE2\x80\xA6");
      // In a narrow row the table name yields (cut, whole in its tooltip);
      // the References cell keeps at least 120 px.
      table->set_shrinks(96);
      auto* table_ring = new Ring(pid("r-fkt"), table, nullptr, refs);
      table_ring->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      rl->addWidget(table_ring);
      auto* rcols = plain_label({}, 12, PaletteEntry::Text, refs);
      rcols->setObjectName(pid("d-fkrefs"));
      rl->addWidget(new Ring(pid("r-fkrc"), rcols, nullptr, refs));
      rl->addStretch(1);
      l->addWidget(refs, 1);
      for (int side = 0; side < 2; ++side) {
        // Both rule pickers share one name prefix, told apart by 2 * id + side: key 5 has 10 for
        // On delete and 11 for On update. The lookups further down must use the same formula.
        auto* rule = new Pick(
            widgets::element_id("d-fkr", 2 * id + side), {}, {}, {}, guard,
            [this, id, side](const std::string& v) {
              set_rule(view_->model(), id, side == 1, v);
              view_->sync();
            },
            112, row);
        // Rule issues belong to the key as a whole, and the ring on the On delete picker is the
        // one that shows them.
        if (side == 0)
          l->addWidget(new Ring(pid("r-fkd"), rule, nullptr, row));
        else
          l->addWidget(rule);
      }
      auto* del = widgets::ibtn(pid("d-fkdel"), "trash", row);
      del->setFixedSize(26, 30);
      connect(del, &QAbstractButton::clicked, this, [this, id] {
        remove_fk(view_->model(), id);
        view_->sync();
      });
      l->addWidget(del);
      row->setProperty("built", true);
    }
    auto* ring = row->findChild<Ring*>(pid("r-fkn"));
    QLineEdit* name = view_->input(Key{KeyKind::FkName, id}, "(server names it)");
    if (ring->child() != name) {
      name->setFixedSize(206, 30);
      ring->set_child(name);
    }
    ring->set_issue(issue(F::Name));
    row->findChild<QLabel*>(pid("d-fkcols"))->setText(qs(fmt::format("{}", fmt::join(key.columns, ", "))));
    row->findChild<Ring*>(pid("r-fkc"))->set_issue(issue(F::Columns));
    // Without a catalog the picker has no tables to offer but still shows the key's current table.
    std::vector<std::string> tables = d.catalog ? d.catalog->tables : std::vector<std::string>{};
    row->findChild<Pick*>(pid("d-fkt"))->set_choices(key.ref_table, tables, key.ref_table);
    row->findChild<Ring*>(pid("r-fkt"))->set_issue(issue(F::RefTable));
    // Referenced columns "id" and "region" read as "(id, region)"; a key with none yet reads as
    // "()".
    row->findChild<QLabel*>(pid("d-fkrefs"))->setText(qs(fmt::format("({})", fmt::join(key.ref_columns, ", "))));
    row->findChild<Ring*>(pid("r-fkrc"))->set_issue(issue(F::RefColumns));
    std::vector<std::string> rules;
    for (auto r : d.dialect->fk_rules()) rules.emplace_back(r);
    row->findChild<Pick*>(widgets::element_id("d-fkr", 2 * std::size_t{id}))
        ->set_choices(rule_label(key.on_delete), rules, rule_label(key.on_delete));
    row->findChild<Pick*>(widgets::element_id("d-fkr", 2 * id + 1))
        ->set_choices(rule_label(key.on_update), rules, rule_label(key.on_update));
    row->findChild<Ring*>(pid("r-fkd"))->set_issue(issue(F::Rules));
  }
  // State and selection were set as plain fields above, so the repaint has to be requested.
  row->update();
}

// Condenses what the detail panel is built from into one string, which sync() compares with the
// string stored on the current panel. Anything make_detail newly reads from the model belongs here
// too, or the panel would go stale. Prefix lengths and the comment are left out: they are edited
// in the view's inputs, and including them would rebuild the panel while the user types.
QString KeysSection::detail_signature(std::uint32_t id) const {
  const Designer& d = view_->model();
  std::string s;
  for (const auto& c : d.draft.columns) s += c.name + "," + c.ty.name + ";";
  if (const auto* index = index_of(d, id)) {
    s += fmt::format("|{}|{}|{}", static_cast<int>(index->kind), index->method, index->parts.size());
    for (const auto& p : index->parts) s += fmt::format("|{}|{}|{}", p.column, p.descending, is_expression(p));
  }
  if (const auto* key = fk_of(d, id)) {
    s += fmt::format("|{}|{}.{}|{}", fmt::join(key->columns, ", "), key->ref_schema, key->ref_table,
                     fmt::join(key->ref_columns, ", "));
    // For a key into another database, this flips once the view has that catalog, so the panel is
    // rebuilt with its columns and types.
    if (auto other = other_database(d, *key)) s += fmt::format("|{}", view_->other_catalog(*other) != nullptr);
  }
  // Messages are part of the signature because the panel lists them at its bottom.
  for (const auto& i : d.issues)
    if (i.target.id == id && i.target.kind == (what_ == What::Indexes ? TK::Index : TK::ForeignKey))
      s += "|" + i.message;
  return qs(s);
}

// Builds a new panel from the current model and borrows inputs from the view. The id must be in
// the draft. The caller stores the signature and places the panel under its row.
QWidget* KeysSection::make_detail(std::uint32_t id) {
  Designer& d = view_->model();
  QPointer<QObject> guard(view_);
  auto* panel = new DetailPanel(list_);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(6);
  // Packs object id and position into one number, distinct for positions below 64: object 3,
  // position 2 gives 194.
  auto part_id = [id](const char* name, std::size_t pos) {
    return widgets::element_id(name, std::size_t{id} * 64 + pos);
  };
  // Wraps a model edit as a click slot that also syncs the view. The edit is copied into the slot
  // because the slot outlives this function, and the model is fetched at click time.
  auto redo = [this](auto f) {
    return [this, f] {
      f(view_->model());
      view_->sync();
    };
  };
  std::vector<std::string> local;
  for (const auto& c : d.draft.columns) local.push_back(c.name);
  TK kind = TK::Index;
  const char* issue_name = "d-ii";
  if (what_ == What::Indexes) {
    const auto& index = *index_of(d, id);
    panel->setObjectName(widgets::element_id("d-ixdetail", id));
    // Decides for the whole index whether prefix inputs, ASC/DESC buttons and the Using picker
    // appear.
    const bool method = method_offered(index.kind);
    for (std::size_t pos = 0; pos < index.parts.size(); ++pos) {
      const auto& part = index.parts[pos];
      auto* row = new QWidget(panel);
      auto* rl = hrow(row, 6);
      auto* n = plain_label(QString::number(pos + 1), 11, PaletteEntry::TextDim, row);
      n->setFixedWidth(18);
      rl->addWidget(n);
      if (is_expression(part)) {
        // The input is keyed by index and position, not by the expression, so it stands for a slot
        // in the list of parts.
        QLineEdit* e = view_->input(Key{KeyKind::PartExpression, id, static_cast<std::uint32_t>(pos)},
                                    "expression, e.g. lower(`email`)");
        e->setFixedSize(260, 30);
        e->show();
        rl->addWidget(e);
      } else {
        auto* pick = new Pick(
            part_id("d-ipc", pos), {}, {}, {}, guard,
            [this, id, pos](const std::string& v) {
              set_part_column(view_->model(), id, pos, v);
              view_->sync();
            },
            260, row);
        pick->set_empty_label("column");
        pick->set_choices(part.column, local, part.column);
        rl->addWidget(pick);
      }
      if (method) {
        if (!is_expression(part)) {
          QLineEdit* p = view_->input(Key{KeyKind::PartPrefix, id, static_cast<std::uint32_t>(pos)}, "prefix");
          p->setFixedSize(70, 30);
          p->show();
          rl->addWidget(p);
        }
        auto* segs = widgets::segs(row);
        auto* asc = widgets::seg_sized(part_id("d-asc", pos), "ASC", !part.descending, 30, segs);
        auto* desc = widgets::seg_sized(part_id("d-desc", pos), "DESC", part.descending, 30, segs);
        connect(asc, &QAbstractButton::clicked, this,
                redo([id, pos](Designer& m) { set_part_descending(m, id, pos, false); }));
        connect(desc, &QAbstractButton::clicked, this,
                redo([id, pos](Designer& m) { set_part_descending(m, id, pos, true); }));
        segs->add(asc);
        segs->add(desc);
        rl->addWidget(segs);
      }
      const std::pair<const char*, const char*> buttons[] = {
          {"d-ipu", "chevron-up"}, {"d-ipd", "chevron-down"}, {"d-ipx", "x"}};
      for (int b = 0; b < 3; ++b) {
        auto* btn = widgets::ibtn(part_id(buttons[b].first, pos), buttons[b].second, row);
        // Up needs a part before this one and down needs one after it; remove is open to every
        // part. With two parts, position 0 has only down and remove. A button that is not live is
        // dimmed and gets no handler.
        const bool live = (b == 0 && pos > 0) || (b == 1 && pos + 1 < index.parts.size()) || b == 2;
        if (!live) set_opacity(btn, 0.3f);
        if (live)
          connect(btn, &QAbstractButton::clicked, this, redo([id, pos, b](Designer& m) {
                    if (b == 2)
                      remove_part(m, id, pos);
                    else
                      move_part(m, id, pos, b == 0 ? -1 : +1);
                  }));
        rl->addWidget(btn);
      }
      rl->addStretch(1);
      column->addWidget(row);
    }
    auto* add = new QWidget(panel);
    auto* al = hrow(add, 6);
    auto* gap = new QWidget(add);
    gap->setFixedWidth(18);
    al->addWidget(gap);
    auto* plus = new Pick(
        widgets::element_id("d-ipadd", id), "+ Column", {}, {}, guard,
        [this, id](const std::string& v) {
          add_part_column(view_->model(), id, v);
          view_->sync();
        },
        100, add);
    // The picker serves as an add button: its label stays "+ Column", no choice is marked as
    // current, and only columns not yet in the index are offered.
    plus->set_choices("+ Column", unused_columns(d, index), {});
    al->addWidget(plus);
    if (expression_part_offered(d, index)) {
      auto* expr = widgets::obtn(widgets::element_id("d-ipexpr", id), "+ Expression", add);
      connect(expr, &QAbstractButton::clicked, this, redo([id](Designer& m) { add_part_expression(m, id); }));
      al->addWidget(expr);
    }
    al->addStretch(1);
    if (method) {
      al->addWidget(plain_label("Using", 12, PaletteEntry::TextMuted, add));
      auto* using_ = new Pick(
          widgets::element_id("d-using", id), {}, {}, {}, guard,
          [this, id](const std::string& v) {
            set_method(view_->model(), id, v);
            view_->sync();
          },
          96, add);
      using_->set_choices(index.method, {"", "BTREE", "HASH"}, index.method);
      al->addWidget(using_);
    }
    QLineEdit* comment = view_->input(Key{KeyKind::IndexComment, id}, "comment");
    comment->setFixedSize(220, 30);
    comment->show();
    al->addWidget(comment);
    column->addWidget(add);
  } else {
    const auto& key = *fk_of(d, id);
    panel->setObjectName(widgets::element_id("d-fkdetail", id));
    kind = TK::ForeignKey;
    issue_name = "d-fir";
    const tavix_core::Catalog* other = nullptr;
    // Stays null for a key within the same database, and also while the view has no catalog for
    // the other one.
    if (auto db = other_database(d, key)) other = view_->other_catalog(*db);
    const RefColumns refs = ref_columns(d, key, other);
    // The two column lists can differ in length while a key is being edited. With two local
    // columns and one referenced, two rows appear and the second has an empty right side.
    const std::size_t pairs = std::max(key.columns.size(), key.ref_columns.size());
    for (std::size_t pos = 0; pos < pairs; ++pos) {
      auto* row = new QWidget(panel);
      auto* rl = hrow(row, 6);
      const std::string a = pos < key.columns.size() ? key.columns[pos] : std::string();
      const std::string b = pos < key.ref_columns.size() ? key.ref_columns[pos] : std::string();
      // Builds one half of a pair; ref picks which column list the choice is written to. The slot
      // copies id, pos and ref, since the references this lambda holds end with the function.
      auto side = [&](const char* name, const std::vector<std::string>& options, const std::string& current, bool ref) {
        auto* pick = new Pick(
            part_id(name, pos), {}, {}, {}, guard,
            [this, id, pos, ref](const std::string& v) {
              if (ref)
                set_pair_ref(view_->model(), id, pos, v);
              else
                set_pair_local(view_->model(), id, pos, v);
              view_->sync();
            },
            200, row);
        pick->set_empty_label("column");
        pick->set_choices(current, options, current);
        rl->addWidget(pick);
      };
      side("d-fka", local, a, false);
      auto* lt = plain_label(qs(local_type(d, a)), 11, PaletteEntry::TextDim, row, true);
      lt->setFixedWidth(110);
      rl->addWidget(lt);
      rl->addWidget(widgets::icon("arrow-right", PaletteEntry::TextDim, 13, row));
      side("d-fkb", refs.names, b, true);
      // An empty or unknown referenced column has no entry, which leaves the type label blank.
      auto type = refs.types.find(b);
      auto* rt =
          plain_label(type == refs.types.end() ? QString() : qs(type->second), 11, PaletteEntry::TextDim, row, true);
      rt->setFixedWidth(110);
      rl->addWidget(rt);
      auto* x = widgets::ibtn(part_id("d-fkx", pos), "x", row);
      connect(x, &QAbstractButton::clicked, this, redo([id, pos](Designer& m) { remove_pair(m, id, pos); }));
      rl->addWidget(x);
      rl->addStretch(1);
      column->addWidget(row);
    }
    auto* add = widgets::obtn(widgets::element_id("d-fkadd", id), "+ Column pair", panel);
    connect(add, &QAbstractButton::clicked, this, redo([id](Designer& m) { add_pair(m, id); }));
    auto* arow = new QWidget(panel);
    auto* al = hrow(arow, 6);
    al->addWidget(add);
    al->addStretch(1);
    column->addWidget(arow);
  }
  std::size_t k = 0;
  for (const auto& i : d.issues) {
    if (i.target.kind != kind || i.target.id != id) continue;
    const PaletteEntry tone = i.severity == ddl::Severity::Error ? PaletteEntry::Danger : PaletteEntry::Warning;
    auto* row = new QWidget(panel);
    // Numbers the messages per object: the first two for id 2 get 200 and 201. Skipped issues do
    // not use up a number.
    row->setObjectName(widgets::element_id(issue_name, std::size_t{id} * 100 + k++));
    auto* rl = hrow(row, 6);
    rl->addWidget(widgets::icon("circle-alert", tone, 13, row));
    rl->addWidget(plain_label(qs(i.message), 12, tone, row), 1);
    column->addWidget(row);
  }
  return panel;
}

// Makes the widgets match the model, in an order that matters: drop rows of vanished objects,
// replace the detail panel if it is out of date, then update and place everything. It can be
// called at any time, and unchanged parts keep their widgets.
void KeysSection::sync() {
  Designer& d = view_->model();
  std::vector<std::uint32_t> ids;
  if (what_ == What::Indexes)
    for (const auto& i : d.draft.indexes) ids.push_back(i.id);
  else
    for (const auto& k : d.draft.foreign_keys) ids.push_back(k.id);
  empty_->setVisible(ids.empty());
  // Rows of objects that went away give their inputs back.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
      view_->reclaim_from(it->second);
      delete it->second;
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  const std::optional<std::uint32_t> selected = what_ == What::Indexes ? d.selected_index : d.selected_fk;
  // A selected id that is not in the list counts as nothing open, so make_detail never gets an id
  // it cannot find. The selection itself is left alone.
  const bool open = selected && std::find(ids.begin(), ids.end(), *selected) != ids.end();
  // The detail panel, rebuilt when what it shows changes; a focused input keeps focus and caret.
  const QString signature = open ? detail_signature(*selected) : QString();
  if (detail_ && (!open || detail_for_ != selected || detail_->property("signature").toString() != signature)) {
    // Focus and caret are read before the inputs are reclaimed, because taking a focused widget
    // out of its window loses the focus. The QPointer turns null should the input be destroyed
    // meanwhile.
    QPointer<QLineEdit> focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    const int caret = focused ? focused->cursorPosition() : 0;
    const bool inside = focused && detail_->isAncestorOf(focused);
    view_->reclaim_from(detail_);
    detail_->hide();
    // Leaving list_ also takes the panel out of rows_layout_, so it does not count in the
    // positions below. Deletion waits for the event loop, as a control inside the panel may still
    // be handling the click that led here.
    detail_->setParent(nullptr);
    detail_->deleteLater();
    detail_ = nullptr;
    detail_for_.reset();
    if (open) {
      detail_ = make_detail(*selected);
      detail_->setProperty("signature", signature);
      detail_for_ = selected;
      // Focus returns only if the new panel borrowed the same input again; an input that is no
      // longer shown must not get it.
      if (inside && focused && detail_->isAncestorOf(focused)) {
        focused->setFocus();
        focused->setCursorPosition(caret);
      }
    }
  } else if (!detail_ && open) {
    detail_ = make_detail(*selected);
    detail_->setProperty("signature", signature);
    detail_for_ = selected;
  }
  // Rows in order, the panel under the selected one.
  int at = 0;
  for (std::uint32_t id : ids) {
    // operator[] inserts a null pointer for a new id, which is the cue to create the row.
    QWidget*& row = rows_[id];
    if (!row) row = make_row(id);
    update_row(row, id);
    // A new row has index -1 and is therefore inserted; a row already in place is not moved. With
    // ids 4, 7, 9 and 7 selected, the rows end up at 0, 1 and 3 and the panel at 2.
    if (rows_layout_->indexOf(row) != at) {
      rows_layout_->removeWidget(row);
      rows_layout_->insertWidget(at, row);
    }
    row->show();
    ++at;
    if (detail_ && detail_for_ == id) {
      if (rows_layout_->indexOf(detail_) != at) {
        rows_layout_->removeWidget(detail_);
        rows_layout_->insertWidget(at, detail_);
      }
      detail_->show();
      ++at;
    }
  }
}

}  // namespace tavix::designer
