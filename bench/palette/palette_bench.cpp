// The command palette: collecting its items and drawing the overlay (open),
// then per keystroke of a 12-character query the refilter, the overlay's
// update and one paint of the list, over 10,000 and 50,000 tables with the
// commands, themes, 200 profiles and 40 history entries. Each figure is
// compared with the 16 ms frame.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "workspace/palette.hpp"
#include "workspace/palette_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tavix::app;

constexpr double kFrameMs = 16.0;
// Each size gives 20 open samples and 20 × 12 = 240 keystroke samples.
constexpr int kRuns = 20;
const std::string kQuery = "order_detail";  // 12 characters

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Nearest rank on a sorted copy, so the caller's order stays. For 240 samples p99 is lround(0.99 ×
// 239) = 237, the third largest. v must not be empty, or size() - 1 wraps around.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

const char* const kWords[] = {"order", "customer", "invoice", "payment", "product", "shipment", "detail", "audit"};

// sources borrows objects and databases by pointer, so both must outlive every use of it.
struct Fixture {
  tavix_core::SchemaObjects objects;
  std::vector<tavix_core::DatabaseInfo> databases;
  PaletteSources sources;
};

Fixture make_fixture(std::size_t tables) {
  Fixture f;
  f.objects.database = "shop";
  f.objects.tables.reserve(tables);
  for (std::size_t i = 0; i < tables; ++i) {
    tavix_core::TableInfo t;
    // The first word changes with each table and the second every eight, so a pair returns after
    // 64. Tables 48, 112, 176 and so on start with "order_detail", which leaves the full query 156
    // literal matches among 10,000 tables.
    t.name = fmt::format("{}_{}_{}", kWords[i % 8], kWords[(i / 8) % 8], i);
    t.rows = i * 37;
    f.objects.tables.push_back(std::move(t));
  }
  for (int i = 0; i < 12; ++i) f.databases.push_back({fmt::format("db{}", i), "", "", 40, 1u << 20, false});
  f.sources.connected = true;
  f.sources.objects = &f.objects;
  f.sources.databases = &f.databases;
  for (int i = 0; i < 12; ++i) f.sources.themes.push_back({fmt::format("Theme {}", i), i < 9});
  for (int i = 0; i < 200; ++i) {
    tavix_core::config::ConnectionConfig p;
    p.name = fmt::format("profile {} {}", kWords[i % 8], i);
    f.sources.profiles.push_back(std::move(p));
  }
  for (int i = 0; i < 40; ++i) {
    tavix_core::history::HistoryEntry h;
    h.sql = fmt::format("SELECT *\n  FROM {}_{} WHERE id = {}", kWords[i % 8], kWords[(i + 3) % 8], i);
    h.at = "2026-01-01 10:00:00";
    f.sources.history.push_back(std::move(h));
  }
  return f;
}

// render() draws at once instead of queueing a paint event, so the cost falls inside the caller's
// timed span. Clearing the canvas is timed too.
void paint(PaletteView& view, QImage& canvas) {
  QWidget* list = view.list()->viewport();
  canvas.fill(Qt::transparent);
  list->render(&canvas);
}

void measure(std::size_t tables) {
  Fixture f = make_fixture(tables);
  QWidget root;
  root.resize(1200, 800);
  PaletteView view(&root);
  // Allocated once, outside the timed spans, and reused by every paint.
  QImage canvas(640, 420, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> opens, keys;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    // The open figure includes collecting the items from the sources again, since nothing is kept
    // from the previous run.
    Palette p = open_palette_model(PaletteMode::Everything, collect_palette(PaletteMode::Everything, f.sources));
    view.show_palette(p);
    paint(view, canvas);
    opens.push_back(ms_since(t0));
    // Starts empty in each run and grows by one character, so the filter sees "o", "or", "ord" up
    // to the whole query.
    std::string typed;
    for (char c : kQuery) {
      typed += c;
      auto t = Clock::now();
      filter_palette(p, typed);
      // The view is handed the palette again after the filter has changed it and before the paint,
      // so the list drawn belongs to this keystroke.
      view.show_palette(p);
      paint(view, canvas);
      keys.push_back(ms_since(t));
    }
    // Closes the overlay outside both timed spans, so the next run opens it afresh.
    view.dismiss();
  }
  double open = percentile(opens, 0.5);
  double p50 = percentile(keys, 0.5), p99 = percentile(keys, 0.99);
  std::string n = fmt::format("{}k", tables / 1000);
  std::printf("%zu tables: open %.2f ms, keystroke p50 %.3f ms, p99 %.3f ms (%zu keystrokes)\n", tables, open, p50, p99,
              keys.size());
  std::printf("figure palette_open_%s %.3f ms\n", n.c_str(), open);
  std::printf("figure palette_key_p50_%s %.3f ms\n", n.c_str(), p50);
  std::printf("figure palette_key_p99_%s %.3f ms\n", n.c_str(), p99);
  // Above 1 the work fits in a frame: 4 ms gives 4.00, 32 ms gives 0.50.
  std::printf("ratio palette_open_%s_vs_frame %.2f\n", n.c_str(), kFrameMs / open);
  std::printf("ratio palette_key_p50_%s_vs_frame %.2f\n", n.c_str(), kFrameMs / p50);
  std::printf("ratio palette_key_p99_%s_vs_frame %.2f\n", n.c_str(), kFrameMs / p99);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  measure(10'000);
  measure(50'000);
  return 0;
}
