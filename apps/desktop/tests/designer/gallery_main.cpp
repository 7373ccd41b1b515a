// Saves the designer's frame in its states as PNG files, for the docs:
// the editor with issues, SQL preview and status line, the confirmation,
// a new table with its name issue, and the load error. Usage:
//   tavix_designer_gallery OUT_DIR

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

#include "designer/designer_view.hpp"
#include "fixtures.hpp"
#include "gallery.hpp"
#include "tavix/catalog/catalog.hpp"
#include "theme/ui.hpp"

namespace {

using namespace designer_test;

// Renders the designer's view in one prepared state after another and writes each as a PNG into
// the directory named on the command line. The view made here has a load callback that only stores
// its completion in finish, so main decides when the load ends and with what outcome. A scene then
// runs from make through finish, changes to the model and save to delete, with a sync() where the
// view has to catch up with direct changes. The scenes share one finish, so each must call it
// before the next make replaces it.
tavix::designer::DesignerView* make(tavix_core::config::ConnectionConfig profile,
                                    std::function<void(tavix::designer::LoadOutcome)>* finish) {
  tavix::designer::DesignerInit init;
  init.profile = std::move(profile);
  init.version = kMariaDb;
  init.database = "shop";
  init.table = "users";
  // The lambda keeps a pointer to main's variable, which therefore has to outlive the view. The
  // load must have been requested by the time main calls finish, as calling an empty std::function
  // throws std::bad_function_call.
  init.load = [finish](std::function<void(tavix::designer::LoadOutcome)> done) { *finish = std::move(done); };
  // Drops both the run and its completion, so no SQL is executed and a started apply would stay
  // unfinished. The failed state in the first scene is set by hand for that reason.
  init.apply = [](tavix::designer::ApplyRun, std::function<void(tavix_core::Result<tavix::designer::ApplyOutcome>)>) {};
  auto* view = new tavix::designer::DesignerView(std::move(init));
  view->resize(1200, 640);
  view->show();
  return view;
}

bool save(QWidget* view, const QDir& out, const char* name) {
  // Runs the event loop for 150 ms, so that pending layout and paint events are handled before
  // grab() renders the widget.
  QTest::qWait(150);
  const QString file = out.filePath(QString::fromLatin1(name));
  if (!view->grab().save(file)) return false;
  std::printf("%s\n", file.toUtf8().constData());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Tested after QApplication is built, because its constructor removes the options Qt knows from
  // argc and argv. An option such as -platform is thus not taken for OUT_DIR.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  // The path "." stands for the output directory itself, which is created along with any missing
  // parents.
  out.mkpath(QStringLiteral("."));
  if (auto index = tavix::theme::theme_index("Tavix Dark")) tavix::widgets::use_theme(*index);
  int status = 0;
  std::function<void(tavix::designer::LoadOutcome)> finish;

  // The editor: edits with an issue, the SQL preview and a failed apply.
  tavix_core::config::ConnectionConfig plain;
  plain.safe_mode = false;
  auto* editor = make(plain, &finish);
  finish(loaded(users()));
  auto& d = editor->model();
  d.draft.columns[1].name = "contact email";
  d.draft.columns[2].name.clear();
  d.draft.options.comment = "People who sign in";
  d.add_column();
  // The names above were written straight into the draft and not typed, so the inputs are reset
  // once the edits are done and before sync().
  d.reset_inputs();
  d.selected_column = d.draft.columns[1].id;
  d.section = tavix::designer::Section::Columns;
  // The bytes E2 80 93 are an en dash in UTF-8. The literal is split right after them because a
  // hex escape takes in every hex digit that follows, so the 1 of "1 already ran" would become
  // part of it.
  d.apply = tavix::designer::ApplyState::failed(
      "Statement 2 of 3 failed: Duplicate entry 'a' for key 'uq_users_code'\nStatements 1\xE2\x80\x93"
      "1 already ran (DDL can't be rolled back); the preview now shows what's left.");
  editor->sync();
  // save returns true on success, so a failure sets the status to 1. Later scenes still run, and
  // their success can't clear it.
  status |= !save(editor, out, "designer-editor.png");
  delete editor;

  // The Options section of a MariaDB table.
  auto* options = make(plain, &finish);
  auto with_meta = loaded(users());
  with_meta->meta.engines = {{"InnoDB", "DEFAULT", "Supports transactions, row-level locking, foreign keys"},
                             {"Aria", "YES", "Crash-safe tables with MyISAM heritage"}};
  with_meta->meta.charsets = {{"latin1", "latin1_swedish_ci", 1, ""}, {"utf8mb4", "utf8mb4_general_ci", 4, ""}};
  with_meta->meta.collations = {{"utf8mb4_general_ci", "utf8mb4", true}, {"utf8mb4_bin", "utf8mb4", false}};
  with_meta->meta.default_engine = "InnoDB";
  // Set before finish, so latin1 belongs to the loaded table and the change to utf8mb4 below
  // counts as an edit.
  with_meta->design->options.charset = "latin1";
  finish(std::move(with_meta));
  options->model().draft.options.charset = "utf8mb4";
  options->model().draft.options.collation = "utf8mb4_general_ci";
  options->model().section = tavix::designer::Section::Options;
  options->model().show_sql = false;
  options->model().refresh();
  options->sync();
  status |= !save(options, out, "designer-options.png");
  delete options;

  // The Indexes and Foreign keys sections, each with its detail panel open.
  for (int k = 0; k < 2; ++k) {
    auto* keys = make(plain, &finish);
    auto design = users();
    // Added to the design before it is loaded, so the descending part name(10) is part of the
    // table and not a pending change.
    design.indexes[1].parts.push_back({"name", {}, 10, true});
    auto result = loaded(design);
    auto catalog = std::make_shared<tavix_core::Catalog>();
    catalog->tables = {"people", "users"};
    tavix_core::ColumnInfo info;
    info.name = "name";
    info.column_type = "varchar(50)";
    catalog->table_columns["people"] = {info};
    result->catalog = catalog;
    finish(std::move(result));
    auto& m = keys->model();
    m.show_sql = false;
    if (k == 0) {
      m.add_index(tavix_core::ddl::IndexKind::Unique);
      // add_index appends, so position 1 is still the loaded index with its two parts, and the
      // detail panel shows that one.
      m.selected_index = m.draft.indexes[1].id;
    } else {
      m.draft.foreign_keys[0].on_delete = "CASCADE";
      m.selected_fk = m.draft.foreign_keys[0].id;
      m.section = tavix::designer::Section::ForeignKeys;
      m.refresh();
    }
    keys->sync();
    status |= !save(keys, out, k == 0 ? "designer-indexes.png" : "designer-foreign-keys.png");
    delete keys;
  }

  // The confirmation over the editor, on a Production connection.
  tavix_core::config::ConnectionConfig prod;
  prod.environment = tavix_core::config::Environment::Production;
  auto* confirm = make(prod, &finish);
  finish(loaded(users()));
  // The removal is refreshed before request_apply(), so that there is a change to confirm. The
  // profile also keeps the default safe_mode, which the plain one switches off.
  confirm->model().draft.remove_column(confirm->model().draft.columns[1].id);
  confirm->model().refresh();
  confirm->request_apply();
  status |= !save(confirm, out, "designer-confirm.png");
  delete confirm;

  // A new table without a name.
  auto* fresh = make(plain, &finish);
  finish(loaded(std::nullopt));
  fresh->model().draft.name.clear();
  fresh->model().reset_inputs();
  fresh->model().refresh();
  fresh->model().show_sql = true;
  fresh->sync();
  status |= !save(fresh, out, "designer-new-table.png");
  delete fresh;

  // The load error.
  auto* failed = make(plain, &finish);
  // No sync() follows: finish with an error has to bring up the error screen by itself.
  finish(tavix_core::Error::server("Access denied for user 'app'@'localhost' to database 'shop'"));
  status |= !save(failed, out, "designer-load-error.png");
  delete failed;
  return status;
}
