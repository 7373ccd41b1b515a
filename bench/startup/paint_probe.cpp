// Preloaded into both programs of the start-up benchmark: reports the first
// frame that reaches the window system. Widgets hand each painted frame to
// QBackingStore::flush; the probe passes it on and then writes
// "paint <monotonic ns>\n" once, on the descriptor named by
// TAVIX_STARTUP_PROBE_FD. Nothing else of the program changes.
#include <QBackingStore>
#include <QPoint>
#include <QRegion>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using Flush = void (*)(QBackingStore*, const QRegion&, QWindow*, const QPoint&);

Flush real_flush() {
  static const Flush real =
      reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint"));
  return real;
}

void report_once() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* fd = std::getenv("TAVIX_STARTUP_PROBE_FD");
  if (!fd) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  int n =
      std::snprintf(line, sizeof line, "paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (n > 0) (void)!write(std::atoi(fd), line, static_cast<size_t>(n));
}

}  // namespace

void QBackingStore::flush(const QRegion& region, QWindow* window, const QPoint& offset) {
  real_flush()(this, region, window, offset);
  if (!region.isEmpty()) report_once();
}
