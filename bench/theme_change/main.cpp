// A live theme change (dark <-> light) and a zoom step in a window with ten
// query tabs, the inspector and the Settings dialog open, each until the
// window has painted, against the 100 ms limit; for context only, the
// application's style sheet set again (which polishes every widget, hidden
// ones too, so it is no peer). Tabs hidden during a change catch up
// when shown: a tab switch right after a change, beside a plain tab switch.
// The first switch to each built-in theme is timed in a process of its own
// (the same window), so that nothing of that theme was built before.

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../support/short.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "theme/themes.hpp"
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

// The window every measurement uses: ten query tabs, the inspector and the
// Settings dialog, shown and settled.
void open_window(tavix::app::Workspace& ws) {
  using namespace tavix::app;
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
}

// The milliseconds of a fresh process's first switch to theme `index`, from
// the house theme of the other kind's mode (Tavix Dark from light mode);
// negative on failure.
double first_switch_ms(const std::string& self, std::size_t index) {
  const std::string command = "'" + self + "' --first-switch " + std::to_string(index) + " 2>/dev/null";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  double ms = -1;
  if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
  return pclose(child) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool first_switch = argc == 3 && std::string_view(argv[1]) == "--first-switch";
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
  if (first_switch) {
    const std::size_t index = std::strtoul(argv[2], nullptr, 10);
    if (index >= tavix::theme::kThemeCount) return 1;
    if (index == tavix::theme::kTavixDark) tavix::theme::toggle_dark_light();
    open_window(ws);
    const auto t0 = Clock::now();
    tavix::theme::choose_theme(index);
    QApplication::processEvents();
    ws.repaint();
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::filesystem::remove_all(home);
    return 0;
  }
  open_window(ws);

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
  std::printf("theme change %.1f ms, zoom step %.1f ms (limit 100 ms)\n", theme, zoom);
  std::printf(
      "for context: the sheet set again, %.1f ms, polishes all %zu widgets, hidden tabs included, where a\n"
      "theme change polishes the visible ones: other work, so no ratio\n",
      bare, widgets);
  std::printf("tab switch %.1f ms, right after a theme change %.1f ms (limit 100 ms)\n", switch_plain, switch_after);
  std::printf("figure theme_change_ms %.1f ms\n", theme);
  std::printf("figure theme_zoom_step_ms %.1f ms\n", zoom);
  std::printf("figure theme_bare_restyle_ms %.1f ms\n", bare);
  std::printf("ratio theme_change_vs_100ms %.2f\n", 100.0 / theme);
  std::printf("ratio theme_zoom_step_vs_100ms %.2f\n", 100.0 / zoom);
  std::printf("figure theme_tab_switch_after_change_ms %.1f ms\n", switch_after);
  std::printf("figure theme_tab_switch_ms %.1f ms\n", switch_plain);
  std::printf("figure context_theme_bare_restyle_vs_change %.2f x\n", bare / theme);
  std::printf("ratio theme_tab_switch_after_change_vs_100ms %.2f\n", 100.0 / switch_after);

  // Each theme's first switch, median over fresh processes.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const int processes = bench_short::pick(5, 1);
  double worst = 0;
  std::string worst_name;
  for (std::size_t i = 0; i < tavix::theme::kThemeCount; ++i) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(processes));
    for (int r = 0; r < processes; ++r) ms.push_back(first_switch_ms(self, i));
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    if (ms.front() < 0) {
      std::printf("first switch to theme %zu failed\n", i);
      return 1;
    }
    std::string name(tavix::theme::THEMES[i].name);
    for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::printf("figure theme_first_switch_%s_ms %.1f ms\n", name.c_str(), median);
    if (median > worst) {
      worst = median;
      worst_name = name;
    }
  }
  std::printf("slowest first switch: %s, %.1f ms (limit 100 ms; median of %d fresh processes each)\n",
              worst_name.c_str(), worst, processes);
  std::printf("ratio theme_first_switch_vs_100ms %.2f\n", 100.0 / worst);
  std::filesystem::remove_all(home);
  return 0;
}
