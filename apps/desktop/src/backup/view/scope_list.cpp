/*
 * Lets the user choose what a backup covers, either whole databases or the tables of one database,
 * and shows a message instead when there is nothing to choose from. User actions go to the view,
 * and `sync` draws the view's state back into the widgets. It works in stages: the message, the
 * search row, the list's rows, then the ticks and the button's label. Two remembered keys, one for
 * the message and one for the rows, let a call that changes neither keep its widgets.
 */
#include "backup/view/scope_list.hpp"

#include <QBoxLayout>
#include <QLineEdit>
#include <QScrollArea>

#include <fmt/format.h>

#include "backup/model/search.hpp"
#include "backup/view/dropdown.hpp"
#include "backup/view/inputs.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/text/ascii.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

using E = theme::PaletteEntry;
namespace tf = tavix_core::fmt;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kRowHeight = 30;
// The list grows with its rows up to this height and scrolls beyond it.
constexpr int kListMax = 264;

}  // namespace

ScopeRow::ScopeRow(const QString& id, const QString& name, const QString& detail, const QString& size,
                   const QString& engine_badge, QWidget* parent)
    : render::Box(true, widgets::Look{}, parent), name_(name) {
  setObjectName(id);
  widgets::Look b;
  b.width = 16;
  b.height = 16;
  b.radius = 4;
  b.centred = true;
  // The tick sits inside a box of fixed size, so hiding it does not move the name beside it.
  box_ = new render::Box(true, b);
  mark_ = widgets::icon("check", theme::Hsla{0, 0, 1, 1}, 12);
  box_->add(mark_);
  add(box_);
  add(new render::Line(name, 12.5f, E::Text), true);
  if (!engine_badge.isEmpty()) {
    badge_ = widgets::badge(engine_badge, E::Warning);
    add(badge_);
  }
  detail_ = new render::Line(detail, 11.5f, E::TextDim);
  add(detail_);
  auto* size_cell = new render::Line(size, 12, E::TextMuted);
  // A fixed width lines up the sizes of all rows, whatever their text.
  size_cell->setFixedWidth(70);
  add(size_cell);
  // This must come last, because `set_chosen` uses `box_` and `mark_`.
  set_chosen(false);
}

void ScopeRow::set_chosen(bool on) {
  widgets::Look l;
  l.height = kRowHeight;
  l.pad_x = 10;
  l.gap = 10;
  l.pointer = true;
  l.hover_background = E::BgHover;
  if (on) {
    l.background = E::Accent;
    l.background_alpha = 0.08f;
  }
  // Comparing the look as well as the flag lets the constructor's call style a new row even if
  // `chosen_` already equals `on`; later calls with no change stop here.
  if (on == chosen_ && look() == l) return;
  chosen_ = on;
  set_look(l);
  widgets::Look b = box_->look();
  b.background = on ? widgets::Paint(E::Accent) : widgets::Paint();
  b.border = on ? E::Accent : E::BorderStrong;
  box_->set_look(b);
  mark_->setVisible(on);
}

