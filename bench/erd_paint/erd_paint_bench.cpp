// Painting the diagram canvas and the tab's layout pass on a generated
// schema: each case is timed over many frames and compared with its budget
// (16.7 ms a frame; 50 ms for the pass at opening with a cold text cache;
// 10 ms after a detail change with a warm one). Pans move the view by a few
// window pixels a frame.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/short.hpp"
#include "erd/canvas/qt_surface.hpp"
#include "erd/model/canvas/frame.hpp"
#include "erd/model/erd_tab.hpp"
#include "erd_schema.hpp"
#include "theme/ui.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavix::erd::ErdTab;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::lround(static_cast<double>(v.size() - 1) * q))];
}

void report(const std::string& name, const std::vector<double>& ms, double budget) {
  double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
  std::printf("%-28s p50 %7.2f ms  p99 %7.2f ms  (budget %.1f ms)\n", name.c_str(), p50, p99, budget);
  std::printf("figure %s_p50 %.4g ms\n", name.c_str(), p50);
  std::printf("figure %s_p99 %.4g ms\n", name.c_str(), p99);
  std::printf("ratio %s %.4g\n", name.c_str(), budget / std::max(p99, 1e-6));
}

/// A tab holding the generated model, as after its catalog arrived.
std::unique_ptr<ErdTab> tab_of(const erd_bench::Schema& s) {
  tavix::erd::ErdTabEnv env;
  env.measure = tavix::erd::canvas::measure_kind;
  tavix::erd::ErdTabInit init;
  init.schema = "bench";
  auto tab = std::make_unique<ErdTab>(std::move(init), std::move(env));
  tab->catalog = std::make_shared<tavix_core::Catalog>();
  tab->loading = false;
  tab->model = std::make_shared<const tavix_core::erd::ErdModel>(s.model);
  tab->visible = std::make_shared<const std::vector<bool>>(s.model.tables.size(), true);
  tab->needs_layout = true;
  return tab;
}

std::size_t hub(const erd_bench::Schema& s) {
  std::vector<std::size_t> degree(s.model.tables.size());
  for (const auto& e : s.model.edges) ++degree[e.to];
  return static_cast<std::size_t>(std::max_element(degree.begin(), degree.end()) - degree.begin());
}

struct Painter {
  QImage image{1440, 900, QImage::Format_ARGB32_Premultiplied};
  tavix::theme::Ui ui;
  double paint(ErdTab& tab) {
    auto start = Clock::now();
    *tab.canvas_bounds = {0, 0, 1440, 900};
    auto frame = tab.render(ui);
    QPainter p(&image);
    tavix::erd::canvas::paint_offscreen(p, {0, 0, 1440, 900}, frame, ui.mono);
    p.end();
    return ms_since(start);
  }
};

/// A view: its zoom and pan.
struct View {
  float zoom, x, y;
};

/// The view at zoom `z` with the card `r` in the middle of the 1440 × 900 window.
View centred(const tavix_core::erd::Rect& r, float z) { return {z, r.x + r.w / 2 - 720 / z, r.y + r.h / 2 - 450 / z}; }

void show(ErdTab& tab, const View& v) { tab.zoom = v.zoom, tab.pan_x = v.x, tab.pan_y = v.y; }

void centre_on(ErdTab& tab, const tavix_core::erd::Rect& r, float z) { show(tab, centred(r, z)); }

/// A pointer move (hit test, hover change, the repaint it asks for) and one
/// frame of dragging 20 selected tables, at zoom 1 on the hub table.
void pointer_cases(ErdTab& tab, Painter& painter, std::size_t hub_table, int frames) {
  auto r = tab.cards[hub_table];
  centre_on(tab, r, 1);
  tab.hover = {};
  painter.paint(tab);
  // Window points of the hub's header and of the canvas left of it.
  tavix::erd::canvas::Pt header{720, (r.y + 10 - tab.pan_y)};
  tavix::erd::canvas::Pt empty{2, 2};
  std::vector<double> ms;
  for (int k = 0; k < frames; ++k) {
    auto start = Clock::now();
    tab.on_hover(k % 2 ? header : empty);
    painter.paint(tab);
    ms.push_back(ms_since(start));
  }
  report("pointer_move", ms, 16.7);
  // The hit test and hover change alone, beside the frame they ask for.
  ms.clear();
  for (int k = 0; k < frames * 10; ++k) {
    auto start = Clock::now();
    tab.on_hover(k % 2 ? header : empty);
    ms.push_back(ms_since(start));
  }
  report("pointer_hit", ms, 16.7);

  tab.selection.clear();
  tab.selection.push_back(tab.model->tables[hub_table].name);
  for (std::size_t i = 0; tab.selection.size() < 20 && i < tab.model->tables.size(); ++i)
    if (i != hub_table) tab.selection.push_back(tab.model->tables[i].name);
  tab.on_down(tavix::erd::Press{header.first, header.second});
  ms.clear();
  for (int k = 0; k < frames; ++k) {
    auto start = Clock::now();
    tab.drag_update({header.first + 5 + static_cast<float>(k % 40), header.second + static_cast<float>(k % 7)});
    painter.paint(tab);
    ms.push_back(ms_since(start));
  }
  tab.drag_end();
  report("drag_20_tables", ms, 16.7);
}

