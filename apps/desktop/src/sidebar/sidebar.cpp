/*
 * Draws the database picker and the object tree, and turns clicks, keys and menu choices into
 * calls on the supplied actions. State flows one way: render compares the new state with the last
 * one drawn and updates only what differs, while a user's press changes nothing here and only
 * reports a key or name through an action. The tree on screen follows once the owner renders again
 * with the changed state. Menus and opening read the last rendered state, so render has to run
 * before they have anything to offer.
 */
#include "sidebar/sidebar.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "tavix/sql/limit.hpp"

namespace tavix::sidebar {

using tavix_core::catalog::TableRef;

namespace {

// The same for each row, as setUniformItemSizes on the view requires.
constexpr int kRowHeight = 24;
constexpr int kIndent = 14;

// Indentation, a chevron on schema and group rows, the detail on the right.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast holds only while the view shows a TreeModel directly; a proxy model in between
    // would break it.
    const auto* model = static_cast<const TreeModel*>(index.model());
    const TreeRow& row = model->tree().rows()[static_cast<std::size_t>(index.row())];
    p->save();
    if (option.state & QStyle::State_Selected)
      p->fillRect(option.rect, option.palette.highlight());
    else if (option.state & QStyle::State_MouseOver)
      p->fillRect(option.rect, option.palette.alternateBase());
    // An object at depth 2 starts 6 + 2 * 14 = 34 px from the left edge.
    QRect r = option.rect.adjusted(6 + row.depth * kIndent, 0, -8, 0);
    QColor text = option.palette.color(QPalette::Text);
    QColor dim = option.palette.color(QPalette::PlaceholderText);
    QFont font = option.font;
    bool header = row.kind == TreeRow::Kind::Group || row.kind == TreeRow::Kind::Schema;
    if (header) {
      p->setPen(dim);
      p->drawText(QRect(r.left(), r.top(), 12, r.height()), Qt::AlignCenter,
                  row.collapsed ? QString::fromUtf8("▸") : QString::fromUtf8("▾"));
      // Moves the label past the chevron's 12 px box with a gap of 2 px.
      r.setLeft(r.left() + 14);
      font.setWeight(row.kind == TreeRow::Kind::Schema ? QFont::Bold : QFont::DemiBold);
    } else if (row.kind != TreeRow::Kind::Object) {
      // Placeholder rows such as "No matches" are set in italics.
      font.setItalic(true);
    }
    p->setFont(font);
    QString detail = index.data(TreeModel::DetailRole).toString();
    // The detail's width and an 8 px gap are taken from the label, which is elided so the two do
    // not overlap.
    int detail_w = detail.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(detail) + 8;
    if (!detail.isEmpty()) {
      p->setPen(dim);
      p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, detail);
    }
    p->setPen(row.kind == TreeRow::Kind::Object ? text : dim);
    QString label = index.data(Qt::DisplayRole).toString();
    p->drawText(r.adjusted(0, 0, -detail_w, 0), Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(label, Qt::ElideRight, r.width() - detail_w));
    p->restore();
  }
};

// True for views as well, since both can be opened and selected from.
bool is_table(const TreeRow& row) {
  return row.kind == TreeRow::Kind::Object && (row.group == TreeGroup::Tables || row.group == TreeGroup::Views);
}

}  // namespace

// Gives "Tables:public.users", with the dot present only when there is a schema. It names the
// object rather than its row, so a selection survives a rebuild that moves the row.
std::string selection_key(const ObjectTree& tree, const TreeRow& row) {
  std::string schema = tree.schema_of(row);
  std::string name = tree.label(row);
  return fmt::format("{}:{}{}{}", group_title(row.group), schema, schema.empty() ? "" : ".", name);
}

