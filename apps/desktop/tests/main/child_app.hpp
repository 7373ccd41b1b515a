#pragma once
// The built application as a child process: its outputs read as they come,
// and its end awaited.

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_child {

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::string out, err;
};

/// Runs the app with a temporary HOME, the given arguments and platform
/// plugin, and further environment variables.
inline Child spawn_app(const std::string& home, const std::vector<std::string>& args,
                       const char* platform = "offscreen",
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const char* bin = TAVIX_APP_BINARY;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("QT_QPA_PLATFORM", platform, 1);
    setenv("TAVIX_NO_SCHEDULER", "1", 1);
    unsetenv("TAVIX_SCHEDULES");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(bin)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0], {}, {}};
}

/// Reads both outputs until `stop` holds, both are closed, or the time runs out.
template <class Stop>
void pump(Child& c, Stop stop, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!stop() && (c.out_fd >= 0 || c.err_fd >= 0) && std::chrono::steady_clock::now() < deadline) {
    std::array<pollfd, 2> fds{pollfd{c.out_fd, POLLIN, 0}, pollfd{c.err_fd, POLLIN, 0}};
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      std::array<char, 4096> buf;
      ssize_t n = read(fds[i].fd, buf.data(), buf.size());
      int& fd = i == 0 ? c.out_fd : c.err_fd;
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (i == 0 ? c.out : c.err).append(buf.data(), static_cast<size_t>(n));
      }
    }
  }
}

/// Waits for the child to end (killing it after `limit`) and returns its wait status.
inline int finish(Child& c, std::chrono::seconds limit) {
  pump(
      c, [] { return false; }, limit);
  int status = 0;
  if (waitpid(c.pid, &status, WNOHANG) == 0) {
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
  }
  for (int fd : {c.out_fd, c.err_fd})
    if (fd >= 0) close(fd);
  return status;
}

}  // namespace app_child
