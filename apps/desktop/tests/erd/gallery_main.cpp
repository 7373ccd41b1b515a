// Saves the twelve-table fixture diagram of a test server in built-in themes
// as PNG files, for the docs, and a 400-table diagram at a far zoom. Usage:
//   tavix_erd_gallery OUT_DIR SERVER_URL [THEME_NAME...] (default: Tavix Dark, Tavix Light)
// Each schema goes into a database of its own, dropped at the end.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

#include "erd/erd_view.hpp"
#include "erd/model/designer/state.hpp"
#include "erd/model/saved_writer.hpp"
#include "fixture_schema.hpp"
#include "gallery.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"
#include "theme/ui.hpp"

namespace {

// Also serves as the schema name given to the view. It is pasted unquoted into CREATE and DROP
// DATABASE, so it must stay a plain lower-case identifier: PostgreSQL folds unquoted names to
// lower case, and a mixed-case name would then differ from the one used to connect.
constexpr const char* kDb = "tavix_erd_gallery";
constexpr const char* kLargeDb = "tavix_erd_gallery_large";

// Blocks until the statement has ended. A failure is printed with its SQL and returned as false,
// so the caller decides: a failed DROP is passed over, a failed CREATE or fixture statement is
// not.
bool run(const std::shared_ptr<tavix_core::Session>& s, const std::string& db, const std::string& sql) {
  auto done = tavix_core::block_on(s->query_text(db, sql));
  // Two results are nested here, the one from block_on and the query's own. The outer one has to
  // be tested first, because done-> reads its value.
  if (!done.ok() || !done->ok()) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(),
                 done.ok() ? done->error().text().c_str() : done.error().text().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin while it is constructed. A
  // platform set by the caller is kept, so the windows can also be shown on a real screen.
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Counted after QApplication has taken Qt's own options, such as -platform, out of argc and
  // argv. The three are the program name, OUT_DIR and SERVER_URL.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR SERVER_URL [THEME_NAME...]\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  // Creates the directory itself and its missing parents. If that fails, the PNG saves below fail
  // too and set the exit status.
  out.mkpath(QStringLiteral("."));
  auto parsed = tavix_core::config::ConnectionConfig::from_url(argv[2]);
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s\n", parsed.error().text().c_str());
    return 1;
  }
  // Both parts are kept until the end of main, where a second connection is made for the cleanup.
  auto [profile, password] = std::move(parsed).value();
  auto connected = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  if (!connected.ok() || !connected->ok()) {
    std::fprintf(stderr, "cannot connect\n");
    return 1;
  }
  auto session = connected->value();
  bool pg = session->driver() == tavix_core::Driver::Postgres;
  // A PostgreSQL connection belongs to one database and cannot drop that one, so the CREATE and
  // DROP statements go through the postgres database there.
  std::string admin_db = pg ? "postgres" : "";
  // Clears what a run that stopped early may have left behind; without it the CREATE below would
  // fail on the existing name.
  run(session, admin_db, std::string("DROP DATABASE IF EXISTS ") + kDb);
  if (!run(session, admin_db, std::string("CREATE DATABASE ") + kDb)) return 1;
  for (const auto& sql : erd_test::fixture_schema())
    if (!run(session, kDb, sql)) return 1;
  std::map<std::string, tavix::erd::TableStat> stats;
  if (auto objects = tavix_core::block_on(tavix_core::catalog::objects(session, kDb)); objects.ok() && objects->ok())
    for (const auto& t : objects->value().tables) stats[t.name] = {t.rows, t.is_view};

