// The table tab's model without a server: the page request of its filters,
// the empty-row rule, the pager's arithmetic and the metadata sections.

#include <gtest/gtest.h>

#include <QObject>

#include "app/foreground.hpp"
#include "table/model/table_tab.hpp"
#include "table/model/texts.hpp"
#include "tavix/export/request.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::table {
namespace {

using tavix_core::Driver;

// Builds a tab with no session, so the tests can inspect the request it would send and feed it
// results and metadata by hand.
std::shared_ptr<TableTab> offline_tab(ui::Foreground& fg, std::optional<app::TableFilter> filter = std::nullopt,
                                      grid::GridServices services = {}) {
  TableTab::Init init;
  init.database = "shop";
  init.table = tavix_core::catalog::table_ref(Driver::Mysql, "orders");
  init.filter = std::move(filter);
  init.id = 7;
  init.grid = std::move(services);
  return TableTab::create(std::move(init), fg);
}

// The error text takes the place of the DDL, so each of its lines must be commented out. Prefixing
// only the first would leave a line such as DROP TABLE keep_me; as runnable SQL for whoever copies
// it.
TEST(TableTabModel, DdlFailureKeepsEveryLineInAComment) {
  struct Case {
    const char* error;
    const char* text;
  };
  // \r\n counts as one line break and a lone \r as another, so "a\r\nb\rc" gives three lines. A
  // line's own leading space is kept, hence the two spaces before "not found".
  for (const Case& c : {
           Case{"Table t not found", "-- Table t not found"},
           Case{"t\nDROP TABLE keep_me;\n not found", "-- t\n-- DROP TABLE keep_me;\n--  not found"},
           Case{"a\r\nb\rc", "-- a\n-- b\n-- c"},
       }) {
    EXPECT_EQ(tavix::table::ddl_failure_text(c.error), c.text);
  }
}

TEST(TableTabModel, PageRequestOfFiltersSortAndWindow) {
  ui::ManualForeground fg;
  auto tab = offline_tab(fg, app::TableFilter{"status", "paid", tavix_core::FilterOp::Ne});
  EXPECT_TRUE(tab->show_filters);
  // A raw condition of spaces alone must add nothing to the WHERE clause.
  tab->raw_where = "   ";
  tab->sort = {{"id", false}};
  tab->offset = 600;
  auto s = tab->spec();
  // The false in the sort entry gives DESC, and the limit of 300 is the default page size.
  EXPECT_EQ(s.to_sql_for(Driver::Mysql, "shop", "orders"),
            "SELECT * FROM `shop`.`orders` WHERE `status` <> 'paid' ORDER BY `id` DESC LIMIT 300 OFFSET 600");
  tab->raw_where = " total > 5 ";
  tab->filters[0].enabled = false;
  // A disabled row stays in the list but gives no condition. The raw text is trimmed and put in
  // parentheses, which keeps an OR inside it from mixing with other conditions.
  EXPECT_EQ(*tab->spec().where_clause_for(Driver::Mysql), "(total > 5)");
}

// A row the bar adds empty filters nothing until its value is edited;
// "Filters •" counts the rows that give a condition.
TEST(TableTabModel, EmptyAddedRowsGiveNoCondition) {
  ui::ManualForeground fg;
  auto tab = offline_tab(fg);
  // Showing the bar while the list is empty adds the first row.
  tab->toggle_filters();
  ASSERT_EQ(tab->filters.size(), 1U);
  EXPECT_FALSE(tab->spec().where_clause_for(Driver::Postgres));
  EXPECT_EQ(tab->active_filters(), 0U);
  tab->set_filter_op(0, tavix_core::FilterOp::IsNull);  // IS NULL takes no value: a condition at once
  EXPECT_EQ(tab->active_filters(), 1U);
  tab->set_filter_op(0, tavix_core::FilterOp::Eq);
  tab->set_filter_value(0, "");  // edited, even to empty: an equality
  EXPECT_EQ(tab->active_filters(), 1U);
  // No columns are known here, so the row's column name is empty and is quoted as "".
  EXPECT_EQ(*tab->spec().where_clause_for(Driver::Postgres), "\"\" = ''");
  tab->add_filter(std::nullopt, tavix_core::FilterOp::Sql, "  ");  // a blank SQL row adds nothing
  EXPECT_EQ(tab->active_filters(), 1U);
  // Hiding keeps the rows; showing again adds none.
  tab->toggle_filters();
  tab->toggle_filters();
  EXPECT_EQ(tab->filters.size(), 2U);
}

TEST(TableTabModel, PagerArithmetic) {
  struct Case {
    std::uint64_t total, page, want;
  };
  // The last page starts at the largest multiple of the page size below the total: 12345 rows in
  // pages of 300 give 41 * 300 = 12300. An exact multiple must not yield an empty extra page, so
  // 300 rows give 0, and so does an empty table.
  const Case cases[] = {{12345, 300, 12300}, {1000, 300, 900}, {0, 300, 0}, {300, 300, 0}, {301, 100, 300}};
  for (const auto& c : cases) EXPECT_EQ(last_page_offset(c.total, c.page), c.want) << c.total;
  ui::ManualForeground fg;
  auto tab = offline_tab(fg);
  EXPECT_EQ(tab->total(), 0U);  // no catalog entry, no filter: the estimate 0
}

TEST(TableTabModel, MetadataSectionsAndKeyLinks) {
  ui::ManualForeground fg;
  auto tab = offline_tab(fg);
  auto catalog = std::make_shared<tavix_core::Catalog>();
  catalog->database = "shop";
  tavix_core::ColumnInfo id;
  id.name = "id";
  id.column_type = "int";
  id.key = "PRI";
  tavix_core::ColumnInfo note;
  note.name = "note";
  note.column_type = "varchar(9)";
  note.nullable = true;
  note.default_value = "";
  catalog->table_columns["orders"] = {id, note};
  // The first key points into the tab's own database, shop, and the second into geo. Only the
  // second needs the database name before its table, as in "geo.regions".
  tavix_core::ForeignKey same{"fk1", "orders", {"customer"}, "shop", "customers", {"id"}, "CASCADE", "RESTRICT"};
  tavix_core::ForeignKey other{"fk2", "orders", {"region"}, "geo", "regions", {"code"}, "", ""};
  catalog->foreign_keys = {same, other};
  TableMeta meta;
  meta.catalog = catalog;
  meta.row_key = {"id"};
  meta.ddl = "-- not found";
  // Metadata normally comes from a server; applying it directly fills the section grids and the
  // DDL text at once.
  tab->apply_meta(meta);
  const auto& cols = tab->columns_grid();
  EXPECT_EQ(cols->cell_value(0, 2), "NO");
  EXPECT_EQ(cols->cell_value(0, 4), std::nullopt);  // no default: NULL
  EXPECT_EQ(cols->cell_value(1, 4), "");            // the empty default: an empty cell
  EXPECT_EQ(tab->fks_grid()->cell_value(0, 2), "customers");
  EXPECT_EQ(tab->fks_grid()->cell_value(1, 2), "geo.regions");
  EXPECT_TRUE(tab->ddl().starts_with("-- "));
}

// What the data grid's menu asks for reaches the workspace: the export
// dialog, the text window and a new query.
TEST(TableTabModel, GridRequestsReachTheWorkspace) {
  ui::ManualForeground fg;
  QObject dialog;
  grid::GridServices services;
  // Replaces the real export dialog. The width reveals which request arrived: open_export(false,
  // false) is not SQL only, so 980 is expected further down.
  services.export_dialog = [&dialog](tavix_core::export_::ExportRequest request) {
    grid::grid_event::ShowView show;
    show.width = request.sql_only ? 860 : 980;
    // The dialog lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // cast makes the stored address that of the QObject, which the view is later compared with.
    show.view = std::shared_ptr<void>(static_cast<QObject*>(&dialog), [](void*) {});
    show.focus = show.view;
    return show;
  };
  auto tab = offline_tab(fg, std::nullopt, services);
  std::vector<tavix_core::ColumnMeta> metas(1);
  metas[0].name = "id";
  auto rows = tavix_core::ResultSet::create("SELECT", metas);
  tavix_core::RowBatch batch(1);
  batch.add("1");
  rows->append(batch);
  rows->complete(tavix_core::kStatusDone);
  tab->grid()->set_result(rows);
  std::vector<app::TabEvent> events;
  // Attached after the result is set, so the list holds only what the three calls below raise, in
  // their order.
  tab->on_event = [&](app::TabEvent e) { events.push_back(std::move(e)); };

  tab->grid()->open_export(false, false);
  tab->grid()->show_text("doc", "{\"a\":1}");
  tab->grid()->open_query("SELECT 2");
  ASSERT_EQ(events.size(), 3U);
  const auto* dialog_modal = std::get_if<app::tab_event::ShowModal>(&events[0]);
  ASSERT_TRUE(dialog_modal);
  EXPECT_EQ(dialog_modal->modal.kind, app::Modal::Kind::View);
  EXPECT_EQ(dialog_modal->modal.width, 980);
  EXPECT_EQ(dialog_modal->modal.view.data(), &dialog);
  EXPECT_EQ(dialog_modal->modal.focus.data(), &dialog);
  const auto* text = std::get_if<app::tab_event::ShowModal>(&events[1]);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->modal.kind, app::Modal::Kind::Text);
  EXPECT_EQ(text->modal.title, "doc");
  EXPECT_EQ(text->modal.text, "{\"a\":1}");
  // The caller gave only a title and a text; the JSON mark comes from the content.
  EXPECT_TRUE(text->modal.json);
  const auto* query = std::get_if<app::tab_event::OpenQuery>(&events[2]);
  ASSERT_TRUE(query);
  EXPECT_EQ(query->sql, "SELECT 2");
}

}  // namespace
}  // namespace tavix::table
