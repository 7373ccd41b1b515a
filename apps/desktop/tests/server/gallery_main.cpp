// The server tab on a live server, for looking at it:
// server_gallery URL [dashboard]. A sleeping session keeps the list busy.

#include <QApplication>
#include <QTimer>

#include <cstring>

#include "grid/grid_view.hpp"
#include "server/server_tab.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/session.hpp"
#include "theme/install.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tavix::theme::install_app_theme();
  // Exit code 2 means a missing or unreadable URL, 1 that the server couldn't be reached.
  if (argc < 2) return 2;
  auto parsed = tavix_core::config::ConnectionConfig::from_url(argv[1]);
  if (!parsed.ok()) return 2;
  auto [profile, password] = std::move(parsed).value();
  auto s = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  if (!s.ok() || !s->ok()) return 1;
  auto session = s->value();
  // The sleeping statement gets a session of its own, so the tab's session stays free for its
  // reads. If this second connection or its console fails, the window still opens, just without
  // the sleeper.
  auto other = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  std::shared_ptr<tavix_core::Console> console;
  if (other.ok() && other->ok()) {
    auto c = tavix_core::block_on(other->value()->console(std::nullopt));
    if (c.ok() && c->ok()) {
      console = c->value();
      bool pg = profile.driver == tavix_core::Driver::Postgres;
      console->run({pg ? "SELECT pg_sleep(600)" : "SELECT SLEEP(600)"}, {});
    }
  }
  tavix::server::ServerTabInit init;
  init.session = session;
  init.grid = tavix::grid::desktop_services();
  tavix::server::ServerTab tab(std::move(init));
  tab.resize(1180, 640);
  tab.show();
  if (argc > 2 && std::strcmp(argv[2], "dashboard") == 0) tab.set_dashboard(true);
  int code = app.exec();
  // The statement sleeps for 600 seconds, so it is cancelled once the window closes and not left
  // running on the server.
  if (console) console->cancel();
  return code;
}