Sidebar::Sidebar(SidebarActions actions, QLineEdit* filter, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      picker_(new QComboBox(this)),
      view_(new QListView(this)),
      model_(new TreeModel(this)) {
  setObjectName("sidebar-body");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  picker_->setObjectName("db-picker");
  picker_->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(picker_);
  // The filter field is made by the caller; setting the parent hands its ownership to the sidebar.
  if (filter) {
    filter->setParent(this);
    filter->setClearButtonEnabled(true);
    column->addWidget(filter);
  }
  view_->setObjectName("object-tree");
  view_->setModel(model_);
  view_->setUniformItemSizes(true);
  view_->setItemDelegate(new RowDelegate(view_));
  // Needed for the hover background, which would otherwise follow the mouse only while a button is
  // held.
  view_->setMouseTracking(true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(view_, 1);

  // activated fires for a user's choice only, so setCurrentIndex in render does not come back as a
  // change of database. Choosing the current database again does nothing.
  QObject::connect(picker_, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && static_cast<std::size_t>(i) < picker_names_.size() &&
        picker_names_[static_cast<std::size_t>(i)] != shown_.current_database)
      actions_.set_database(picker_names_[static_cast<std::size_t>(i)]);
  });
  // Left presses only: a right press opens the menu and leaves its group as it is.
  QObject::connect(view_, &QListView::pressed, this, [this](const QModelIndex& i) {
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) pressed(i);
  });
  // Double-click or Enter opens, whatever the style's activation rule.
  QObject::connect(view_, &QListView::doubleClicked, this, [this](const QModelIndex& i) { open_row(i.row()); });
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Limited to the list itself, so Enter in the filter field does not open a row.
    auto* enter = new QShortcut(QKeySequence(key), view_, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(enter, &QShortcut::activated, this, [this] { open_row(view_->currentIndex().row()); });
  }
  QObject::connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QModelIndex i = view_->indexAt(at);
    // A right click below the last row opens no menu.
    if (i.isValid()) show_menu(view_->viewport()->mapToGlobal(at), i.row());
  });
  // Row -1 stands for the database as a whole.
  QObject::connect(picker_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { show_menu(picker_->mapToGlobal(at), -1); });
}

