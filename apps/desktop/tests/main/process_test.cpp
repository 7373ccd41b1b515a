// Starts the built application as a child process and watches it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

namespace {

struct Child {
  pid_t pid = -1;
  int err_fd = -1;
};

Child spawn_app(const std::string& home) {
  const char* bin = TAVIX_APP_BINARY;
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVIX_NO_SCHEDULER", "1", 1);
    execl(bin, bin, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads the child's standard error until `needle` shows up or the time runs out.
std::string read_until(int fd, const std::string& needle, std::chrono::seconds limit) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (out.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    std::array<char, 4096> buf;
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

TEST(AppProcess, OpensItsWindowAndEndsCleanly) {
  tavix_test::TempDir home;
  Child child = spawn_app(home.path().string());
  ASSERT_GT(child.pid, 0);
  std::string err = read_until(child.err_fd, " ms\n", std::chrono::seconds(30));
  EXPECT_NE(err.find("[tavix] window opened after "), std::string::npos) << err;
  kill(child.pid, SIGTERM);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.err_fd);
  EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM));
}
