// Starts the built application as a child process and watches it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

namespace {

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::string out, err;
};

// Runs the app with a temporary HOME, the given arguments and platform plugin.
Child spawn_app(const std::string& home, const std::vector<std::string>& args, const char* platform = "offscreen") {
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

// Reads both outputs until `stop` holds, both are closed, or the time runs out.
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

// Waits for the child to end (killing it after `limit`) and returns its wait status.
int finish(Child& c, std::chrono::seconds limit) {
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

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

const std::string kStartupLine = "[tavix] window opened after ";

}  // namespace

TEST(AppProcess, PrintsTheStartUpLineOnceAndEndsCleanly) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"other", "--backup-run-due"}}) {
    tavix_test::TempDir home;
    Child child = spawn_app(home.path().string(), args);
    ASSERT_GT(child.pid, 0);
    pump(
        child, [&] { return child.err.find(" ms\n") != std::string::npos; }, std::chrono::seconds(30));
    EXPECT_TRUE(std::regex_search(child.err, std::regex(R"(\[tavix\] window opened after \d+ ms\n)"))) << child.err;
    kill(child.pid, SIGTERM);
    int status = finish(child, std::chrono::seconds(10));
    EXPECT_EQ(count(child.err, kStartupLine), 1u) << child.err;
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM));
  }
}

TEST(AppProcess, HeadlessRunCreatesNoWindowAndReportsItsStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool schedules_file;
    int status;
  };
  const Case cases[] = {
      {"nothing to run", {"--backup-run-due"}, false, 0},
      {"later arguments are ignored", {"--backup-run-due", "--verbose"}, false, 0},
      {"a schedules file without schedules", {"--backup-run-due"}, true, 0},
  };
  for (const Case& c : cases) {
    tavix_test::TempDir home;
    if (c.schedules_file) {
      std::filesystem::path dir = home.path() / ".local/share/Tavix-rs";
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "schedules.json") << "{}";
    }
    // A platform plugin that does not exist: creating any Qt application object would abort.
    Child child = spawn_app(home.path().string(), c.args, "no-such-platform");
    ASSERT_GT(child.pid, 0);
    int status = finish(child, std::chrono::seconds(30));
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << child.err;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name << ": " << child.err;
    EXPECT_EQ(child.out, "No scheduled backups are due.\n") << c.name;
    EXPECT_EQ(child.err.find(kStartupLine), std::string::npos) << c.name;
  }
}
