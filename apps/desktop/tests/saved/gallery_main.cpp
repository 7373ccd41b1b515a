// A workspace with one offline connection and a query tab showing one of the
// saved-query dialogs, for looking at them:
//   tavix_saved_gallery [save|update|prompt|delete]
#include <QApplication>
#include <QTimer>

#include "query/query_tab_view.hpp"
#include "saved/library_panel.hpp"
#include "saved/library_prefs.hpp"
#include "saved/links.hpp"
#include "saved/save_dialog.hpp"
#include "saved/saved.hpp"
#include "saved/small_dialogs.hpp"
#include "saved/tab_ref.hpp"
#include "tavix/saved/saved_store.hpp"
#include "theme/install.hpp"
#include "workspace/workspace.hpp"

// Opens a real workspace window on sample data and, once it is up, shows the saved-query dialog or
// library panel chosen by the first argument. Everything is set up on the stack of main, and a
// single-shot timer then fills the store or history and opens the chosen view. The panel modes
// return early from the timer callback, while the others end in a dialog. Any unknown argument
// ends up at the plain save dialog.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tavix::theme::install_app_theme();
  // Besides the modes in the usage line, "saved" and "library" are accepted; they open the side
  // panel with sample queries or sample history.
  const std::string which = argc > 1 ? argv[1] : "save";
  tavix::app::WorkspaceOptions options;
  options.dev_start = false;
  // The history has to be in the options before the workspace is built, as they are handed to its
  // constructor.
  if (which == "library")
    options.history =
        tavix_core::history::History::open(std::filesystem::temp_directory_path() / "tavix-gallery-history.jsonl");
  tavix::app::Workspace ws(nullptr, options);
  tavix::saved::Saved& saved = ws.saved();
  ws.resize(1280, 800);
  tavix::app::Conn conn;
  conn.profile.name = "shop-local";
  conn.profile.driver = tavix_core::Driver::Mysql;
  conn.current_database = "shop";
  ws.add_conn(std::move(conn));
  // The :from and :to parameters give the save dialog something to list as asked for on each run.
  auto* tab = ws.new_query(
      "SELECT country, SUM(total) AS revenue\nFROM orders\nWHERE created_at BETWEEN :from AND :to\n"
      "GROUP BY country\nORDER BY revenue DESC;");
  ws.show();
  auto store = saved.links.store();
  (void)store->create_folder("Reports/2024");
  (void)store->create_folder("Ops");
  // The callback captures locals by reference, which holds because main stays inside exec() while
  // it can run. Passing the workspace as context drops the call if the workspace is gone first.
  QTimer::singleShot(200, &ws, [&] {
    QWidget* window = ws.window();
    if (which == "saved") {
      auto add = [&](const char* name, const char* folder, bool fav, std::optional<std::string> conn,
                     std::optional<std::string> conn_name) {
        auto q = tavix_core::saved::SavedQuery::create(name, "SELECT id, total FROM orders\nWHERE total > 100", folder);
        q.favorite = fav;
        q.connection_id = std::move(conn);
        q.connection_name = std::move(conn_name);
        (void)store->upsert(q);
      };
      add("Revenue by country", "Reports", true, std::nullopt, std::nullopt);
      add("Monthly totals", "Reports/2024", false, std::string(""), std::string("shop-local"));
      add("Churned customers", "Reports/2024", false, std::nullopt, std::nullopt);
      add("Slow queries", "Ops", false, std::string("other-id"), std::string("Prod"));
      add("Find order", "", false, std::nullopt, std::nullopt);
      saved.library.prefs.set([](tavix::saved::library::Prefs& p) {
        p.open = true;
        p.seg = "saved";
        p.saved_all = true;
      });
      // The preferences are set first, so that the sides are synced to the open panel and its
      // chosen segment.
      saved.library.sync_sides();
      return;
    }
    if (which == "library") {
      auto h = saved.library.history();
      tavix_core::config::ConnectionConfig profile;
      profile.name = "shop-local";
      const char* statements[] = {
          "SELECT id, email FROM customers WHERE created_at > '2024-01-01' -- new",
          "UPDATE orders SET status = 'shipped' WHERE id = 42",
          "SELECT country, SUM(total) AS revenue\nFROM orders\nGROUP BY country\nORDER BY 2 DESC\nLIMIT 10",
          "DELETE FROM sessions WHERE expires < now()"};
      // The entries differ on purpose: durations are 3, 43, 83 and 123 ms, the first optional
      // count is 12345 and 37035 for entries 0 and 2, the second is set only for entry 1, and
      // entry 3 carries an error.
      for (int i = 0; i < 4; ++i) {
        std::optional<std::string> error;
        if (i == 3) error = "permission denied for table sessions";
        h->record(tavix_core::history::HistoryEntry::create(
                      profile, "shop", statements[i], std::chrono::milliseconds(3 + i * 40),
                      i % 2 == 0 ? std::optional<std::uint64_t>(12345 * (i + 1)) : std::nullopt,
                      i == 1 ? std::optional<std::uint64_t>(1) : std::nullopt, error, "editor"),
                  tavix_core::Driver::Mysql);
      }
      saved.library.prefs.set([](tavix::saved::library::Prefs& p) {
        p.open = true;
        p.scope = "all";
      });
      saved.library.sync_sides();
      return;
    }
    if (which == "prompt") {
      // The callback returns no message, so whatever non-blank name is entered gets accepted.
      tavix::saved::text_prompt(window, "New Folder", "Folder name", "Reports", "Create",
                                [](const std::string&, QWidget*) { return std::optional<std::string>(); });
    } else if (which == "delete") {
      (void)store->upsert(tavix_core::saved::SavedQuery::create("Monthly", "SELECT 1", "Reports/2024"));
      // The query stored just before is needed, since an empty folder would be deleted without a
      // dialog.
      tavix::saved::delete_folder(window, store, "Reports/2024", nullptr);
    } else {
      if (which == "update") {
        auto q = tavix_core::saved::SavedQuery::create("Revenue by country", tab->editor()->text_utf8(), "Reports");
        q.tags = {"finance", "weekly"};
        q.database = "shop";
        // The link has to exist before open_save runs, because it is what turns the dialog into an
        // update of this query.
        saved.links.link(tab->entity_id(), store->upsert(q)->id);
      }
      // The offline connection has no session: name its profile here.
      tavix::saved::SaveRequest r;
      r.tab = tavix::saved::ref_of(tab);
      r.sql = r.tab->text();
      r.connection_id = "p1";
      r.connection_name = "shop-local";
      r.database = tab->database();
      r.title = tab->title();
      tavix::saved::open_save(saved.links, std::move(r), window);
    }
  });
  return QApplication::exec();
}
