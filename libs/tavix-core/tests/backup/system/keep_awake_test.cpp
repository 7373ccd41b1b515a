// Keeping the machine awake: the child holds, and dropping it leaves nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "tavix/backup/system.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using tavix_core::backup::system::KeepAwake;
using namespace std::chrono_literals;

TEST(KeepAwake, WithoutTheProgramHoldsNothing) {
  tavix_test::TempDir dir;
  KeepAwake none = KeepAwake::start_with(dir.path() / "caffeinate");
  EXPECT_FALSE(none.active());
  // Where the real program is installed, start() may well hold, so it is checked only on machines
  // without it.
  if (!fs::exists(tavix_core::backup::system::kCaffeinate)) {
    EXPECT_FALSE(KeepAwake::start().active());
  }
}

TEST(KeepAwake, DropKillsAndReapsTheChild) {
  tavix_test::TempDir dir;
  fs::path args_file = dir.path() / "args";
  fs::path program = dir.path() / "caffeinate";
  // exec replaces the shell with sleep under the same pid, so killing that pid leaves no process
  // behind.
  std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << args_file.string() << "'\nexec sleep 30\n";
  fs::permissions(program, fs::perms::owner_all);
  pid_t pid = -1;
  {
    KeepAwake awake = KeepAwake::start_with(program);
    ASSERT_TRUE(awake.active());
    pid = awake.pid();
    std::string args;
    // The child writes its arguments in its own time, so the test polls for up to 300 times 10 ms,
    // about 3 seconds.
    for (int i = 0; i < 300 && args.empty(); ++i) {
      std::ifstream in(args_file);
      std::getline(in, args);
      if (args.empty()) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(args, "-i -w " + std::to_string(::getpid()));
  }
  // Reaped at once: not even a zombie is left.
  EXPECT_NE(::kill(pid, 0), 0);
  // Signal 0 delivers nothing and only probes the pid; ESRCH says it no longer exists, whereas
  // EPERM would mean it does.
  EXPECT_EQ(errno, ESRCH);
}
