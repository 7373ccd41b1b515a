// The designer at the tab sizes of a 1024×700 and a 1440×900 window: the
// section switch, the foreign key row and the column grid's Default cells
// are drawn whole.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "designer/columns_view.hpp"
#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "fixtures.hpp"
#include "layout_check.hpp"
#include "widgets/elements.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;

/// orders(id, customer_id, ordered_on, status, total, shipped_at) with a key
/// to customers, as loaded.
TableDesign orders() {
  TableDesign d;
  d.schema = "shop";
  d.name = "orders";
  d.original_name = "orders";
  d.options.engine = "InnoDB";
  d.columns = {col("id"), col("customer_id"), col("ordered_on", ColumnType::named("DATE")),
               col("total", ColumnType::named("DECIMAL", 12)), col("shipped_at", ColumnType::named("DATETIME"))};
  d.columns[0].nullable = false;
  d.columns[3].default_value = tavix_core::ddl::DefaultValue::literal("0.00");
  d.columns[4].nullable = true;
  d.columns[4].default_value = tavix_core::ddl::DefaultValue::null();
  auto fk = ForeignKeyDef::create("fk_orders_customer", {"customer_id"}, "customers", {"id"});
  fk.original_name = "fk_orders_customer";
  d.foreign_keys = {fk};
  return d;
}

std::unique_ptr<DesignerView> open_at(QSize size) {
  DesignerInit init;
  init.version = kMariaDb;
  init.database = "shop";
  init.table = "orders";
  init.load = [](std::function<void(LoadOutcome)> done) { done(loaded(orders())); };
  init.apply = [](ApplyRun, std::function<void(tavix_core::Result<ApplyOutcome>)>) {};
  auto view = std::make_unique<DesignerView>(std::move(init));
  view->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  // Loaded, the view takes the tab's size: it asks for no more width.
  view->resize(size);
  QApplication::processEvents();
  EXPECT_EQ(view->size(), size);
  return view;
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

TEST(DesignerLayout, SectionsAndCellsAreWholeAtWindowSizes) {
  const tavix_test::AppFont font;
  for (const auto& size : tavix_test::kTabSizes) {
    SCOPED_TRACE(size.name);
    auto view = open_at(size.size);
    // The SQL preview open: the toolbar's widest state.
    view->model().show_sql = true;
    view->sync();
    settle();
    const std::uint32_t fk = view->model().draft.foreign_keys.at(0).id;
    for (const char* section : {"d-cols", "d-idx", "d-fks", "d-opt"}) {
      SCOPED_TRACE(section);
      QTest::mouseClick(view->findChild<QWidget*>(section), Qt::LeftButton);
      settle();
      EXPECT_EQ(view->width(), size.size.width());
      tavix_test::expect_laid_out(view.get(), {"d-cols", "d-idx", "d-fks", "d-opt", "d-sql", "d-discard", "d-apply"});
      // Each segment is as wide as its text needs, selected (bolder) or not.
      for (const char* id : {"d-cols", "d-idx", "d-fks", "d-opt"}) {
        auto* seg = view->findChild<widgets::Button*>(id);
        const QFont font = widgets::look_font(seg->look(), seg);
        EXPECT_GE(seg->width(), QFontMetrics(font).boundingRect(seg->text()).width() + 2 * seg->look().pad_x)
            << id << " " << seg->text().toStdString();
      }
    }
    // The referenced table shows its whole name, or a cut one with the whole in its tooltip.
    QTest::mouseClick(view->findChild<QWidget*>("d-fks"), Qt::LeftButton);
    settle();
    auto* table = view->findChild<Pick*>(widgets::element_id("d-fkt", fk));
    ASSERT_TRUE(table);
    tavix_test::expect_laid_out(view.get(), {widgets::element_id("d-fkt", fk).toStdString()});
    if (table->caption_elided())
      EXPECT_EQ(table->toolTip(), "customers");
    else
      EXPECT_GE(table->width(), table->fontMetrics().horizontalAdvance("customers"));

    QTest::mouseClick(view->findChild<QWidget*>("d-cols"), Qt::LeftButton);
    settle();
    std::vector<std::string> cells{"d-hdr-default"};
    for (const auto& c : view->model().draft.columns)
      cells.push_back(widgets::element_id("d-defm", c.id).toStdString());
    tavix_test::expect_laid_out(view.get(), cells);
  }
}

// Default narrows first, then Name; never below 170 and 120, never above
// 250 and 170.
TEST(DesignerLayout, GridWidthsYieldDefaultFirst) {
  struct Case {
    int width, name, def;
  };
  const Case cases[] = {{500, 120, 170}, {864, 120, 170}, {900, 120, 206}, {944, 120, 250},
                        {970, 146, 250}, {994, 170, 250}, {1600, 170, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(grid_widths(c.width), (GridWidths{c.name, c.def}));
  }
}

}  // namespace
}  // namespace tavix::designer
