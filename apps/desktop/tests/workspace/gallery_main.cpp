// A workspace with one offline connection showing a dialog, the status bar
// and the HUD, for looking at them:
// gallery [confirm|params|message|palette|join|settings-N] [production].

#include <QApplication>
#include <QLineEdit>

#include <cstdlib>
#include <cstring>

#include "join/fixtures.hpp"
#include "join_builder/view.hpp"
#include "perf/frame_clock.hpp"
#include "tavix/result/result_set.hpp"
#include "theme/install.hpp"
#include "workspace/palette_view.hpp"
#include "workspace/status.hpp"
#include "workspace/workspace.hpp"

// Builds a window by hand for visual inspection: one made-up connection, a query tab, fixed status
// bar figures and the HUD, then the dialog named by the first argument. Connection, tab and tab
// reader are set up before the window is shown, and the dialog goes over it last. The event loop
// then runs until the application quits, and its result is the exit code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tavix::theme::install_app_theme();
  using namespace tavix::app;
  // A kind that matches no branch below is no error: the window simply opens without a dialog.
  const char* kind = argc > 1 ? argv[1] : "confirm";
  // Read from the second argument only, so a kind has to be given as well, as in "confirm
  // production".
  bool production = argc > 2 && std::strcmp(argv[2], "production") == 0;
  WorkspaceOptions options;
  options.dev_start = false;
  Workspace ws(nullptr, options);
  tavix::perf::install_frame_clock(&ws);
  ws.resize(1280, 800);
  Conn conn;
  conn.profile.name = production ? "billing-prod" : "shop-local";
  conn.profile.driver = tavix_core::Driver::Postgres;
  if (production) conn.profile.environment = tavix_core::config::Environment::Production;
  conn.current_database = "shop";
  conn.databases = {{"shop", "", "", 14, 48u << 20, false},
                    {"analytics", "", "", 6, 3u << 20, false},
                    {"postgres", "", "", 0, 8u << 20, true}};
  conn.objects = tavix_core::SchemaObjects{"shop", {}, {}, {}, {}, {}};
  for (const char* name : {"orders", "order_items", "customers", "products", "payments"}) {
    tavix_core::TableInfo t;
    t.name = name;
    // The row count varies with the length of the name: "orders" has 6 letters and gets 125000 + 6
    // * 3100 = 143600 rows.
    t.rows = 125000 + std::strlen(name) * 3100;
    conn.objects->tables.push_back(t);
  }
  // The connection is moved away here, so its fields must be complete before this line.
  ws.add_conn(std::move(conn));
  ws.new_query("SELECT * FROM orders");
  std::vector<tavix_core::ColumnMeta> meta(3);
  auto set = tavix_core::ResultSet::create("SELECT * FROM orders", meta);
  // Values go in row by row, three to a row, so the loops add 4200 * 3 = 12600 of them.
  tavix_core::RowBatch batch(3);
  for (int i = 0; i < 4200; ++i)
    for (int c = 0; c < 3; ++c) batch.add("12345");
  set->append(batch);
  // Replaces the reader with one that ignores which tab it is asked about. The captured shared_ptr
  // keeps the result set alive as long as the reader is installed.
  tab_reader() = [set](const TabView&) {
    TabReadout out;
    out.results = {set};
    out.database = "shop";
    // These figures are fixed, not computed from the rows above. They agree with one another: 3 *
    // 2 = 6 and 1234.5 / 6 = 205.75.
    out.selection = std::make_shared<SelectionCounts>(SelectionCounts{3, 2, 6, 1234.5, 205.75, 0.5, 990.0});
    return out;
  };
  ws.hud_open = true;
  ws.start_hud();
  ws.show();
  if (std::strcmp(kind, "confirm") == 0)
    ws.show_modal(Modal::confirm(
        "Run on a production connection?", "DELETE FROM orders\n\nWHERE created_at < now() - interval '3 years';",
        "Run Anyway", [] {}, true));
  else if (std::strcmp(kind, "params") == 0)
    ws.show_modal(Modal::ask_params({{"customer_id", "42", false}, {"since", "now() - interval '1 day'", true}},
                                    [](std::vector<Param>) {}));
  else if (std::strcmp(kind, "message") == 0)
    ws.show_modal(Modal::message("Count failed", "ERROR: canceling statement due to statement timeout"));
  else if (std::strcmp(kind, "palette") == 0) {
    ws.open_palette(tavix::app::PaletteMode::Everything);
    ws.palette_view()->input()->setText("or");
    // The text is set from code, so the filter is then run explicitly.
    ws.filter_palette();
  } else if (std::strcmp(kind, "join") == 0) {
    tavix::join_builder::JoinBuilder::Options o;
    o.database = "shop";
    o.first = "orders";
    o.second = "customers";
    auto opened = tavix::join_builder::open_builder(std::move(o), &ws);
    // The catalog is handed over directly, so the builder has tables to show without a server.
    opened.builder->loaded(std::make_shared<const tavix_core::Catalog>(tavix_test::shop_catalog()));
    opened.view->hide();
    ws.show_modal(Modal::hosted(opened.view, opened.view, 1120));
  } else if (std::strncmp(kind, "settings-", 9) == 0) {
    // The number starts after the nine characters of "settings-", so "settings-2" gives 2; text
    // without leading digits gives 0.
    ws.settings_section = static_cast<std::size_t>(std::atoi(kind + 9));
    ws.show_modal(Modal::of_kind(Modal::Kind::Settings));
  }
  return app.exec();
}
