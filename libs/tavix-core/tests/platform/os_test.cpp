#include "tavix/platform/os.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = tavix_core::platform;

TEST(Platform, ExecutablePathIsThisTestProgram) {
  std::error_code ec;
  const fs::path self = platform::executable_path(ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(fs::is_regular_file(self));
  EXPECT_EQ(self.filename(), "tavix_core_platform_tests");
}

TEST(Platform, ModifiedTimeKeepsNanoseconds) {
  tavix_test::TempDir dir;
  const fs::path file = dir.path() / "f";
  std::ofstream(file) << "x";
  const struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const std::timespec t = platform::modified_time(st);
  EXPECT_EQ(t.tv_sec, 1'700'000'000);
  EXPECT_EQ(t.tv_nsec, 123'456'789);
}

TEST(Platform, PipeEndsCloseOnExec) {
  int fd[2] = {-1, -1};
  ASSERT_EQ(platform::cloexec_pipe(fd), 0);
  for (int end : fd) EXPECT_TRUE(::fcntl(end, F_GETFD) & FD_CLOEXEC) << end;
  ASSERT_EQ(::write(fd[1], "a", 1), 1);
  char c = 0;
  EXPECT_EQ(::read(fd[0], &c, 1), 1);
  EXPECT_EQ(c, 'a');
  ::close(fd[0]);
  ::close(fd[1]);
}

}  // namespace
