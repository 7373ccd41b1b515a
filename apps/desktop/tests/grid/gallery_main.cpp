// Saves the grid's editors as PNG files, for the docs: the inline editor
// with its ENUM list, with a validation message, and the long value panel
// over a JSON cell. Usage: tavix_grid_gallery OUT_DIR

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

#include "app/qt_foreground.hpp"
#include "gallery.hpp"
#include "grid/editor_overlay.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace {

using namespace tavix::grid;

// Shows a GridView over a small made-up table and grabs its window in three editor states.
// orders() builds the finished result, the column rules and one staged edit by hand. main() then
// moves the model from state to state, and save() writes each picture. One grid serves all of
// them, so each inline editor is cancelled before the next cell is selected.
std::shared_ptr<DataGrid> orders() {
  std::vector<tavix_core::ColumnMeta> metas(4);
  const char* names[] = {"id", "status", "total", "meta"};
  const char* types[] = {"INT", "ENUM", "DECIMAL", "JSON"};
  for (int i = 0; i < 4; ++i) {
    metas[i].name = names[i];
    metas[i].type_name = types[i];
  }
  metas[0].kind = tavix_core::kKindInteger;
  metas[2].kind = tavix_core::kKindDecimal;
  metas[3].kind = tavix_core::kKindJson;
  auto rs = tavix_core::ResultSet::create("SELECT * FROM orders", metas);
  tavix_core::RowBatch batch(4);
  const char* states[] = {"paid", "shipped", "pending", "refunded"};
  for (int i = 1; i <= 24; ++i) {
    batch.add(std::to_string(1000 + i));
    batch.add(states[i % 4]);
    batch.add(std::to_string(i * 7) + ".50");
    batch.add(R"({"channel":"web","items":[)" + std::to_string(i) + R"(,2],"gift":false})");
  }
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  auto grid = DataGrid::create(OwnerKind::Query, tavix::ui::foreground());
  grid->set_result(rs);
  ColEdit id, status, total, meta;
  // value_class holds a ValueClass as a plain number, so these literals must follow that enum if
  // it is renumbered.
  id.value_class = 1;
  status.value_class = 3;
  status.members = {"pending", "paid", "shipped", "refunded"};
  status.col_type = "enum('pending','paid','shipped','refunded')";
  total.value_class = 2;
  meta.value_class = 10;
  meta.col_type = "json";
  grid->col_edits = {id, status, total, meta};
  grid->edits = Edits{};
  grid->edits->keys = {0};
  grid->editable = true;
  // Row 2 has a stored total of 21.50, so the pictures also show a cell with a staged change.
  grid->stage(2, 2, "99.00");
  return grid;
}

bool save(QWidget* w, const QDir& out, const char* name) {
  // Waiting runs the event loop, so pending layout and painting happen before the grab.
  QTest::qWait(150);
  // Saving does not create directories, so a missing OUT_DIR ends here as a failure.
  if (!w->grab().save(out.filePath(QString::fromLatin1(name)))) return false;
  std::printf("%s\n", name);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // QApplication has already removed its own options from argc, so what remains is ours.
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavix_grid_gallery OUT_DIR\n");
    return 2;
  }
  tavix::widgets::use_theme(0);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  auto grid = orders();
  QWidget window;
  window.resize(900, 520);
  auto* view = new GridView(grid, &window);
  view->setGeometry(0, 0, 900, 520);
  window.show();
  QTest::qWait(100);
  grid->select_cell(3, 1, false, false);
  grid->begin_edit(std::nullopt);
  bool ok = save(&window, out, "grid-inline-editor.png");
  grid->cancel_editor();
  grid->select_cell(5, 0, false, false);
  grid->begin_edit(std::string("12a"));
  // "12a" is not an integer, so the commit is refused and the editor stays open with its message.
  grid->commit_editor();
  // save() stands before the &&, so a later picture is still written after an earlier one failed.
  ok = save(&window, out, "grid-inline-error.png") && ok;
  grid->cancel_editor();
  grid->select_cell(1, 3, false, false);
  grid->open_value_editor();
  ok = save(&window, out, "grid-value-editor.png") && ok;
  return ok ? 0 : 1;
}
