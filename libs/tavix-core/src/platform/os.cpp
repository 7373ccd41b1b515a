/*
 * Gives the rest of the program one set of functions for calls that differ between Linux, macOS
 * and C libraries, with the variant chosen at compile time. The functions share no state and can
 * be called in any order. Those that only help speed or memory return nothing and do no work where
 * the platform lacks the call, so callers must not depend on their effect.
 */
#include "tavix/platform/os.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <mach/mach.h>
#endif

namespace tavix_core::platform {

std::filesystem::path executable_path(std::error_code& ec) {
  ec.clear();
#if defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // -1, with the size it needs
  std::string path(size, '\0');
  if (size == 0 || _NSGetExecutablePath(path.data(), &size) != 0) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  // The size asked for includes the terminating NUL, so the string is cut at the first one.
  path.resize(path.find('\0'));
  return path;
#else
  return std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
}

std::uint64_t resident_bytes() {
#if defined(__APPLE__)
  mach_task_basic_info_data_t info{};
  mach_msg_type_number_t count = MACH_TASK_BASIC_INFO_COUNT;
  if (task_info(mach_task_self(), MACH_TASK_BASIC_INFO, reinterpret_cast<task_info_t>(&info), &count) != KERN_SUCCESS)
    return 0;
  return info.resident_size;
#else
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  // "size resident shared ...", in pages.
  char* end = nullptr;
  // The first number is parsed only to find where the second starts. With "12000 3000 800" and
  // 4096-byte pages the result is 3000 * 4096 = 12288000 bytes.
  std::strtoull(buf, &end, 10);
  if (end == buf) return 0;
  char* rest = end;
  unsigned long long pages = std::strtoull(rest, &end, 10);
  if (end == rest) return 0;
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? pages * static_cast<std::uint64_t>(page) : 0;
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void keep_off_this_core(pthread_t thread) {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int here = ::sched_getcpu();
  // With fewer than two allowed cores, removing this one would leave the thread nowhere to run.
  if (here < 0 || !CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2) return;
  CPU_CLR(here, &allowed);
  (void)::pthread_setaffinity_np(thread, sizeof allowed, &allowed);
#else
  (void)thread;
#endif
}

void prepare_pages_for_write(char* from, char* to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // The pages at the edges, if partly outside, fault in as they are written.
  constexpr std::uintptr_t page = kPageBytes;
  const auto at = reinterpret_cast<std::uintptr_t>(from);
  // Rounds the start up and the end down to whole pages. With 4096-byte pages, 0x1010 to 0x4020
  // becomes 0x2000 to 0x4000; a range inside one page gives first >= last and is skipped.
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (first < last) (void)madvise(from + (first - at), last - first, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

std::timespec modified_time(const struct stat& st) {
#if defined(__APPLE__)
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

std::timespec changed_time(const struct stat& st) {
#if defined(__APPLE__)
  return st.st_ctimespec;
#else
  return st.st_ctim;
#endif
}

int cloexec_pipe(int fd[2]) {
#if defined(__APPLE__)
  if (::pipe(fd) != 0) return -1;
  for (int i = 0; i < 2; ++i)
    if (::fcntl(fd[i], F_SETFD, FD_CLOEXEC) != 0) {
      // close() may change errno, and the caller needs the error from fcntl.
      const int saved = errno;
      ::close(fd[0]);
      ::close(fd[1]);
      errno = saved;
      return -1;
    }
  return 0;
#else
  return ::pipe2(fd, O_CLOEXEC);
#endif
}

}  // namespace tavix_core::platform
