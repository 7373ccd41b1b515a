// Building the diagram's SVG document for the seeded 500-table schema, laid
// out as a tab lays it out, timed over many builds beside the 16.7 ms frame.

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../support/short.hpp"
#include "erd/canvas/qt_surface.hpp"
#include "erd/model/erd_tab.hpp"
#include "erd/model/svg_export.hpp"
#include "erd/png_export.hpp"
#include "erd_schema.hpp"
#include "theme/ui.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::lround(static_cast<double>(v.size() - 1) * q))];
}

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform plugin while the application object is constructed, so this must come
  // first for the run to work without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  auto schema = erd_bench::generate(bench_short::pick(500, 30), bench_short::pick(800, 48), 20261227);
  tavix::erd::ErdTabEnv env;
  env.measure = tavix::erd::canvas::measure_kind;
  tavix::erd::ErdTab tab({}, std::move(env));
  tab.catalog = std::make_shared<tavix_core::Catalog>();
  tab.loading = false;
  // The generated model goes straight into the tab, so the catalog can stay empty. The visibility
  // vector needs one flag per table, in the model's order.
  tab.model = std::make_shared<const tavix_core::erd::ErdModel>(schema.model);
  tab.visible = std::make_shared<const std::vector<bool>>(schema.model.tables.size(), true);
  tab.needs_layout = true;
  // Layout runs once, outside the clock, so the loop below times only the building of the
  // document.
  tab.layout_pass();
  tavix::theme::Ui ui;
  std::size_t bytes = 0;
  std::vector<double> ms;
  const int builds = bench_short::pick(60, 10);
  for (int k = 0; k < builds; ++k) {
    auto start = Clock::now();
    std::string doc = tavix::erd::export_::svg(tab, std::nullopt, ui.palette, ui.mono);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    bytes = doc.size();
  }
  double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
  std::printf("%zu tables, %zu relationships, %zu bytes of SVG\n", schema.model.tables.size(),
              schema.model.edges.size(), bytes);
  std::printf("figure svg_build_p50 %.4g ms\n", p50);
  std::printf("figure svg_build_p99 %.4g ms\n", p99);
  std::printf("ratio svg_build %.4g\n", 16.7 / std::max(p99, 1e-6));

  // The PNG job beside rsvg-convert on the same document and scale.
  std::string doc = tavix::erd::export_::svg(tab, std::nullopt, ui.palette, ui.mono);
  float vx = 0, vy = 0, vw = 0, vh = 0;
  auto at = doc.find("viewBox=\"");
  // The extent is read back from the finished document, and only width and height go on to
  // png_size.
  std::sscanf(doc.c_str() + at, "viewBox=\"%f %f %f %f\"", &vx, &vy, &vw, &vh);
  auto size = tavix::erd::png_size(vw, vh);
  // Four bytes per pixel: 2048 x 1024 pixels come to 8 MB.
  double buffer_mb = static_cast<double>(size.width * size.height * 4) / (1 << 20);
  rusage before{};
  // ru_maxrss is the peak of the whole process, in kilobytes on Linux, and never falls. The
  // difference shows only how far the PNG job lifts that peak, and is zero if it fits under an
  // earlier one.
  getrusage(RUSAGE_SELF, &before);
  auto start = Clock::now();
  auto png = tavix::erd::render_png(doc);
  double ours = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  double added_mb = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024;
  if (!png.ok()) {
    std::printf("png failed: %s\n", png.error().text().c_str());
    return 1;
  }
  std::string file = "/tmp/bench_erd_export_" + std::to_string(::getpid()) + ".svg";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before rsvg-convert opens it.
  std::ofstream(file, std::ios::binary) << doc;
  std::string cmd = "rsvg-convert -z " + std::to_string(size.scale) + " -o " + file + ".png " + file;
  start = Clock::now();
  // This time includes starting a shell and a process and reading and writing files, while
  // render_png runs in this process on a string in memory.
  int rc = std::system(cmd.c_str());
  double peer = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::remove(file.c_str());
  std::remove((file + ".png").c_str());
  std::printf("png %llux%llu at scale %.3g, %zu bytes\n", static_cast<unsigned long long>(size.width),
              static_cast<unsigned long long>(size.height), size.scale, png.value().size());
  std::printf("figure png_job %.4g ms\n", ours);
  // A missing or failing rsvg-convert only drops the comparison; the benchmark still succeeds.
  if (rc == 0) {
    std::printf("figure png_rsvg_convert %.4g ms\n", peer);
    std::printf("ratio png_job %.4g\n", peer / std::max(ours, 1e-6));
  } else {
    std::printf("rsvg-convert failed (%d)\n", rc);
  }
  std::printf("figure png_buffer %.4g MB\n", buffer_mb);
  std::printf("figure png_peak_added %.4g MB\n", added_mb);
  // Reaches one when the peak grows by 1.2 times the pixel buffer: 120 MB added for a 100 MB
  // buffer.
  std::printf("ratio png_memory %.4g\n", 1.2 * buffer_mb / std::max(added_mb, 1e-6));
  return 0;
}
