// Typing into the table designer's Columns section on a loaded design of
// 1,000 columns and 50 indexes, offscreen: each of 20 characters timed from
// the key event to the end of the next paint (p50, p99) against 8.3 ms, one
// frame at 120 Hz; and the time from the load's result to the end of the
// first paint of the Columns section against 300 ms.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "designer/columns_view.hpp"
#include "designer/designer_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace ddl = tavix_core::ddl;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

ddl::TableDesign wide() {
  ddl::TableDesign d;
  d.schema = "bench";
  d.name = "wide";
  d.original_name = "wide";
  d.options.engine = "InnoDB";
  const char* types[] = {"INT", "VARCHAR", "DECIMAL", "DATETIME", "TEXT"};
  for (int i = 0; i < 1000; ++i) {
    auto ty = ddl::ColumnType::named(types[i % 5]);
    if (i % 5 == 1) ty.length = 64;
    if (i % 5 == 2) {
      ty.length = 10;
      ty.scale = 2;
    }
    auto c = ddl::ColumnDef::create(fmt::format("col_{}", i), ty);
    c.original_name = c.name;
    d.columns.push_back(std::move(c));
  }
  d.columns[0].nullable = false;
  auto pk = ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {"col_0"});
  pk.original_name = "PRIMARY";
  d.indexes.push_back(pk);
  for (int i = 1; i < 50; ++i) {
    auto ix = ddl::IndexDef::create(fmt::format("ix_{}", i), ddl::IndexKind::Index, {fmt::format("col_{}", i * 5)});
    ix.original_name = ix.name;
    d.indexes.push_back(ix);
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<double> first_paints;
  std::vector<double> keys;
  for (int round = 0; round < 5; ++round) {
    std::function<void(tavix::designer::LoadOutcome)> finish;
    tavix::designer::DesignerInit init;
    init.version = "10.11.6-MariaDB";
    init.database = "bench";
    init.table = "wide";
    init.load = [&](std::function<void(tavix::designer::LoadOutcome)> done) { finish = std::move(done); };
    init.apply = [](tavix::designer::ApplyRun, std::function<void(tavix_core::Result<tavix::designer::ApplyOutcome>)>) {
    };
    tavix::designer::DesignerView view(std::move(init));
    view.resize(1400, 900);
    view.show();
    QApplication::processEvents();
    ddl::Loaded loaded;
    loaded.design = wide();
    loaded.meta.server = ddl::ServerInfo::parse("10.11.6-MariaDB");
    auto start = Clock::now();
    finish(std::move(loaded));
    view.repaint();
    first_paints.push_back(ms_since(start));

    auto& d = view.model();
    const auto id = d.draft.columns[3].id;
    QLineEdit* input = view.existing_input(tavix::designer::Key{tavix::designer::KeyKind::ColumnName, id});
    if (!input) {
      std::fprintf(stderr, "the row's input is missing\n");
      return 1;
    }
    input->setFocus();
    input->end(false);
    for (char c : std::string("_renamed_for_a_while")) {
      auto t = Clock::now();
      QTest::keyClick(input, c);
      view.repaint();
      keys.push_back(ms_since(t));
    }
    if (d.draft.columns[3].name != "col_3_renamed_for_a_while") {
      std::fprintf(stderr, "typing did not reach the draft: %s\n", d.draft.columns[3].name.c_str());
      return 1;
    }
  }
  const double p50 = percentile(keys, 0.5), p99 = percentile(keys, 0.99);
  const double paint = percentile(first_paints, 0.5);
  std::printf("figure designer_keystroke_p50 %.2f ms\n", p50);
  std::printf("figure designer_keystroke_p99 %.2f ms\n", p99);
  std::printf("figure designer_first_paint %.1f ms\n", paint);
  std::printf("ratio designer_keystroke_p99_vs_120hz_frame %.2f\n", 8.3 / p99);
  std::printf("ratio designer_first_paint_vs_300ms %.2f\n", 300.0 / paint);
  return 0;
}