/// A pan by small steps of whole window pixels, as a drag moves it, from
/// the hub table at zoom 1 and 0.3: every frame shows a new part of the view.
void pan_cases(ErdTab& tab, Painter& painter, const tavix_core::erd::Rect& from, const std::string& tag, int frames) {
  for (float zoom : {1.0f, 0.3f}) {
    centre_on(tab, from, zoom);
    tab.hover = {};
    painter.paint(tab);
    std::vector<double> ms;
    for (int k = 0; k < frames; ++k) {
      // Right and down, turning back every 40 frames.
      const float dir = (k / 40) % 2 ? -1.0f : 1.0f;
      tab.pan_x += dir * 7 / zoom;
      tab.pan_y += dir * 3 / zoom;
      ms.push_back(painter.paint(tab));
    }
    report(std::string("pan_") + (zoom == 1 ? "zoom1" : "zoom03") + tag, ms, 16.7);
  }
}

/// The first frame after each change of zoom or place, as a zoom key or a
/// jump to a table leaves it: zooms 1, 0.3, 0.1, fit, 0.5 and 0.15 in turn,
/// each on another table spread over the diagram (the frame before showed
/// another part), every frame timed, also apart for far and near zooms.
/// Then a fit animation: frames of zoom from 0.19 to the fit's and back,
/// each at a zoom of its own.
void jump_cases(ErdTab& tab, Painter& painter, const View& fit, const std::string& tag, int steps) {
  const std::size_t n = tab.cards.size();
  std::vector<double> all, far, near;
  const float zooms[] = {1, 0.3f, 0.1f, 0, 0.5f, 0.15f};
  tab.hover = {};
  for (int k = 0; k < steps; ++k) {
    const float z = zooms[k % 6];
    if (z == 0) {
      show(tab, fit);
    } else {
      const auto& r = tab.cards[(static_cast<std::size_t>(k) * 7919 + 13) % n];
      centre_on(tab, r, z);
    }
    const double ms = painter.paint(tab);
    all.push_back(ms);
    (tab.zoom < 0.2f ? far : near).push_back(ms);
  }
  report("zoom_jump" + tag, all, 16.7);
  report("zoom_jump_far" + tag, far, 16.7);
  report("zoom_jump_near" + tag, near, 16.7);

  const auto& r = tab.cards[(static_cast<std::size_t>(steps) * 7919 + 13) % n];
  const View from = centred(r, 0.19f);
  std::vector<double> ms;
  const int frames = 24;
  for (int round = 0; round < std::max(steps / 12, 1); ++round)
    for (int k = 0; k <= 2 * frames; ++k) {
      // Out to the fit and back, eased on the zoom's logarithm as the tab animates.
      const double t = k <= frames ? static_cast<double>(k) / frames : static_cast<double>(2 * frames - k) / frames;
      const double e = 1 - std::pow(1 - t, 3);
      tab.zoom = static_cast<float>(std::exp(std::log(from.zoom) + (std::log(fit.zoom) - std::log(from.zoom)) * e));
      tab.pan_x = static_cast<float>(from.x + (fit.x - from.x) * e);
      tab.pan_y = static_cast<float>(from.y + (fit.y - from.y) * e);
      ms.push_back(painter.paint(tab));
    }
  report("fit_anim" + tag, ms, 16.7);
}

void run(std::size_t tables, std::size_t keys, const std::string& tag, int frames) {
  auto schema = erd_bench::generate(tables, keys, 20261227);
  std::printf("%zu tables, %zu relationships\n", schema.model.tables.size(), schema.model.edges.size());
  Painter painter;

  // The pass at opening: measure (cold text cache), layout, first paint.
  std::vector<double> cold, warm;
  for (int k = 0; k < (tables > 1000 ? 3 : 10); ++k) {
    auto tab = tab_of(schema);
    tab->fit_pending = true;
    cold.push_back(painter.paint(*tab));
    if (k == 0) std::printf("cold pass: measure %.1f ms, layout %.1f ms\n", tab->measure_ms, tab->layout_ms);
    // A detail change: measured again from the warm cache and laid out again.
    tab->detail = 1;
    tab->needs_layout = true;
    auto start = Clock::now();
    tab->layout_pass();
    warm.push_back(ms_since(start));
  }
  report("pass_cold" + tag, cold, 50);
  report("pass_warm" + tag, warm, 10);

  auto tab = tab_of(schema);
  tab->fit_pending = true;
  painter.paint(*tab);
  auto fit_zoom = tab->zoom;
  auto fit_x = tab->pan_x, fit_y = tab->pan_y;
  std::size_t h = hub(schema);
  auto r = tab->cards[h];
  struct Case {
    std::string name;
    float zoom;
    bool fit;
  };
  for (const Case& c : {Case{"zoom1", 1, false}, Case{"zoom03", 0.3f, false}, Case{"fit", 0, true}}) {
    for (bool lit : {false, true}) {
      if (c.fit) {
        tab->zoom = fit_zoom;
        tab->pan_x = fit_x;
        tab->pan_y = fit_y;
      } else {
        centre_on(*tab, r, c.zoom);
      }
      tab->hover = lit ? tavix::erd::Hit{tavix::erd::Hit::Kind::Table, h, 0} : tavix::erd::Hit{};
      painter.paint(*tab);  // warms the text and icon caches
      std::vector<double> ms;
      ms.reserve(static_cast<std::size_t>(frames));
      for (int k = 0; k < frames; ++k) ms.push_back(painter.paint(*tab));
      report("paint_" + c.name + (lit ? "_lit" : "") + tag, ms, 16.7);
    }
  }
  pan_cases(*tab, painter, r, tag, bench_short::pick(60, 10));
  jump_cases(*tab, painter, {fit_zoom, fit_x, fit_y}, tag, bench_short::pick(60, 12));
  if (tables <= 1000) pointer_cases(*tab, painter, h, frames);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  run(500, 800, "", bench_short::pick(120, 20));
  const std::size_t large = bench_short::pick<std::size_t>(5000, 1000);
  run(large, large * 8 / 5, "_" + std::to_string(large), bench_short::pick(20, 3));
  return 0;
}