  QStringList names;
  for (int i = 3; i < argc; ++i) names << QString::fromLocal8Bit(argv[i]);
  if (names.isEmpty()) names << QStringLiteral("Tavix Dark") << QStringLiteral("Tavix Light");
  // Becomes 1 after an unknown theme, a failed save or a failed large schema. Catalog loads that
  // time out are only printed, and the picture is still taken.
  int status = 0;
  bool large_ready = false;
  for (const QString& name : names) {
    auto index = tavix::theme::theme_index(name.toStdString());
    if (!index) {
      std::fprintf(stderr, "no built-in theme named %s\n", name.toUtf8().constData());
      status = 1;
      // Leaves the loop instead of returning, so the databases are still dropped below.
      break;
    }
    tavix::widgets::use_theme(*index);
    tavix::erd::ErdViewInit init;
    init.session = session;
    init.profile_id = "gallery-" + name.toStdString();
    init.schema = kDb;
    init.table_stats = stats;
    // Has no parent, so it is deleted by hand. The same pointer later holds the large view, which
    // lets shot, capturing it by reference, save either one.
    auto* view = new tavix::erd::ErdView(std::move(init));
    view->resize(1400, 860);
    view->show();
    if (!QTest::qWaitFor([&] { return !view->tab().loading; }, 20000))
      std::fprintf(stderr, "the catalog did not load\n");
    QTest::qWait(200);
    // Saves the view as "{prefix}{theme name}.png".
    auto shot = [&](const char* prefix) {
      // The theme name is lower-cased and its spaces become hyphens: "Tavix Dark" with the first
      // prefix gives erd-diagram-tavix-dark.png.
      QString file =
          out.filePath(QString::fromUtf8(prefix) + name.toLower().replace(' ', '-') + QStringLiteral(".png"));
      if (!view->grab().save(file))
        status = 1;
      else
        std::printf("%s\n", file.toUtf8().constData());
    };
    shot("erd-diagram-");
    // The focus view with a note, the search list and the minimap.
    auto& tab = view->tab();
    tab.set_focus(std::string("orders"));
    QTest::qWait(400);
    // The model's table index is also used for cards, hence the range check before the card is
    // read.
    if (auto i = tab.model->table("orders"); i && *i < tab.cards.size()) {
      const auto& r = tab.cards[*i];
      tab.saved.notes = {{"Orders close at midnight.\nRefunds go through payments.", r.x, r.y - 120, 240, "#F59E0B"}};
    }
    view->search_field()->setFocus();
    QTest::keyClicks(view->search_field(), "or");
    QTest::qWait(100);
    shot("erd-focus-search-");
    // The context menu of a table.
    view->search_field()->clear();
    tab.update_search("");
    if (auto i = tab.model->table("orders"); i && *i < tab.cards.size()) {
      const auto& r = tab.cards[*i];
      const auto& b = *tab.canvas_bounds;
      // Turns a world point into a window point: subtract the pan, multiply by the zoom, add the
      // canvas origin. With zoom 0.5, pan_x 100, b.x 0 and a card at x 300, the result is (340 -
      // 100) * 0.5 = 120.
      tab.on_right({b.x + (r.x + 40 - tab.pan_x) * tab.zoom, b.y + (r.y + 10 - tab.pan_y) * tab.zoom});
      view->after_input();
    }
    QTest::qWait(100);
    shot("erd-menu-");
    // Designer mode: a staged table and column, the relationship popover of
    // a drop of categories.id onto suppliers, then the review panel.
    tab.menu.reset();
    tab.set_focus(std::nullopt);
    view->after_input();
    tab.toggle_designer();
    if (auto* state = dynamic_cast<tavix::erd::designer::State*>(tab.designer.get())) {
      (void)QTest::qWaitFor([&] { return state->has_meta() || state->error(); }, 20000);
      state->new_table(tab, 0, 0);
      state->add_column(tab, "orders");
      (void)QTest::qWaitFor([&] { return state->loading().empty(); }, 20000);
      state->drop_column(tab, "addresses", "city");
      (void)QTest::qWaitFor([&] { return state->loading().empty(); }, 20000);
      // Drops an editor left open by the steps above without committing it, so it does not appear
      // in the popover picture.
      tab.inline_edit.reset();
      auto from = tab.model->table("categories"), to = tab.model->table("suppliers");
      if (from && to) {
        const auto& b = *tab.canvas_bounds;
        tab.pointer = std::pair<float, float>{b.x + b.w * 0.45f, b.y + b.h * 0.35f};
        // Column 0 of categories is the dragged end; nullopt means that the drop names no column
        // of suppliers.
        tab.designer_link(*from, 0, *to, std::nullopt);
      }
      view->after_input();
      QTest::qWait(300);
      shot("erd-fk-popover-");
      state->close_popover();
      state->set_review(true);
      view->sync();
      view->after_input();
      QTest::qWait(300);
      shot("erd-review-");
    }
    delete view;
    // If the large schema cannot be built, no new view is made and the delete at the end of the
    // loop gets this null, which does nothing.
    view = nullptr;
    // A large diagram at a far zoom: simplified cards and hairlines.
    if (!large_ready) {
      // Runs until it succeeds once; later themes reuse the database. After a failure large_ready
      // stays false, so the next theme starts again from the DROP.
      run(session, admin_db, std::string("DROP DATABASE IF EXISTS ") + kLargeDb);
      large_ready = run(session, admin_db, std::string("CREATE DATABASE ") + kLargeDb);
      for (const auto& sql : erd_test::large_schema(400))
        if (large_ready && !run(session, kLargeDb, sql)) large_ready = false;
      if (!large_ready) status = 1;
    }
    if (large_ready) {
      tavix::erd::ErdViewInit large;
      large.session = session;
      large.profile_id = "gallery-large-" + name.toStdString();
      large.schema = kLargeDb;
      view = new tavix::erd::ErdView(std::move(large));
      view->resize(1400, 860);
      view->show();
      if (!QTest::qWaitFor([&] { return !view->tab().loading; }, 20000))
        std::fprintf(stderr, "the large catalog did not load\n");
      QTest::qWait(300);
      auto& big = view->tab();
      if (auto b = big.content_bounds()) {
        const auto& box = *big.canvas_bounds;
        big.zoom = 0.12f;
        // Puts the middle of the content in the middle of the canvas, so the zoom must be set
        // first. For content from 0 to 10000 and a canvas 1200 wide: 5000 - 600 / 0.12 = 0, and
        // world x 5000 lands at 600.
        big.pan_x = b->x + b->w / 2 - box.w / 2 / big.zoom;
        big.pan_y = b->y + b->h / 2 - box.h / 2 / big.zoom;
        view->after_input();
      }
      QTest::qWait(300);
      shot("erd-far-zoom-");
    }
    if (qEnvironmentVariableIsSet("TAVIX_GALLERY_HOLD"))
      QTest::qWait(qEnvironmentVariableIntValue("TAVIX_GALLERY_HOLD"));
    delete view;
  }
  // Waits for layout writes queued by the closed views before the process goes on to end.
  tavix::erd::SavedWriter::shared().drain();
  // The catalog's pooled connections hold the database open on PostgreSQL.
  (void)tavix_core::block_on(session->disconnect());
  auto again = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  if (again.ok() && again->ok()) {
    run(again->value(), admin_db, std::string("DROP DATABASE IF EXISTS ") + kDb);
    run(again->value(), admin_db, std::string("DROP DATABASE IF EXISTS ") + kLargeDb);
    (void)tavix_core::block_on(again->value()->disconnect());
  }
  return status;
}
