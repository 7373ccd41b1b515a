// Time from process start to the start-up line: Tavix against a bare Qt
// Widgets window built in the same tree, both offscreen with an empty HOME.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/short.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from fork to " ms\n" on the child's standard error; negative on failure.
double time_to_line(const char* binary, const std::string& home, const char* arg = nullptr) {
  int err[2];
  if (pipe(err) != 0) return -1;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVIX_NO_SCHEDULER", "1", 1);
    execl(binary, binary, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string text;
  double ms = -1;
  auto deadline = start + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    std::array<char, 4096> buf;
    ssize_t n = read(err[0], buf.data(), buf.size());
    if (n <= 0) break;
    text.append(buf.data(), static_cast<size_t>(n));
    if (text.find(" ms\n") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(err[0]);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the summary: the runs' median, least and most.
void print_runs(const char* label, const std::vector<double>& v) {
  std::printf("  %s median %.1f ms (min %.1f, max %.1f)\n", label, median(v), *std::min_element(v.begin(), v.end()),
              *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench_short::pick(15, 3);
  auto home = std::filesystem::temp_directory_path() / ("tavix-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);

  // One warm-up each, so that both start from a warm file cache.
  time_to_line(TAVIX_APP_BINARY, home.string());
  time_to_line(TAVIX_BARE_BINARY, home.string());
  time_to_line(TAVIX_BARE_BINARY, home.string(), "--label");
  std::vector<double> tavix, bare, label;
  for (int i = 0; i < runs; ++i) {
    double t = time_to_line(TAVIX_APP_BINARY, home.string());
    double b = time_to_line(TAVIX_BARE_BINARY, home.string());
    double l = time_to_line(TAVIX_BARE_BINARY, home.string(), "--label");
    if (t < 0 || b < 0 || l < 0) {
      std::fprintf(stderr, "a run did not report its window\n");
      continue;
    }
    tavix.push_back(t);
    bare.push_back(b);
    label.push_back(l);
  }
  std::filesystem::remove_all(home);
  if (tavix.empty()) {
    std::printf("no run completed\n");
    return 0;
  }
  double t = median(tavix), b = median(bare);
  std::printf("start-up to the window line, %zu runs each (offscreen, empty HOME)\n", tavix.size());
  print_runs("tavix:         ", tavix);
  print_runs("bare Qt window:", bare);
  print_runs("bare window with one label:", label);
  std::printf("  aim: tavix within 1.5x of the bare window (ratio >= 0.67)\n");
  std::printf("figure startup_tavix %.1f ms\n", t);
  std::printf("figure startup_bare_window %.1f ms\n", b);
  // A side figure: the fonts that any window with text loads.
  std::printf("figure startup_label_window %.1f ms\n", median(label));
  std::printf("ratio startup_vs_bare_window %.3f\n", b / t);
  return 0;
}
