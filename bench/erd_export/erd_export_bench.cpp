// Building the diagram's SVG document for the seeded 500-table schema, laid
// out as a tab lays it out, timed over many builds beside the 16.7 ms frame.

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "erd/canvas/qt_surface.hpp"
#include "erd/erd_tab.hpp"
#include "erd/svg_export.hpp"
#include "erd_schema.hpp"
#include "theme/ui.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(static_cast<double>(v.size() - 1) * q + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  auto schema = erd_bench::generate(500, 800, 20261227);
  tavix::erd::ErdTabEnv env;
  env.measure = tavix::erd::canvas::measure_kind;
  tavix::erd::ErdTab tab({}, std::move(env));
  tab.catalog = std::make_shared<tavix_core::Catalog>();
  tab.loading = false;
  tab.model = std::make_shared<const tavix_core::erd::ErdModel>(schema.model);
  tab.visible = std::make_shared<const std::vector<bool>>(schema.model.tables.size(), true);
  tab.needs_layout = true;
  tab.layout_pass();
  tavix::theme::Ui ui;
  std::size_t bytes = 0;
  std::vector<double> ms;
  for (int k = 0; k < 60; ++k) {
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
  return 0;
}