void Sidebar::render(const SidebarState& s) {
  // The first render counts as a new connection, which fills the picker and tree even if the state
  // equals the defaults.
  bool conn_changed = !drawn_ || s.conn != shown_.conn;
  std::vector<std::string> names;
  if (s.databases)
    for (const auto& d : *s.databases) names.push_back(d.name);
  // Compares names only, and leaves the items alone when they match, so an ordinary render does
  // not clear the picker.
  if (conn_changed || names != picker_names_) {
    picker_->clear();
    for (const auto& d : s.databases ? *s.databases : std::vector<tavix_core::DatabaseInfo>{}) {
      QString text = QString::fromStdString(d.name);
      if (d.system) text += QString::fromUtf8("  · system");
      picker_->addItem(text);
      if (d.system) picker_->setItemData(picker_->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
    }
    picker_names_ = std::move(names);
  }
  auto at = std::find(picker_names_.begin(), picker_names_.end(), s.current_database);
  // A current database that is not listed leaves the picker without a choice.
  picker_->setCurrentIndex(at == picker_names_.end() ? -1 : static_cast<int>(at - picker_names_.begin()));

  // The objects are compared by address, not by content, so a new listing is expected as a new
  // object.
  bool tree_changed = conn_changed || s.objects != shown_.objects || s.filter != shown_.filter ||
                      s.collapsed != shown_.collapsed || s.loading != shown_.loading || s.driver != shown_.driver;
  if (tree_changed) {
    // Both calls belong together: rows built from the previous objects would index into the wrong
    // lists.
    model_->tree().set_objects(s.objects, s.driver);
    model_->rebuild(s.filter, s.collapsed, s.loading);
  }
  // A model reset drops the view's current row, so the selection is looked up again after a
  // rebuild even if its key is the same.
  if (tree_changed || s.selection != shown_.selection) {
    const auto& rows = model_->tree().rows();
    int selected = -1;
    if (s.selection)
      for (std::size_t i = 0; i < rows.size() && selected < 0; ++i)
        if (rows[i].kind == TreeRow::Kind::Object && selection_key(model_->tree(), rows[i]) == *s.selection)
          selected = static_cast<int>(i);
    // An object hidden by the filter or a collapsed header has no row, and then nothing is
    // selected.
    if (selected >= 0)
      view_->setCurrentIndex(model_->index(selected));
    else
      view_->clearSelection();
  }
  // Stored last, because the comparisons above need the previous state.
  shown_ = s;
  drawn_ = true;
}

void Sidebar::pressed(const QModelIndex& index) {
  if (!index.isValid()) return;
  const ObjectTree& tree = model_->tree();
  const TreeRow& row = tree.rows()[static_cast<std::size_t>(index.row())];
  // Pressing a header only reports its key; the row's collapsed mark changes when the new set is
  // rendered.
  if (row.kind == TreeRow::Kind::Group || row.kind == TreeRow::Kind::Schema)
    actions_.toggle_group(tree.key_of(row));
  else if (row.kind == TreeRow::Kind::Object)
    actions_.select(selection_key(tree, row));
}

void Sidebar::open_row(int index) {
  const ObjectTree& tree = model_->tree();
  // Enter without a current row arrives here as -1.
  if (index < 0 || static_cast<std::size_t>(index) >= tree.rows().size()) return;
  const TreeRow& row = tree.rows()[static_cast<std::size_t>(index)];
  if (!is_table(row)) return;
  // The listed schema and name, never the key split at its dots.
  actions_.open_table(shown_.current_database,
                      tavix_core::catalog::table_ref(tree.driver(), tree.objects()->tables[row.index]));
}

std::vector<std::pair<std::string, std::function<void()>>> Sidebar::menu_for(int index) const {
  std::vector<std::pair<std::string, std::function<void()>>> items;
  // Filled for a table or view only; on other rows and the picker a new query starts with no text.
  std::string sql;
  const ObjectTree& tree = model_->tree();
  std::optional<TableRef> object;
  bool table = false;
  if (index >= 0 && static_cast<std::size_t>(index) < tree.rows().size()) {
    const TreeRow& row = tree.rows()[static_cast<std::size_t>(index)];
    if (is_table(row)) {
      TableRef ref = tavix_core::catalog::table_ref(tree.driver(), tree.objects()->tables[row.index]);
      std::string source = tavix_core::catalog::qualified(tree.driver(), shown_.current_database, ref);
      // Uses the row limit of the last rendered state, so the query offered is capped at it.
      sql = tavix_core::sql::select_top(tree.driver(), "*", source, shown_.limit);
      object = ref;
      table = row.group == TreeGroup::Tables;
    }
  }
  // The actions capture their strings by value, so they keep naming the clicked object even if the
  // rows are rebuilt while the menu is open.
  items.emplace_back(index < 0 ? "New Query" : "New Query Here", [this, sql] { actions_.new_query(sql); });
  items.emplace_back("Refresh", [this] { actions_.refresh(); });
  std::string db = shown_.current_database;
  if (index < 0) {
    items.emplace_back("Search…", [this] { actions_.open_palette(app::PaletteMode::Everything); });
    items.emplace_back("Restore…", [this] { actions_.open_backup(app::BackupPage::Restore); });
    // No table key is passed here, so the action covers the whole database.
    items.emplace_back("Back Up Database…", [this, db] { actions_.backup_object(db, std::nullopt); });
    items.emplace_back("Dump to SQL File…", [this, db] { actions_.dump_object(db, std::nullopt); });
  } else if (object) {
    std::string key = tavix_core::catalog::key_of(tree.driver(), *object);
    items.emplace_back("Back Up Table…", [this, db, key] { actions_.backup_object(db, key); });
    // Left out for views, which can still be backed up, exported and joined.
    if (table) items.emplace_back("Dump to SQL File…", [this, db, key] { actions_.dump_object(db, key); });
    items.emplace_back("Export…", [this, db, ref = *object] { actions_.export_table(db, ref); });
    items.emplace_back("Join with…", [this, key] { actions_.join_with(key); });
  }
  return items;
}

void Sidebar::show_menu(const QPoint& at, int row) {
  QMenu menu(this);
  for (auto& [label, run] : menu_for(row)) {
    QAction* a = menu.addAction(QString::fromStdString(label));
    QObject::connect(a, &QAction::triggered, this, run);
  }
  // Blocks until the menu closes, so the menu can live on the stack.
  menu.exec(at);
}

}  // namespace tavix::sidebar
