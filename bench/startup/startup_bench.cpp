// Start-up of Tavix against a bare Qt Widgets window and one with a label,
// built in the same tree, all with an empty HOME, timed from fork: to the
// start-up line, to the first frame that reaches the window system, and to an
// idle process (no thread runs for 100 ms after that frame); and the CPU each
// uses by 1 s after the spawn. Offscreen always; under X as well when DISPLAY
// is set.
//
//   bench_startup [runs] [--app PATH]   (PATH: another Tavix binary to time)
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/short.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuiet = std::chrono::milliseconds(100);
constexpr auto kCpuWindow = std::chrono::seconds(1);
constexpr auto kDeadline = std::chrono::seconds(30);

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The CPU every live thread of `pid` has run, in ns, and how many there are:
// a change in either is work done.
struct ThreadCpu {
  unsigned long long ns = 0;
  int threads = 0;
  bool operator==(const ThreadCpu&) const = default;
};

ThreadCpu thread_cpu(pid_t pid) {
  ThreadCpu total;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return total;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string path = dir + "/" + e->d_name + "/schedstat";
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    char buf[128];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    buf[n] = 0;
    total.ns += std::strtoull(buf, nullptr, 10);
    ++total.threads;
  }
  closedir(d);
  return total;
}

struct Run {
  double line_ms = -1;   // the program's "window opened after" line on standard error
  double paint_ms = -1;  // the first frame handed to the window system
  double idle_ms = -1;   // the last work before 100 ms without any, after that frame
  double cpu_ms = -1;    // user + system CPU when killed: at 1 s, or at idle when later
  bool ok() const { return line_ms >= 0 && paint_ms >= 0 && idle_ms >= 0 && cpu_ms >= 0; }
};

struct Target {
  const char* binary;
  const char* arg;  // nullptr: none
};

