// A live theme change (dark <-> light) and a zoom step in a window with ten
// query tabs, the inspector and the Settings dialog open, each until the
// window has painted; beside a bare restyle of the same widgets (the
// application's style sheet set again) and the 100 ms limit. Tabs hidden
// during a change catch up when shown: a tab switch right after a change,
// beside a plain tab switch.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/short.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "workspace/workspace.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The median milliseconds of `step` followed by a full paint of `window`,
// each round after an untimed `setup`.
double median_ms(QWidget& window, int rounds, const std::function<void()>& step,
                 const std::function<void()>& setup = {}) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    if (setup) {
      setup();
      QApplication::processEvents();
      window.repaint();
    }
    auto t0 = Clock::now();
    step();
    QApplication::processEvents();
    window.repaint();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A throw-away data folder: ui.json is written on every change.
  char home[] = "/tmp/tavix-bench-theme-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", home, 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  tavix::theme::install_app_theme();
  using namespace tavix::app;
  WorkspaceOptions options;
  options.dev_start = false;
  Workspace ws(nullptr, options);
  ws.resize(1440, 900);
  Conn conn;
  conn.profile.name = "bench";
  conn.current_database = "shop";
  ws.add_conn(std::move(conn));
  for (int i = 0; i < 10; ++i) ws.new_query("SELECT * FROM orders WHERE id = " + std::to_string(i));
  ws.inspector_open = true;
  ws.show();
  ws.show_modal(Modal::of_kind(Modal::Kind::Settings));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();

  const int rounds = bench_short::pick(20, 4);
  const std::size_t widgets = QApplication::allWidgets().size();
  const QString sheet = qApp->styleSheet();
  bool flip = false;
  const double bare = median_ms(ws, rounds, [&] {
    flip = !flip;
    qApp->setStyleSheet(flip ? sheet + " " : sheet);
  });
  const double theme = median_ms(ws, rounds, [] { tavix::theme::toggle_dark_light(); });
  bool in = false;
  const double zoom = median_ms(ws, rounds, [&] {
    in = !in;
    in ? tavix::theme::zoom_in() : tavix::theme::zoom_out();
  });
  ws.close_modal();
  std::size_t tab = 0;
  const auto next_tab = [&] {
    tab = (tab + 1) % 10;
    ws.activate_tab(tab);
  };
  const double switch_plain = median_ms(ws, rounds, next_tab);
  const double switch_after = median_ms(ws, rounds, next_tab, [] { tavix::theme::toggle_dark_light(); });
  std::printf("%zu widgets, ten query tabs, inspector and Settings open (median of %d)\n", widgets, rounds);
  std::printf("bare restyle %.1f ms, theme change %.1f ms, zoom step %.1f ms (limit 100 ms)\n", bare, theme, zoom);
  std::printf("tab switch %.1f ms, right after a theme change %.1f ms (limit 100 ms)\n", switch_plain, switch_after);
  std::printf("figure theme_change_ms %.1f ms\n", theme);
  std::printf("figure theme_zoom_step_ms %.1f ms\n", zoom);
  std::printf("figure theme_bare_restyle_ms %.1f ms\n", bare);
  std::printf("ratio theme_change_vs_100ms %.2f\n", 100.0 / theme);
  std::printf("ratio theme_zoom_step_vs_100ms %.2f\n", 100.0 / zoom);
  std::printf("figure theme_tab_switch_after_change_ms %.1f ms\n", switch_after);
  std::printf("figure theme_tab_switch_ms %.1f ms\n", switch_plain);
  std::printf("ratio theme_change_vs_bare_restyle %.2f\n", bare / theme);
  std::printf("ratio theme_tab_switch_after_change_vs_100ms %.2f\n", 100.0 / switch_after);
  std::filesystem::remove_all(home);
  return 0;
}
