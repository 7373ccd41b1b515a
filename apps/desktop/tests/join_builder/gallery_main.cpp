// A window with the Venn picture of every join kind at both sizes and an
// open table picker, for looking at them (and for screenshots).

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include "join/fixtures.hpp"
#include "join_builder/model/join_builder.hpp"
#include "join_builder/picker.hpp"
#include "join_builder/venn.hpp"
#include "widgets/palette_now.hpp"

using namespace tavix::join_builder;

// Builds a grid with four kinds per row and the picker beneath, then runs the event loop until the
// window is closed.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto& palette = tavix::widgets::palette_now();
  // Created after app and on the stack, so it is destroyed first, along with the widgets it owns.
  // Widgets must not outlive the QApplication.
  QWidget window;
  window.setObjectName("join-builder");
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, hsla_color(palette.bg_panel()));
  pal.setColor(QPalette::WindowText, hsla_color(palette.text()));
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  auto* grid = new QGridLayout(&window);
  const char* titles[] = {"Inner", "Left", "Right", "Full outer", "Left anti", "Right anti", "Full anti", "Cross"};
  // The number k picks both the title and the kind, so titles has to keep the order of the
  // JoinKind values. For k = 5 the cell goes to row 1, column 1.
  for (int k = 0; k < 8; ++k) {
    const auto kind = static_cast<JoinKind>(k);
    auto* cell = v_flex_gap(4);
    auto* title = new QLabel(titles[k]);
    cell->layout()->addWidget(title);
    cell->layout()->addWidget(
        venn(kind, std::pair{"orders", "customers"}, RegionCounts{12, 340, 12345}, palette, 280, 150));
    auto* row = h_flex_gap(6);
    row->layout()->addWidget(letter("A", palette));
    // The small picture gets neither table names nor counts, so the letters beside it mark the two
    // sides.
    row->layout()->addWidget(venn(kind, std::nullopt, std::nullopt, palette, 64, 38));
    row->layout()->addWidget(letter("B", palette));
    cell->layout()->addWidget(row);
    grid->addWidget(cell, k / 4, k % 4);
  }

  auto catalog = std::make_shared<const tavix_core::Catalog>(tavix_test::shop_catalog());
  JoinBuilder::Options options;
  options.dialect = tavix_core::Driver::Postgres;
  options.first = "orders";
  auto builder = std::make_shared<JoinBuilder>(std::move(options));
  // The catalog has to be in before table_choices is called below, since without one the list is
  // empty.
  builder->loaded(catalog);
  auto* p = picker(builder, "jb-t1", "order_items", "Search tables", builder->table_choices(2), {}, 180);
  grid->addWidget(p, 2, 0);
  window.resize(1240, 620);
  window.show();
  // Waits until the event loop runs and the window has had time to appear. With p as the timer's
  // context, the call is dropped if p is destroyed first.
  QTimer::singleShot(200, p, [p] { p->open(); });
  return app.exec();
}
