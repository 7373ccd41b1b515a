/*
 * Draws one table tab as a toolbar above a stack of section pages, and holds the model behind it.
 * User input goes to the model or sets its section, and sync then brings the widgets in line by
 * reading the state back. Model callbacks reach sync through notify, which folds a burst into one
 * deferred pass, while several user actions call sync at once. Events from the model are also
 * passed on as the tab_event signal. The section pages exist from construction; the table designer
 * and the edit bar are built on demand.
 */
#include "table/table_tab_view.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/qt_foreground.hpp"
#include "designer/registry.hpp"
#include "grid/grid_view.hpp"
#include "keys/action.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/label.hpp"
#include "table/band.hpp"
#include "table/edit_bar.hpp"
#include "table/filter_bar.hpp"
#include "table/model/texts.hpp"
#include "table/pager.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/overflow_row.hpp"
#include "widgets/widgets.hpp"

namespace tavix::table {

using keys::Action;
using theme::PaletteEntry;

namespace {

struct SectionSpec {
  Section section;
  const char* id;
  const char* label;
};
constexpr SectionSpec kSections[] = {{Section::Data, "s-data", "Data"},
                                     {Section::Structure, "s-struct", "Structure"},
                                     {Section::Indexes, "s-idx", "Indexes"},
                                     {Section::ForeignKeys, "s-fk", "Foreign Keys"},
                                     {Section::Ddl, "s-ddl", "DDL"}};

QString tip(const char* text, const char* keystroke) {
  return QString::fromStdString(std::string(text) + "  " + keys::label(keystroke));
}

// Adding the child to the layout makes the page its parent, so the stack must be given the page in
// place of the child.
QWidget* filled(QWidget* child, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(child);
  return page;
}

}  // namespace

ui::Foreground& TableTabView::default_foreground() { return ui::foreground(); }

TableTabView::TableTabView(TableTab::Init init, QWidget* parent, ui::Foreground& fg)
    : QWidget(parent), fg_(fg), model_(TableTab::create(std::move(init), fg)) {
  setObjectName("table-tab");
  keys::declare_context(this, keys::kTableTab);
  // The callbacks live in the shared model, so they hold a guarded pointer and do nothing once the
  // view is gone.
  QPointer<TableTabView> self(this);
  model_->on_event = [self](app::TabEvent e) {
    if (!self) return;
    if (std::holds_alternative<app::tab_event::Changed>(e) ||
        std::holds_alternative<app::tab_event::SelectionChanged>(e))
      self->notify();
    Q_EMIT self->tab_event(e);
  };
  model_->on_redraw = [self] {
    if (self) self->notify();
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  build_toolbar();
  column->addWidget(toolbar_);
  sections_ = new QStackedWidget(this);
  sections_->setObjectName("table-sections");
  column->addWidget(sections_, 1);

  build_data_page();
  structure_page_ = new QWidget(sections_);
  structure_page_->setObjectName("structure-page");
  auto* structure = new QVBoxLayout(structure_page_);
  structure->setContentsMargins(0, 0, 0, 0);
  // A view lists its columns here; a table's page stays empty until show_section_page adds the
  // designer.
  if (model_->is_view()) {
    columns_view_ = new grid::GridView(model_->columns_grid(), structure_page_);
    columns_view_->setObjectName("columns-grid");
    structure->addWidget(columns_view_);
  }
  indexes_view_ = new grid::GridView(model_->indexes_grid(), sections_);
  indexes_view_->setObjectName("indexes-grid");
  fks_view_ = new grid::GridView(model_->fks_grid(), sections_);
  fks_view_->setObjectName("fks-grid");
  ddl_editor_ = new widgets::CodeEditor("sql", sections_);
  ddl_editor_->setObjectName("ddl-editor");
  ddl_editor_->setReadOnly(true);
  ddl_page_ = filled(ddl_editor_, sections_);
  ddl_page_->setObjectName("ddl-page");
  for (QWidget* page :
       {data_page_, structure_page_, static_cast<QWidget*>(indexes_view_), static_cast<QWidget*>(fks_view_), ddl_page_})
    sections_->addWidget(page);

  keys::on_action(this, Action::Find, [this] { toggle_filters(); });
  keys::on_action(this, Action::InsertRow, [this] {
    model_->insert_row();
    sync();
  });
  // The workspace runs Refresh and CommitEdits on its active tab.
  keys::on_action_flow(this, Action::CommitEdits, [] { return keys::Flow::Propagate; });
  sync();
}

// The model is also handed to the pager and the filter bar and may outlive this view, so both
// callbacks are cleared.
TableTabView::~TableTabView() {
  model_->on_event = nullptr;
  model_->on_redraw = nullptr;
}

void TableTabView::open() { model_->open(); }

void TableTabView::build_toolbar() {
  toolbar_ = new Band(Band::Edge::Bottom, this);
  toolbar_->setObjectName("table-toolbar");
  toolbar_->setFixedHeight(36);
  auto* outer = new QHBoxLayout(toolbar_);
  outer->setContentsMargins(8, 0, 8, 0);
  outer->setSpacing(4);
  // A narrow tab cuts the buttons at the right end ("tt-more" lists them);
  // the header elides.
  auto* overflow = new widgets::OverflowRow("tt-more", toolbar_);
  QWidget* strip = overflow->strip();
  QHBoxLayout* row = overflow->row();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // Back exists when the tab has an origin; its Close event carries the origin's id.
  if (model_->origin()) {
    auto* back = widgets::tbtn("back", "arrow-left", "Back", PaletteEntry::TextMuted, strip);
    connect(back, &QAbstractButton::clicked, this,
            [this] { Q_EMIT tab_event(app::tab_event::Close{model_->origin()}); });
    row->addWidget(back);
    overflow->track(back);
    row->addWidget(widgets::vsep(strip));
  }
  auto* segs = widgets::segs(strip);
  for (const auto& spec : kSections) {
    if (model_->is_view() && (spec.section == Section::Indexes || spec.section == Section::ForeignKeys)) continue;
    auto* seg = widgets::seg_sized(spec.id, spec.label, spec.section == model_->section, 30, segs);
    // The section is copied into the handler. set_section has synced this view already, and the
    // event tells listeners outside about the switch.
    connect(seg, &QAbstractButton::clicked, this, [this, s = spec.section] {
      set_section(s);
      Q_EMIT tab_event(app::tab_event::SelectionChanged{});
    });
    segs->add(seg);
    overflow->track(seg);
    segments_.emplace_back(spec.section, seg);
  }
  segs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(segs);
  row->addWidget(widgets::vsep(strip));
  filters_ = widgets::tbtn("filters", "filter", "Filters", PaletteEntry::TextMuted, strip);
  filters_->setToolTip(tip("Filter rows", "cmd-f"));
  connect(filters_, &QAbstractButton::clicked, this, [this] { toggle_filters(); });
  row->addWidget(filters_);
  add_row_ = widgets::tbtn("add-row", "plus", "Row", PaletteEntry::Success, strip);
  add_row_->setToolTip(tip("Insert row", "cmd-n"));
  connect(add_row_, &QAbstractButton::clicked, this, [this] {
    model_->insert_row();
    sync();
  });
  row->addWidget(add_row_);
  reload_ = widgets::tbtn("reload", "refresh-cw", "Reload", PaletteEntry::TextMuted, strip);
  reload_->setToolTip(tip("Reload", "cmd-r"));
  connect(reload_, &QAbstractButton::clicked, this, [this] { model_->reload(); });
  row->addWidget(reload_);
  copy_ddl_ = widgets::tbtn("copy-ddl", "copy", "Copy", PaletteEntry::TextMuted, strip);
  connect(copy_ddl_, &QAbstractButton::clicked, this, [this] {
    QApplication::clipboard()->setText(QString::fromStdString(model_->ddl()));
    Q_EMIT tab_event(app::tab_event::Toast{"DDL copied"});
  });
  row->addWidget(copy_ddl_);
  for (widgets::Button* b : {filters_, add_row_, reload_, copy_ddl_}) {
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    overflow->track(b);
  }
  outer->addWidget(overflow, 1);
  badge_ = widgets::badge(QString(), PaletteEntry::TextDim, toolbar_);
  badge_->setObjectName("table-badge");
  outer->addWidget(badge_);
  widgets::Look header;
  header.text = PaletteEntry::TextDim;
  header.font_px = 11.5F;
  header.pad_x = 4;
  header_ = new widgets::Chip(header, QString(), toolbar_);
  header_->setObjectName("table-header");
  header_->set_elides(true);
  outer->addWidget(header_);
}

// Stacks the filter bar, the no-key banner, the grid, the edit slot and the pager from top to
// bottom. The grid alone takes spare height; sync_data later decides which of the optional bands
// show.
void TableTabView::build_data_page() {
  data_page_ = new QWidget(this);
  data_page_->setObjectName("data-page");
  auto* column = new QVBoxLayout(data_page_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  filter_bar_ = new FilterBar(model_, data_page_);
  // Typing can change whether the filters count as active, which the toolbar marks, so it asks for
  // a sync of the whole view.
  filter_bar_->on_typed = [this] { notify(); };
  column->addWidget(filter_bar_);

  banner_ = new Band(Band::Edge::Bottom, data_page_);
  banner_->setObjectName("no-key-banner");
  banner_->setFixedHeight(36);
  auto* b = new QHBoxLayout(banner_);
  b->setContentsMargins(10, 0, 10, 0);
  b->setSpacing(8);
  b->addWidget(widgets::icon("triangle-alert", PaletteEntry::Warning, 13, banner_));
  widgets::Look text;
  text.text = PaletteEntry::TextMuted;
  text.font_px = 12;
  b->addWidget(new widgets::Chip(
      text, QString::fromUtf8("No primary or unique key — edits would match rows on every column."), banner_));
  b->addStretch(1);
  auto* allow = widgets::tbtn("allow-edit", "pencil", "Enable editing", PaletteEntry::Warning, banner_);
  connect(allow, &QAbstractButton::clicked, this, [this] { model_->allow_editing(); });
  b->addWidget(allow);
  column->addWidget(banner_);

  grid_view_ = new grid::GridView(model_->grid(), data_page_);
  grid_view_->setObjectName("table-grid");
  column->addWidget(grid_view_, 1);

  // An empty holder keeps the edit bar's place between grid and pager, so the bar can be deleted
  // and rebuilt without touching the column.
  edit_slot_ = new QWidget(data_page_);
  auto* slot = new QVBoxLayout(edit_slot_);
  slot->setContentsMargins(0, 0, 0, 0);
  edit_slot_->hide();
  column->addWidget(edit_slot_);

  pager_ = new Pager(model_, fg_, data_page_);
  column->addWidget(pager_);
}

// Replaces the bar with one made for the given count; zero leaves the slot hidden and empty. The
// commit button is a child of the bar and goes with it, so its pointer is cleared as well, and
// sync_data tests that pointer before use.
void TableTabView::build_edit_bar(std::size_t changes) {
  delete edit_bar_;
  edit_bar_ = nullptr;
  commit_ = nullptr;
  // Recorded before the early return, so that a count of zero is remembered too and the next sync
  // does not rebuild.
  edit_count_ = changes;
  edit_slot_->setVisible(changes > 0);
  if (changes == 0) return;
  edit_bar_ = edit_bar(changes, edit_slot_);
  edit_slot_->layout()->addWidget(edit_bar_);
  auto* row = static_cast<QHBoxLayout*>(edit_bar_->layout());
  auto* preview = widgets::obtn("e-preview", "Preview SQL", edit_bar_);
  connect(preview, &QAbstractButton::clicked, this, [this] { model_->show_preview(); });
  auto* discard = widgets::obtn("e-discard", "Discard", edit_bar_);
  connect(discard, &QAbstractButton::clicked, this, [this] {
    model_->discard();
    sync();
  });
  commit_ = widgets::sbtn("e-commit", QString::fromStdString("Commit  " + keys::label("cmd-s")), PaletteEntry::Accent,
                          PaletteEntry::Text, edit_bar_);
  connect(commit_, &QAbstractButton::clicked, this, [this] { commit(); });
  // The button owns the effect; sync_data casts it back to this type to dim the button, so the two
  // places must agree.
  commit_->setGraphicsEffect(new QGraphicsOpacityEffect(commit_));
  row->addWidget(preview);
  row->addWidget(discard);
  row->addWidget(commit_);
}

void TableTabView::refresh() { model_->refresh(); }

void TableTabView::commit() {
  model_->commit();
  sync();
}

void TableTabView::toggle_filters() {
  model_->toggle_filters();
  sync();
}

void TableTabView::focus_grid() { grid_view_->setFocus(); }

// Changes the section without telling the outside: a caller that needs the event sends it itself,
// as the toolbar's segments do.
void TableTabView::set_section(Section section) {
  model_->section = section;
  sync();
}

// Null where no grid is shown: the DDL text, and a table's Structure section, which holds the
// designer.
std::shared_ptr<grid::DataGrid> TableTabView::shown_grid() const {
  switch (model_->section) {
    case Section::Data:
      return model_->grid();
    case Section::Structure:
      return model_->is_view() ? model_->columns_grid() : nullptr;
    case Section::Indexes:
      return model_->indexes_grid();
    case Section::ForeignKeys:
      return model_->fks_grid();
    case Section::Ddl:
      return nullptr;
  }
  return nullptr;
}

// Folds requests: the first one sets the flag and queues a zero timer, and later ones return until
// it fires, so five model changes in a row cost one sync. The wait for the event loop also keeps a
// callback that arrives during construction away from widgets not yet built. With this view as the
// timer's context, the pending call is dropped when the view dies.
void TableTabView::notify() {
  if (notify_pending_) return;
  notify_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before sync, so that a notify raised during the sync queues another pass instead of
    // being lost.
    notify_pending_ = false;
    sync();
  });
}

void TableTabView::sync() {
  sync_toolbar();
  show_section_page();
  // The data page is synced just while its section is chosen; set_section syncs again on return,
  // so it catches up then.
  if (model_->section == Section::Data) sync_data();
  // The editor is filled again on a real change of the text, so ordinary syncs leave it alone.
  if (ddl_shown_ != model_->ddl()) {
    ddl_shown_ = model_->ddl();
    ddl_editor_->set_text_utf8(ddl_shown_);
  }
}

void TableTabView::sync_toolbar() {
  const TableTab& t = *model_;
  for (auto& [section, seg] : segments_) seg->set_look(widgets::seg_look(section == t.section, 30));
  const bool data = t.section == Section::Data;
  const bool active = filters_active(t);
  filters_->setVisible(data);
  filters_->setText(active ? QString::fromUtf8("Filters •") : QString("Filters"));
  // An open bar without conditions is accented too, while the bullet needs an active filter row or
  // a raw condition.
  filters_->set_look(widgets::tbtn_look(active || t.show_filters ? PaletteEntry::Accent : PaletteEntry::TextMuted));
  add_row_->setVisible(data && t.grid()->editable);
  reload_->setVisible(data);
  copy_ddl_->setVisible(t.section == Section::Ddl);
  const auto badge = badge_text(t);
  badge_->setVisible(badge.has_value());
  if (badge) badge_->setText(QString::fromStdString(*badge));
  header_->setText(QString::fromStdString(header_text(t)));
}

void TableTabView::show_section_page() {
  switch (model_->section) {
    case Section::Data:
      sections_->setCurrentWidget(data_page_);
      return;
    case Section::Structure:
      // The designer is built on the first visit to a table's Structure section and then kept. A
      // designer_factory that is set takes the place of the embedded one; if the result is null,
      // the page stays empty and a later sync in this section tries again.
      if (!model_->is_view() && !designer_) {
        if (designer_factory) {
          designer_ = designer_factory(*this);
        } else {
          designer::DesignerInit init;
          init.session = model_->session();
          init.database = model_->database();
          init.table = model_->table_key();
          designer_ = designer::embedded(this, model_->id(), std::move(init));
        }
        if (designer_) structure_page_->layout()->addWidget(designer_);
      }
      sections_->setCurrentWidget(structure_page_);
      return;
    case Section::Indexes:
      sections_->setCurrentWidget(indexes_view_);
      return;
    case Section::ForeignKeys:
      sections_->setCurrentWidget(fks_view_);
      return;
    case Section::Ddl:
      sections_->setCurrentWidget(ddl_page_);
      return;
  }
}

void TableTabView::sync_data() {
  const TableTab& t = *model_;
  filter_bar_->setVisible(t.show_filters);
  if (t.show_filters) filter_bar_->sync();
  banner_->setVisible(t.show_no_key_banner());
  const auto& edits = t.grid()->edits;
  const std::size_t changes = edits ? edits->count() : 0;
  // The bar is rebuilt when the count changes, from 2 to 3 for example, and left in place when a
  // sync finds the same count. The second test covers a bar that is missing although changes
  // exist.
  if (changes != edit_count_ || (changes > 0 && !edit_bar_)) build_edit_bar(changes);
  // Dimmed while a commit runs; without an edit bar there is no button to dim.
  if (commit_)
    if (auto* effect = static_cast<QGraphicsOpacityEffect*>(commit_->graphicsEffect()))
      effect->setOpacity(t.committing() ? 0.6 : 1.0);
  pager_->sync();
}

}  // namespace tavix::table
