// The result grid's frame time: paint_grid into a 1440x900 QImage (raster,
// device pixel ratio 1, dark theme) at zoom 1 and 2.5, for a result of 20
// mixed columns while a writer appends 1,000,000 rows in 2048-row batches,
// while scrolling the finished result (a table's editable grid and a query
// result's grid), and over a 1 MB cell at many widths.
// The peer is a QTableView over a QAbstractTableModel that reads the same
// ResultSet without copying, rendered at the same scroll positions. Memory:
// the grid's own heap after binding and painting, beside a
// QStandardItemModel copy of the rows.

#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/paint.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "theme/themes.hpp"

#include "../support/latency.hpp"

namespace {

using bench_latency::Clock;
using tavix::grid::DataGrid;
using tavix::grid::Snapshot;
using tavix_core::ColumnMeta;
using tavix_core::ResultSet;

using bench_latency::ms_since;
using bench_latency::Stats;
using bench_latency::stats;

double worst_p99 = 0;

// Prints one series as a readable line and as figures, and returns its statistics so that main can
// compare a p99 later.
Stats report(const std::string& name, const std::vector<double>& ms) {
  const Stats s = stats(ms);
  std::printf("%-34s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu frames)\n", name.c_str(), s.p50, s.p99, s.max,
              ms.size());
  std::printf("figure %s_p50 %.4g ms\n", name.c_str(), s.p50);
  std::printf("figure %s_p99 %.4g ms\n", name.c_str(), s.p99);
  worst_p99 = std::max(worst_p99, s.p99);
  return s;
}

// Twenty columns: numbers, text, NULLs, JSON, links, booleans.
std::vector<ColumnMeta> columns() {
  // The position of each kind matters: add_row writes cell text by column index, and JSON has to
  // stay at columns 4 and 12 in both.
  std::vector<ColumnMeta> cols;
  const std::uint8_t kinds[] = {0, 3, 2, 3, 4, 0, 3, 7, 1, 3, 0, 3, 4, 3, 0, 3, 2, 3, 0, 3};
  for (int i = 0; i < 20; ++i) {
    ColumnMeta m;
    m.name = fmt::format("column_{}", i);
    m.kind = kinds[i];
    m.type_name = kinds[i] <= 2 ? "NUMERIC" : kinds[i] == 4 ? "JSON" : "VARCHAR";
    cols.push_back(m);
  }
  return cols;
}

// Cell text depends only on the row and column, so every result built here has the same content.
// Row 3 gives "21.3" in column 0, "23.3" in column 2, NULL in column 3 and "1" in column 19.
void add_row(tavix_core::RowBatch& b, std::uint64_t r) {
  for (int c = 0; c < 20; ++c) {
    if (c == 3 && r % 3 == 0) {
      // This test comes before the text branch, so column 3 is NULL in rows 0, 3, 6 and so on, and
      // text in between.
      b.add_null();
    } else if (c == 4 || c == 12) {
      // Doubled braces are fmt's way to print one. The branch has to precede the number branch,
      // which would also take columns 4 and 12 as multiples of four.
      b.add(fmt::format("{{\"id\": {}, \"tags\": [\"a\", \"b\"], \"ok\": true}}", r));
    } else if (c == 19) {
      // Column 19 holds only 1 and 0, to go with the boolean class that editable_grid gives it.
      b.add(r % 2 ? "1" : "0");
    } else if (c % 4 == 0 || c == 2 || c == 8 || c == 16) {
      b.add(fmt::format("{}.{}", r * 7 + static_cast<std::uint64_t>(c), r % 100));
    } else {
      b.add(fmt::format("text value {} of column {} with some words", r, c));
    }
  }
}

// Builds a finished result in batches of 2048. The append after the loop carries the remainder:
// 50,000 rows are 24 full batches and 848 rows.
std::shared_ptr<ResultSet> filled(std::uint64_t rows) {
  auto r = ResultSet::create("SELECT", columns());
  tavix_core::RowBatch b(20, 2048);
  for (std::uint64_t i = 0; i < rows; ++i) {
    add_row(b, i);
    if ((i + 1) % 2048 == 0) r->append(b);
  }
  r->append(b);
  r->complete(tavix_core::kStatusDone);
  return r;
}

// Keeps one image and one palette for all frames, so neither is allocated or looked up in the
// measured time.
struct Painter {
  QImage image{1440, 900, QImage::Format_ARGB32_Premultiplied};
  tavix::theme::Palette palette = tavix::theme::THEMES[tavix::theme::kTavixDark].palette();
  double paint(const DataGrid& grid, float zoom) {
    // The snapshot and the painter are made before the clock starts, so a frame's figure is
    // paint_grid alone.
    Snapshot s = tavix::grid::snapshot_of(grid, palette, zoom, "monospace", true);
    QPainter p(&image);
    const auto start = Clock::now();
    tavix::grid::paint_grid(p, QRectF(0, 0, 1440, 900), s);
    const double ms = ms_since(start);
    p.end();
    return ms;
  }
};

// A table's grid with a bit of everything to draw: a boolean column, two reference columns and
// staged edits. The streaming part calls it while the result is still empty, so the edits then
// name rows that arrive later.
std::shared_ptr<DataGrid> editable_grid(tavix::ui::Foreground& fg, std::shared_ptr<ResultSet> result) {
  auto grid = DataGrid::create(tavix::grid::OwnerKind::Table, fg);
  grid->set_result(std::move(result));
  grid->editable = true;
  // The vector must reach column 19 before the next line indexes it.
  grid->col_edits.resize(20);
  grid->col_edits[19].value_class = tavix::grid::kValueClassBoolean;
  grid->col_refs()[1] = tavix::grid::ColRef{"", "users", "id"};
  grid->col_refs()[6] = tavix::grid::ColRef{"", "orders", "id"};
  tavix::grid::Edits e;
  // One edit of each sort near the top, where the first frames show them: a changed cell, a cell
  // set to NULL and a deleted row. Row 5 has text in column 3, so the NULL there really is a
  // change.
  e.set(2, 1, "changed");
  e.set(5, 3, std::nullopt);
  e.deleted.set(7, true);
  grid->edits = e;
  return grid;
}

// The peer: a table model reading the result in place.
class ResultModel : public QAbstractTableModel {
 public:
  explicit ResultModel(std::shared_ptr<ResultSet> r) : r_(std::move(r)) {}
  // The model never announces new rows, so the result has to be complete before a view is
  // attached.
  int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(r_->row_count()); }
  int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(r_->columns().size()); }
  // Qt asks for many roles per cell; all but the text are answered with an empty value at once.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // The rows handle stays in a local for as long as the cell is read from it.
    auto rows = r_->rows();
    const auto cell = rows->cell(static_cast<std::uint64_t>(index.row()), static_cast<std::size_t>(index.column()));
    if (!cell.has_value()) return QStringLiteral("NULL");
    const std::string line = tavix_core::display_cell(cell.bytes(), r_->columns()[index.column()].kind, 400);
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal) return QString::fromStdString(r_->columns()[section].name);
    // Row headers count from 1, while section counts from 0.
    return section + 1;
  }

 private:
  std::shared_ptr<ResultSet> r_;
};

