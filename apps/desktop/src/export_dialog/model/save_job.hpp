#pragma once
// The export save: the All rows re-run on a console of its own, then the
// file written on a worker thread through a 1 MiB buffer, its outcome
// brought back to the UI thread while the owner lives.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "export_dialog/model/export_model.hpp"
#include "tavix/sql/quote.hpp"

class QObject;

namespace tavix::widgets {
class Ticks;
}

namespace tavix::grid::export_dialog {

/// Buffer of the file writer.
inline constexpr std::size_t kWriteBuffer = 1 << 20;

/// Writes `source` into `path` with the options through a temporary beside
/// it that replaces the file only once complete (a failure leaves the old
/// file and no partial one);
/// `rows` follows the writer, `cancel` stops it. A failure of the file, of
/// the writer or of a re-run's result set is the failure's text; a result
/// set stopped by Stop still counts as saved.
Outcome write_file(const tavix_core::ResultSet& source, const OwnedOptions& options,
                   const tavix_core::sql::ValueQuoting& quoting, const std::filesystem::path& path,
                   std::atomic<std::uint64_t>& rows, const std::atomic<bool>& cancel, bool rerun);

struct SaveCallbacks {
  /// The job is created: running, or failed when the re-run gave nothing.
  std::function<void(Job)> started;
  /// The running job ended.
  std::function<void(Outcome)> ended;
};

/// Runs the save of `request` into `path`. The callbacks run on the UI
/// thread, skipped once `owner` is gone; the file is written regardless.
void run_save(QObject* owner, SaveRequest request, std::filesystem::path path, widgets::Ticks& ticks,
              SaveCallbacks callbacks);

}  // namespace tavix::grid::export_dialog
