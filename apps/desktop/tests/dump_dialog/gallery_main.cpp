// The export dialog ("export") or the dump dialog ("dump") over sample
// data, in a window of its own, for screenshots.

#include <QApplication>
#include <QVBoxLayout>

#include <cstring>

#include "../export_dialog/fixtures.hpp"
#include "dump_dialog/dump_dialog.hpp"
#include "export_dialog/export_dialog.hpp"
#include "theme/registry.hpp"
#include "theme/ui.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/ticks.hpp"

using namespace tavix;

namespace {

// Fills a dialog model by hand with options and a job, moves it into its view and shows that view
// in a plain window. main installs and applies the theme first, because colour resolves theme
// colours against the current palette. Any first argument other than "dump", or none at all, gives
// the export dialog.
QColor colour(const theme::Hsla& c) { return widgets::Paint(c).resolve(widgets::palette_now()); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  theme::Ui state;
  theme::install_ui(state);
  theme::apply();
  const bool dump = argc > 1 && std::strcmp(argv[1], "dump") == 0;
  QWidget window;
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, colour(widgets::palette_now().bg_elevated()));
  pal.setColor(QPalette::WindowText, colour(widgets::palette_now().text()));
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // Static, so it is destroyed only after main's locals, among them the window that owns the view
  // using it.
  static widgets::ManualTicks ticks;
  if (dump) {
    dump_dialog::DumpDialog model("shop", std::nullopt);
    model.structure = true;
    dump_dialog::Job job;
    job.path = "/home/me/shop-20260303-1405.sql";
    // A job left unfinished shows the running line. With 6 of 15 done it reads "table 7 of 15",
    // since the position counts the table in progress.
    job.started = dump_dialog::Clock::now() - std::chrono::seconds(14);
    job.progress->total = 15;
    job.progress->done = 6;
    job.progress->rows = 1284330;
    job.progress->bytes = 96u << 20;
    job.progress->set_current("order_items");
    model.job = std::move(job);
    // Adding the view to the window's layout makes the window its parent, which then deletes it.
    // The session is null because the job here is only sample data.
    layout->addWidget(new dump_dialog::DumpDialogView(std::move(model), nullptr, ticks));
  } else {
    auto cols =
        std::vector<tavix_core::ColumnMeta>{export_fixtures::column("id", true), export_fixtures::column("name"),
                                            export_fixtures::column("email"), export_fixtures::column("city")};
    auto r = export_fixtures::request(export_fixtures::people(1250, "SELECT * FROM people", cols));
    r.target = std::make_pair(std::string("shop"), std::string("people"));
    tavix_core::export_::ExportPrefs prefs;
    grid::export_dialog::ExportDialog model(std::move(r), prefs, [](const auto&) {});
    // Index 2 is "email", counting from zero. The toggle comes before the refresh so that the
    // preview is built from the changed selection.
    model.toggle_column(2);
    model.refresh_preview();
    grid::export_dialog::Job job;
    job.path = "/home/me/people.csv";
    job.total = 1250;
    job.started = grid::export_dialog::Clock::now() - std::chrono::milliseconds(700);
    job.rows->store(1250);
    // Finishing the job puts the dialog in its finished state, about 0.7 seconds after the start
    // set above.
    job.finish(std::uint64_t{1250}, grid::export_dialog::Clock::now());
    model.job = std::move(job);
    layout->addWidget(new grid::export_dialog::ExportDialogView(std::move(model), ticks));
  }
  window.adjustSize();
  window.move(0, 0);
  window.show();
  return app.exec();
}