// Bytes that malloc has handed out and not got back. Callers subtract two readings, so whatever
// was allocated before the first one drops out.
std::size_t heap_now() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed; with
  // "offscreen" no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tavix::ui::ManualForeground fg;
  Painter painter;
  // One entry per zoom, in loop order, so index 0 is zoom 1, the one the peer is compared with.
  std::vector<double> grid_scroll_p99;
  // The short mode: fewer rows, frames and widths.
  const std::uint64_t kRows = bench_short::pick<std::uint64_t>(1'000'000, 50'000);
  const int kDown = bench_short::pick(300, 60), kAcross = bench_short::pick(100, 20),
            kJumps = bench_short::pick(200, 40);
  // From 60 to 2000 px a step of 97 gives 21 widths, and 388 gives 6; both end exactly at 2000.
  const float kWidthStep = bench_short::pick(97.0F, 388.0F);

  for (float zoom : {1.0F, 2.5F}) {
    const std::string z = zoom == 1.0F ? "z1" : "z2_5";
    // 1. A writer appends a million rows while the grid paints every 16 ms.
    {
      auto result = ResultSet::create("SELECT", columns());
      auto grid = editable_grid(fg, result);
      std::atomic<bool> done{false};
      // Filled by the writer thread alone and read only after join, so it needs no lock.
      std::vector<double> holds;
      std::thread writer([&] {
        tavix_core::RowBatch b(20, 2048);
        for (std::uint64_t i = 0; i < kRows; ++i) {
          add_row(b, i);
          if ((i + 1) % 2048 == 0) {
            const auto start = Clock::now();
            result->append(b);  // the exclusive lock is held inside, for this batch's copy
            holds.push_back(ms_since(start));
          }
        }
        result->append(b);
        result->complete(tavix_core::kStatusDone);
        // Set after complete, so the paint loop stops only when the last batch is in and the
        // result is finished.
        done = true;
      });
      std::vector<double> frames;
      // Frames are due at fixed points 16 ms apart rather than 16 ms after the last one. After a
      // slow frame sleep_until returns at once, and the loop catches up.
      auto next = Clock::now();
      while (!done) {
        next += std::chrono::milliseconds(16);
        fg.tick();
        frames.push_back(painter.paint(*grid, zoom));
        std::this_thread::sleep_until(next);
      }
      // Joining comes first because holds is read next.
      writer.join();
      report("grid_stream_" + z, frames);
      const Stats h = stats(holds);
      std::printf("figure writer_lock_hold_max_%s %.4g ms\n", z.c_str(), h.max);
    }
    // 2. Scrolling the finished result: the editable table grid, then a
    // query result's grid over the same rows.
    auto result = filled(kRows);
    for (bool query : {false, true}) {
      std::shared_ptr<DataGrid> grid;
      if (query) {
        grid = DataGrid::create(tavix::grid::OwnerKind::Query, fg);
        grid->set_result(result);
      } else {
        grid = editable_grid(fg, result);
      }
      std::vector<double> frames;
      // The row height in pixels at this zoom: 26 at zoom 1 and 65 at 2.5. Scroll offsets are in
      // pixels, so rows are turned into pixels with it.
      const float rh = std::round(26 * zoom);
      // Each frame moves down 100 rows, more than a screen, so no row is seen twice; 300 frames
      // end at row 29,900.
      for (int i = 0; i < kDown; ++i) {
        grid->scroll.second = static_cast<float>(i) * 100 * rh;
        frames.push_back(painter.paint(*grid, zoom));
      }
      // Moves sideways by 40 px a frame while the vertical offset stays where the loop above left
      // it.
      for (int i = 0; i < kAcross; ++i) {
        grid->scroll.first = static_cast<float>(i) * 40;
        frames.push_back(painter.paint(*grid, zoom));
      }
      // A fixed seed gives the same jumps in each run and for both grids, so their figures can be
      // compared.
      std::mt19937 rng(7);
      std::uniform_real_distribution<float> jump(0, static_cast<float>(kRows) * rh);
      for (int i = 0; i < kJumps; ++i) {
        grid->scroll = {0, jump(rng)};
        frames.push_back(painter.paint(*grid, zoom));
      }
      const Stats st = report((query ? "grid_query_scroll_" : "grid_scroll_") + z, frames);
      // Only the editable grid, the one with more to draw, is kept for the comparison with the
      // peer.
      if (!query) grid_scroll_p99.push_back(st.p99);
    }
    // 3. A 1 MB cell, four ways, at widths 60 to 2000 px.
    {
      // The order must match names below, which label the figures.
      const std::string kinds[] = {
          std::string(1 << 20, 'a'),
          [] {
            // A piece is 12 bytes, with characters of 2, 3, 3 and 4 bytes. Whole pieces are added
            // until 1 MB is reached, so no character is cut and the string ends 8 bytes over.
            std::string s;
            while (s.size() < (1 << 20)) s += "é漢字😀";
            return s;
          }(),
          [] {
            // Thirteen bytes a line make about 80,000 short lines in one cell.
            std::string s;
            while (s.size() < (1 << 20)) s += "line of text\n";
            return s;
          }(),
          [] {
            // The byte FF never occurs in UTF-8, so the pattern x, FF, FF breaks the decoding all
            // through the value.
            std::string s(1 << 20, '\xFF');
            for (std::size_t i = 0; i < s.size(); i += 3) s[i] = 'x';
            return s;
          }(),
      };
      const char* names[] = {"ascii", "utf8", "lines", "not_utf8"};
      for (std::size_t k = 0; k < 4; ++k) {
        const std::string& value = kinds[k];
        std::vector<double> frames;
        ColumnMeta m;
        m.name = "big";
        auto big = ResultSet::create("SELECT", {m});
        tavix_core::RowBatch b(1);
        // At 26 px a row, 40 rows need 1040 px and fill the 900 px image, so every row on screen
        // holds the big value.
        for (int i = 0; i < 40; ++i) b.add(value);
        big->append(b);
        big->complete(tavix_core::kStatusDone);
        auto g = DataGrid::create(tavix::grid::OwnerKind::Query, fg);
        g->set_result(big);
        for (float w = 60; w <= 2000; w += kWidthStep) {
          // Every frame has a new width, so text fitted to the previous one no longer matches.
          g->col_widths()[0] = w;
          frames.push_back(painter.paint(*g, zoom));
        }
        report(fmt::format("grid_big_cell_{}_{}", names[k], z), frames);
      }
    }
  }

  // The peer over the same finished result, scrolled the same way at zoom 1.
  {
    auto result = filled(kRows);
    // The view does not own its model. Declared in this order, the view is destroyed before the
    // model it points to.
    ResultModel model(result);
    QTableView view;
    view.setModel(&model);
    view.resize(1440, 900);
    // The same 26 px as the grid's rows at zoom 1, fixed so that Qt does not resize rows to their
    // content.
    view.verticalHeader()->setDefaultSectionSize(26);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.horizontalHeader()->setDefaultSectionSize(120);
    view.show();
    // Lets the pending show and layout events run, so that the scroll bars have their ranges
    // before the first setValue.
    QApplication::processEvents();
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    // Only render is timed; moving the scroll bars happens before the call.
    auto frame = [&] {
      const auto start = Clock::now();
      view.render(&image);
      return ms_since(start);
    };
    std::vector<double> frames;
    // The vertical bar counts rows, not pixels, so 100 a frame is the same distance as in the
    // grid's loop.
    for (int i = 0; i < kDown; ++i) {
      view.verticalScrollBar()->setValue(i * 100);
      frames.push_back(frame());
    }
    for (int i = 0; i < kAcross; ++i) {
      view.horizontalScrollBar()->setValue(i * 40);
      frames.push_back(frame());
    }
    std::mt19937 rng(7);
    // Jumps are drawn as row numbers here, where the grid's loop draws pixel offsets.
    std::uniform_int_distribution<int> jump(0, static_cast<int>(kRows) - 1);
    for (int i = 0; i < kJumps; ++i) {
      view.horizontalScrollBar()->setValue(0);
      view.verticalScrollBar()->setValue(jump(rng));
      frames.push_back(frame());
    }
    const Stats peer = report("qtableview_scroll_z1", frames);
    // Above 1 the grid's slow frames are faster than the peer's: 12 ms against 4 ms gives 3. The
    // lower bound avoids dividing by zero.
    std::printf("ratio grid_paint_vs_qtableview %.4g\n", peer.p99 / std::max(grid_scroll_p99[0], 1e-6));
  }
  std::printf("ratio grid_paint_vs_8ms %.4g\n", 8.0 / std::max(worst_p99, 1e-6));

  // Memory: the grid's own heap after binding and painting, beside a copy.
  for (std::uint64_t rows : {std::uint64_t{10'000}, kRows}) {
    auto result = filled(rows);
    for (bool sorted : {false, true}) {
      const std::size_t before = heap_now();
      auto grid = DataGrid::create(tavix::grid::OwnerKind::Query, fg);
      grid->set_result(result);
      // The order is a list of 32-bit row numbers, 4 bytes a row: 40,000 bytes for 10,000 rows.
      // sort_asc below must carry the same flag as this call.
      if (sorted) grid->sort_perm = std::make_shared<const std::vector<std::uint32_t>>(result->sort_order(0, false));
      grid->sort_asc = sorted ? std::optional<bool>(false) : std::nullopt;
      painter.paint(*grid, 1.0F);
      // Read while the grid is still alive, since its destructor would give the memory back.
      const std::size_t bytes = heap_now() - before;
      std::printf("figure grid_heap_bytes_%llu%s %zu B\n", static_cast<unsigned long long>(rows),
                  sorted ? "_sorted" : "", bytes);
    }
  }
  {
    auto result = filled(10'000);
    const std::size_t before = heap_now();
    std::size_t grid_bytes = 0;
    {
      auto grid = DataGrid::create(tavix::grid::OwnerKind::Query, fg);
      grid->set_result(result);
      painter.paint(*grid, 1.0F);
      // Taken inside the block for the same reason; the grid is gone before the copy gets its own
      // starting point.
      grid_bytes = heap_now() - before;
    }
    const std::size_t copy_before = heap_now();
    QStandardItemModel copy(10'000, 20);
    auto rows = result->rows();
    for (int r = 0; r < 10'000; ++r)
      for (int c = 0; c < 20; ++c) {
        const auto cell = rows->cell(static_cast<std::uint64_t>(r), static_cast<std::size_t>(c));
        // The model takes ownership of each item, so nothing is deleted here. NULL becomes an
        // empty string, which keeps an item in all 200,000 cells.
        copy.setItem(r, c,
                     new QStandardItem(cell.has_value() ? QString::fromUtf8(cell.bytes().data(),
                                                                            static_cast<qsizetype>(cell.bytes().size()))
                                                        : QString()));
      }
    const std::size_t copy_bytes = heap_now() - copy_before;
    std::printf("figure standard_model_heap_bytes_10000 %zu B\n", copy_bytes);
    // Above 1 the grid needs less than the copy: 20 MB against 200 kB would give 100. At least one
    // byte is assumed for the grid, to avoid dividing by zero.
    std::printf("ratio grid_heap_vs_standard_model %.4g\n",
                static_cast<double>(copy_bytes) / static_cast<double>(std::max<std::size_t>(grid_bytes, 1)));
  }
  return 0;
}