ScopeList::ScopeList(BackupView& view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  search_row_ = new QWidget(this);
  auto* row = new QHBoxLayout(search_row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  schema_ = new Dropdown(
      "t-schema", 200, 400, [this](const std::string& name) { view_.set_table_schema(name); }, search_row_);
  search_ = text_input("b-filter", search_row_);
  search_->setPlaceholderText("Filter databases");
  // `textEdited` fires for typing but not for `setText`, so the filter that `sync` writes into the
  // input is not reported back to the view.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) { view_.set_filter(t.toStdString()); });
  spinner_ = new widgets::Spinner(E::TextMuted, 15, search_row_);
  all_ = widgets::obtn("s-all", "Select all", search_row_);
  connect(all_, &QAbstractButton::clicked, this, [this] {
    // The label drawn decides; the visible rows are taken again now.
    view_.select_all_databases(!all_clears_);
  });
  row->addWidget(schema_);
  row->addWidget(search_, 1);
  row->addWidget(spinner_);
  row->addWidget(all_);
  col->addWidget(search_row_);

  list_ = new QScrollArea(this);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFrameShape(QFrame::NoFrame);
  widgets::Look box_look;
  box_look.border = E::Border;
  box_look.radius = 7;
  box_look.background = E::BgInput;
  list_body_ = new render::Box(false, box_look);
  list_body_->box_layout()->setAlignment(Qt::AlignTop);
  // The scroll area takes ownership of the body, and the rows added to it are deleted singly in
  // `clear_rows`.
  list_->setWidget(list_body_);
  col->addWidget(list_);
}

void ScopeList::clear_rows() {
  // Deleting a widget also takes it out of its parent and layout. The vector is emptied straight
  // after so that no dangling pointer is left for `sync`.
  for (auto* r : rows_) delete r;
  rows_.clear();
}

void ScopeList::sync() {
  const BackupForm& f = view_.backup;
  // Rules 1 and 2: an error or the first load replace the lists.
  std::string key;
  // An error wins over everything. Loading counts only while there are no databases, so a reload
  // keeps the present list on screen.
  if (f.databases_error)
    key = "error:" + *f.databases_error;
  else if (f.loading_databases && f.databases.empty())
    key = "loading";
  else if (f.scope_kind == ScopeKind::Everything) {
    // System databases are left out of both the count and the total size in the message.
    std::uint64_t bytes = 0;
    std::size_t n = 0;
    for (const auto& s : f.databases)
      if (!s.is_system) {
        ++n;
        bytes += s.bytes;
      }
    key = fmt::format("All {} databases ({}), with users, routines and events.", n, tf::bytes(bytes));
  }
  // The key identifies the message and, for the Everything scope, is also its text. An unchanged
  // key keeps the widget; a new count or size gives a new key and so a new notice.
  if (key != message_key_) {
    delete message_;
    message_ = nullptr;
    // The prefix cannot clash with the Everything text, which starts with "All". It also shows
    // that `databases_error` holds a value here.
    if (key.starts_with("error:"))
      message_ = render::notice(E::Danger, "circle-x", q(*f.databases_error));
    else if (key == "loading")
      message_ = render::ready_line(QString(), true);
    else if (!key.empty())
      message_ = render::notice(E::Accent, "server", q(key));
    // The cast relies on the constructor having installed a QVBoxLayout; index 0 puts the message
    // above the search row.
    if (message_) static_cast<QVBoxLayout*>(layout())->insertWidget(0, message_);
    message_key_ = key;
  }
  const bool lists = key.empty();
  const bool tables = f.scope_kind == ScopeKind::Tables;
  search_row_->setVisible(lists);
  // The rows and their key are left alone here, so returning to the same list later needs no
  // rebuild.
  if (!lists) {
    list_->setVisible(false);
    return;
  }

  const QString text = q(f.filter);
  // Setting equal text would still move the cursor to the end, which would disturb someone typing
  // in the middle of the filter.
  if (search_->text() != text) search_->setText(text);
  schema_->setVisible(tables);
  spinner_->setVisible(tables && f.loading_tables);
  all_->setVisible(!tables);
  if (tables) {
    schema_->set_label(f.table_schema ? q(*f.table_schema) : QStringLiteral("Choose a database"));
    std::vector<DropdownItem> items;
    for (const auto& s : f.databases)
      if (!s.is_system) items.push_back({s.name, q(s.name), f.table_schema == s.name});
    schema_->set_items(std::move(items));
  }

  // The visible rows; rebuilt only when the list itself changes.
  std::string rows_key = tables ? "t" : "s";
  std::vector<const bdb::SchemaSize*> dbs;
  std::vector<const bdb::TableSize*> tbls;
  if (tables) {
    tbls = visible_tables(f.tables, f.filter);
    for (const auto* t : tbls) rows_key += '\n' + t->name;
  } else {
    dbs = visible_databases(f.databases, f.filter);
    for (const auto* d : dbs) rows_key += '\n' + d->name;
  }
  if (rows_key != rows_key_) {
    clear_rows();
    if (tables) {
      for (std::size_t i = 0; i < tbls.size(); ++i) {
        const auto* t = tbls[i];
        // The engine badge marks exceptions: "MyISAM" gets one, while "innodb" in any case and an
        // empty engine do not.
        const bool other_engine = !t->engine.empty() && !tavix_core::chars::iequals(t->engine, "InnoDB");
        auto* r =
            new ScopeRow(widgets::element_id("tbl", i), q(t->name), q(fmt::format("~{} rows", tf::compact(t->rows))),
                         q(tf::bytes(t->bytes)), other_engine ? q(t->engine) : QString());
        // The name is copied into the handler because `t` points at data of the form, which may be
        // replaced while the row lives on.
        connect(r, &render::Box::clicked, this, [this, name = t->name] { view_.toggle_table(name); });
        rows_.push_back(r);
      }
    } else {
      for (std::size_t i = 0; i < dbs.size(); ++i) {
        const auto* d = dbs[i];
        auto* r = new ScopeRow(widgets::element_id("sch", i), q(d->name),
                               q(fmt::format("{} tables \u00b7 ~{} rows", d->tables, tf::compact(d->rows))),
                               q(tf::bytes(d->bytes)), QString());
        connect(r, &render::Box::clicked, this, [this, name = d->name] { view_.toggle_database(name); });
        rows_.push_back(r);
      }
    }
    for (auto* r : rows_) list_body_->add(r);
    list_->setObjectName(tables ? "table-list" : "schema-list");
    // Three rows give 92 pixels; nine would give 272 and are capped at 264, so the list starts to
    // scroll at the ninth.
    list_->setFixedHeight(std::min(kListMax, static_cast<int>(rows_.size()) * kRowHeight + 2));
    rows_key_ = std::move(rows_key);
  }
  // Tables: the box is left out when no table is visible.
  list_->setVisible(!tables || !rows_.empty());

  // An empty list must not count as fully chosen, or the button would offer "Clear" with nothing
  // shown. In table mode `dbs` is empty, so this starts false.
  bool every = !dbs.empty();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Row i matches entry i of the visible list: either the rows were just built from it, or the
    // equal key proves the same names in the same order.
    const std::string& name = tables ? tbls[i]->name : dbs[i]->name;
    const bool on = tables ? f.selected_tables.contains(name) : f.selected_databases.contains(name);
    rows_[i]->set_chosen(on);
    if (!on) every = false;
  }
  if (!tables) {
    // The flag is stored together with the label so that a click does what the button says. It
    // covers the visible rows alone: if a filter leaves two databases and both are chosen, the
    // label is "Clear" even when hidden ones are not chosen.
    all_clears_ = every;
    const QString label = every ? QStringLiteral("Clear") : QStringLiteral("Select all");
    if (all_->text() != label) {
      all_->setText(label);
      all_->updateGeometry();
    }
  }
}

ScopeList* render_scope_list(BackupView& view, QWidget* parent) { return new ScopeList(view, parent); }

}  // namespace tavix::backup