Run start_once(const Target& target, const std::string& home, const char* platform) {
  Run run;
  int err[2], probe[2];
  if (pipe2(err, O_CLOEXEC) != 0) return run;
  if (pipe(probe) != 0) {
    close(err[0]);
    close(err[1]);
    return run;
  }
  fcntl(probe[0], F_SETFD, FD_CLOEXEC);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("QT_QPA_PLATFORM", platform, 1);
    setenv("TAVIX_NO_SCHEDULER", "1", 1);
    setenv("LD_PRELOAD", TAVIX_PAINT_PROBE, 1);
    setenv("TAVIX_STARTUP_PROBE_FD", std::to_string(probe[1]).c_str(), 1);
    execl(target.binary, target.binary, target.arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  close(probe[1]);
  std::string text, probe_text;
  Clock::time_point paint{}, last_work = start;
  ThreadCpu seen = thread_cpu(pid);
  bool painted = false;
  auto deadline = start + kDeadline;
  while (true) {
    pollfd p[2] = {{err[0], POLLIN, 0}, {probe[0], POLLIN, 0}};
    poll(p, 2, 1);
    auto now = Clock::now();
    std::array<char, 4096> buf;
    if (p[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(err[0], buf.data(), buf.size());
      if (n > 0) text.append(buf.data(), static_cast<size_t>(n));
      if (run.line_ms < 0) {
        const size_t at = text.find(" window opened after ");
        if (at != std::string::npos && text.find(" ms\n", at) != std::string::npos)
          run.line_ms = ms_between(start, now);
      }
      if (n <= 0) break;  // the program ended
    }
    if (p[1].revents & POLLIN) {
      ssize_t n = read(probe[0], buf.data(), buf.size());
      if (n > 0) probe_text.append(buf.data(), static_cast<size_t>(n));
      if (!painted && probe_text.find('\n') != std::string::npos) {
        long long ns = std::atoll(probe_text.c_str() + std::strlen("paint "));
        paint = Clock::time_point(std::chrono::nanoseconds(ns));
        painted = true;
        run.paint_ms = ms_between(start, paint);
      }
    }
    ThreadCpu cpu = thread_cpu(pid);
    if (!(cpu == seen)) {
      seen = cpu;
      last_work = now;
    }
    bool idle = painted && now - std::max(last_work, paint) >= kQuiet;
    if (idle && run.idle_ms < 0) run.idle_ms = ms_between(start, std::max(last_work, paint));
    if ((run.idle_ms >= 0 && now - start >= kCpuWindow) || now > deadline) break;
  }
  kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && run.idle_ms >= 0) {
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    run.cpu_ms = (us(usage.ru_utime) + us(usage.ru_stime)) / 1000.0;
  }
  close(err[0]);
  close(probe[0]);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
  std::vector<double> line, paint, idle, cpu;
  void add(const Run& r) {
    line.push_back(r.line_ms);
    paint.push_back(r.paint_ms);
    idle.push_back(r.idle_ms);
    cpu.push_back(r.cpu_ms);
  }
};

// One line of the summary: the runs' median, least and most.
void print_runs(const char* label, const std::vector<double>& v) {
  std::printf("  %-44s median %6.1f ms (min %.1f, max %.1f)\n", label, median(v), *std::min_element(v.begin(), v.end()),
              *std::max_element(v.begin(), v.end()));
}

void print_series(const char* who, const Series& s) {
  std::string w(who);
  print_runs((w + " to the start-up line:").c_str(), s.line);
  print_runs((w + " to the first frame:").c_str(), s.paint);
  print_runs((w + " to idle:").c_str(), s.idle);
  print_runs((w + " CPU by 1 s:").c_str(), s.cpu);
}

double load_average() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Runs every target `runs` times, alternating, after one warm-up each; false when no round completed.
bool measure(const std::vector<Target>& targets, int runs, const std::string& home, const char* platform,
             std::vector<Series>& out) {
  out.assign(targets.size(), Series{});
  for (const Target& t : targets) start_once(t, home, platform);
  for (int i = 0; i < runs; ++i) {
    std::vector<Run> round;
    round.reserve(targets.size());
    for (const Target& t : targets) round.push_back(start_once(t, home, platform));
    if (!std::all_of(round.begin(), round.end(), [](const Run& r) { return r.ok(); })) {
      std::fprintf(stderr, "a %s run did not report its window, frame or idle\n", platform);
      continue;
    }
    for (size_t k = 0; k < round.size(); ++k) out[k].add(round[k]);
  }
  return !out[0].line.empty();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = bench_short::pick(15, 3);
  const char* app = TAVIX_APP_BINARY;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc)
      app = argv[++i];
    else
      runs = std::max(1, std::atoi(argv[i]));
  }
  auto home = std::filesystem::temp_directory_path() / ("tavix-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  const std::vector<Target> targets = {{app, nullptr}, {TAVIX_BARE_BINARY, nullptr}, {TAVIX_BARE_BINARY, "--label"}};

  struct Platform {
    const char* name;    // QT_QPA_PLATFORM
    const char* prefix;  // of the figure names
  };
  std::vector<Platform> platforms = {{"offscreen", "startup"}};
  const char* display = std::getenv("DISPLAY");
  if (display && *display) platforms.push_back({"xcb", "startup_x11"});

  for (const Platform& pf : platforms) {
    double load_before = load_average();
    std::vector<Series> s;
    if (!measure(targets, runs, home.string(), pf.name, s)) {
      std::printf("no %s run completed\n", pf.name);
      continue;
    }
    const Series &tavix = s[0], &bare = s[1], &label = s[2];
    std::printf("start-up from fork, %zu runs each (%s, empty HOME; load %.1f to %.1f)\n", tavix.line.size(), pf.name,
                load_before, load_average());
    print_series("tavix", tavix);
    print_series("bare Qt window", bare);
    print_series("bare window with one label", label);
    std::printf("  idle: no thread of the process ran for %lld ms after the first frame\n",
                static_cast<long long>(kQuiet.count()));
    std::printf("  CPU: user + system by 1 s after the spawn (by idle when later)\n");
    std::printf("  aim: tavix to idle within 1.5x of the window with one label (ratio >= 0.67)\n");
    const std::string p = pf.prefix;
    auto figure = [&](const std::string& name, const std::vector<double>& v) {
      std::printf("figure %s %.1f ms\n", name.c_str(), median(v));
    };
    if (p == "startup") {
      // Kept as they were: to the start-up line.
      figure("startup_tavix", tavix.line);
      figure("startup_bare_window", bare.line);
      // A side figure: the fonts that any window with text loads.
      figure("startup_label_window", label.line);
      std::printf("ratio startup_vs_bare_window %.3f\n", median(bare.line) / median(tavix.line));
    } else {
      figure(p + "_tavix", tavix.line);
      figure(p + "_bare_window", bare.line);
      figure(p + "_label_window", label.line);
      std::printf("ratio %s_vs_bare_window %.3f\n", p.c_str(), median(bare.line) / median(tavix.line));
    }
    figure(p + "_tavix_paint", tavix.paint);
    figure(p + "_bare_paint", bare.paint);
    figure(p + "_label_paint", label.paint);
    figure(p + "_tavix_idle", tavix.idle);
    figure(p + "_bare_idle", bare.idle);
    figure(p + "_label_idle", label.idle);
    figure(p + "_tavix_cpu_1s", tavix.cpu);
    figure(p + "_bare_cpu_1s", bare.cpu);
    figure(p + "_label_cpu_1s", label.cpu);
    // The aim is against the window with one label: a window that shows any
    // text pays fontconfig, the font list and a font, which the bare window
    // never loads; the bare window's ratios stay as context.
    double idle_ratio = median(label.idle) / median(tavix.idle);
    std::printf("figure context_%s_paint_vs_bare_window %.3f\n", p.c_str(), median(bare.paint) / median(tavix.paint));
    std::printf("figure context_%s_idle_vs_bare_window %.3f\n", p.c_str(), median(bare.idle) / median(tavix.idle));
    std::printf("ratio %s_paint_vs_label_window %.3f\n", p.c_str(), median(label.paint) / median(tavix.paint));
    std::printf("ratio %s_idle_vs_label_window %.3f\n", p.c_str(), idle_ratio);
    std::printf("ratio %s_idle_vs_aim %.2f\n", p.c_str(), idle_ratio / 0.67);
  }
  std::filesystem::remove_all(home);
  return 0;
}
