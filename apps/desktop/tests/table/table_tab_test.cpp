// The table tab's model without a server: the page request of its filters,
// the empty-row rule, the pager's arithmetic and the metadata sections.

#include <gtest/gtest.h>

#include "grid/foreground.hpp"
#include "table/core/table_tab.hpp"
#include "table/core/texts.hpp"
#include "tavix/result/result_set.hpp"

namespace tavix::table {
namespace {

using tavix_core::Driver;

std::shared_ptr<TableTab> offline_tab(grid::Foreground& fg, std::optional<app::TableFilter> filter = std::nullopt) {
  TableTab::Init init;
  init.database = "shop";
  init.table = tavix_core::catalog::table_ref(Driver::Mysql, "orders");
  init.filter = std::move(filter);
  init.id = 7;
  return TableTab::create(std::move(init), fg);
}

TEST(TableTabModel, DdlFailureKeepsEveryLineInAComment) {
  struct Case {
    const char* error;
    const char* text;
  };
  for (const Case& c : {
           Case{"Table t not found", "-- Table t not found"},
           Case{"t\nDROP TABLE keep_me;\n not found", "-- t\n-- DROP TABLE keep_me;\n--  not found"},
           Case{"a\r\nb\rc", "-- a\n-- b\n-- c"},
       }) {
    EXPECT_EQ(tavix::table::ddl_failure_text(c.error), c.text);
  }
}

TEST(TableTabModel, PageRequestOfFiltersSortAndWindow) {
  grid::ManualForeground fg;
  auto tab = offline_tab(fg, app::TableFilter{"status", "paid", tavix_core::FilterOp::Ne});
  EXPECT_TRUE(tab->show_filters);
  tab->raw_where = "   ";
  tab->sort = {{"id", false}};
  tab->offset = 600;
  auto s = tab->spec();
  EXPECT_EQ(s.to_sql_for(Driver::Mysql, "shop", "orders"),
            "SELECT * FROM `shop`.`orders` WHERE `status` <> 'paid' ORDER BY `id` DESC LIMIT 300 OFFSET 600");
  tab->raw_where = " total > 5 ";
  tab->filters[0].enabled = false;
  EXPECT_EQ(*tab->spec().where_clause_for(Driver::Mysql), "(total > 5)");
}

// A row the bar adds empty filters nothing until its value is edited;
// "Filters •" counts the rows that give a condition.
TEST(TableTabModel, EmptyAddedRowsGiveNoCondition) {
  grid::ManualForeground fg;
  auto tab = offline_tab(fg);
  tab->toggle_filters();
  ASSERT_EQ(tab->filters.size(), 1U);
  EXPECT_FALSE(tab->spec().where_clause_for(Driver::Postgres));
  EXPECT_EQ(tab->active_filters(), 0U);
  tab->set_filter_op(0, tavix_core::FilterOp::IsNull);  // IS NULL takes no value: a condition at once
  EXPECT_EQ(tab->active_filters(), 1U);
  tab->set_filter_op(0, tavix_core::FilterOp::Eq);
  tab->set_filter_value(0, "");  // edited, even to empty: an equality
  EXPECT_EQ(tab->active_filters(), 1U);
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
  const Case cases[] = {{12345, 300, 12300}, {1000, 300, 900}, {0, 300, 0}, {300, 300, 0}, {301, 100, 300}};
  for (const auto& c : cases) EXPECT_EQ(last_page_offset(c.total, c.page), c.want) << c.total;
  grid::ManualForeground fg;
  auto tab = offline_tab(fg);
  EXPECT_EQ(tab->total(), 0U);  // no catalog entry, no filter: the estimate 0
}

TEST(TableTabModel, MetadataSectionsAndKeyLinks) {
  grid::ManualForeground fg;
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
  tavix_core::ForeignKey same{"fk1", "orders", {"customer"}, "shop", "customers", {"id"}, "CASCADE", "RESTRICT"};
  tavix_core::ForeignKey other{"fk2", "orders", {"region"}, "geo", "regions", {"code"}, "", ""};
  catalog->foreign_keys = {same, other};
  TableMeta meta;
  meta.catalog = catalog;
  meta.row_key = {"id"};
  meta.ddl = "-- not found";
  tab->apply_meta(meta);
  const auto& cols = tab->columns_grid();
  EXPECT_EQ(cols->cell_value(0, 2), "NO");
  EXPECT_EQ(cols->cell_value(0, 4), std::nullopt);  // no default: NULL
  EXPECT_EQ(cols->cell_value(1, 4), "");            // the empty default: an empty cell
  EXPECT_EQ(tab->fks_grid()->cell_value(0, 2), "customers");
  EXPECT_EQ(tab->fks_grid()->cell_value(1, 2), "geo.regions");
  EXPECT_TRUE(tab->ddl().starts_with("-- "));
}

}  // namespace
}  // namespace tavix::table
