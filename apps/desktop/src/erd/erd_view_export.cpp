// The diagram view's file export: SVG text built at once, the save dialog,
// the write off the UI thread and the toast.

#include <cstdio>

#include "app/spawn.hpp"
#include "erd/erd_view.hpp"
#include "erd/model/current_ui.hpp"
#include "erd/model/export_file.hpp"
#include "erd/model/svg_export.hpp"
#include "erd/png_export.hpp"
#include "widgets/save_file.hpp"

namespace tavix::erd {

namespace {

using Outcome = tavix_core::Result<std::filesystem::path>;

/// What one export carries from the command to its job.
struct Job {
  std::string bytes;
  bool png = false;
  std::filesystem::path folder;
  std::string name;
};

Outcome run_job(const Job& job, const std::optional<std::filesystem::path>& target) {
  std::string png;
  if (job.png) {
    auto r = render_png(job.bytes);
    if (!r.ok()) return r.error();
    png = std::move(r).value();
  }
  const std::string& bytes = job.png ? png : job.bytes;
  // A chosen or given path keeps the dialog's own question; the fallback in
  // Downloads never replaces a file.
  if (target) return write_file(*target, bytes);
  return write_new_file(job.folder, job.name, bytes);
}

}  // namespace

void ErdView::start_export(std::optional<std::string> path, bool png) {
  const theme::Ui& ui = current_ui();
  auto job = std::make_shared<Job>();
  job->bytes = export_::svg(*tab_, tab_->export_set(), ui.palette, ui.mono);
  job->png = png;
  job->folder = dirs_downloads();
  job->name = suggested_name(tab_->schema, png);
  QPointer<ErdView> self(this);
  bool dev = dev_env_ && dev_env_("TAVIX_DEV_ERD");
  auto run = [self, job, dev](std::optional<std::filesystem::path> target) {
    if (!self) return;
    std::filesystem::path shown = target ? *target : job->folder / job->name;
    ui::spawn_blocking(
        self.data(), [job, target] { return run_job(*job, target); },
        [self, shown, dev](Outcome outcome) {
          if (dev) std::fputs(export_line(outcome.ok() ? outcome.value() : shown, outcome).c_str(), stderr);
          if (!self) return;
          std::string text =
              outcome.ok() ? "Saved " + outcome.value().string() : "Export failed: " + outcome.error().text();
          Q_EMIT self->tab_event(app::tab_event::Toast{std::move(text)});
        });
  };
  if (path) return run(std::filesystem::path(*path));
  widgets::save_file(this, job->folder, job->name, [run](widgets::SaveAnswer answer) {
    if (answer.path) return run(*answer.path);
    // Dismissed: nothing. Failed: the suggested name in Downloads.
    if (!answer.error.empty()) run(std::nullopt);
  });
}

}  // namespace tavix::erd
