/*
 * Checks the texts that differ by system and a few thin calls into the system itself. The text
 * functions take the system as an argument, so both wordings are tested on whatever machine runs
 * this; only kBuildOs depends on the build. The remaining tests use the running program, a
 * temporary file and a pipe.
 */
#include "tavix/platform/os.hpp"
#include "tavix/platform/texts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = tavix_core::platform;

// macOS keeps its own words; the other systems name no Mac, Finder or brew.
TEST(PlatformTexts, MacWordsOnMacOnly) {
  using platform::Os;
  EXPECT_EQ(platform::saved_here_only(Os::Mac), "Saved to this Mac only");
  EXPECT_EQ(platform::saved_here_only(Os::Other), "Saved on this computer only");
  EXPECT_EQ(platform::reveal_file(Os::Mac), "Reveal in Finder");
  EXPECT_EQ(platform::reveal_file(Os::Other), "Show in Folder");
  EXPECT_EQ(platform::mysqlsh_install_hint(Os::Mac),
            "Install it with `brew install mysql-shell` or the DMG from dev.mysql.com/downloads/shell/, "
            "or set TAVIX_MYSQLSH to its path.");
  for (std::string_view text : {platform::saved_here_only(Os::Other), platform::reveal_file(Os::Other),
                                platform::mysqlsh_install_hint(Os::Other)})
    for (std::string_view mac : {"Mac", "Finder", "brew", "DMG"})
      EXPECT_EQ(text.find(mac), std::string_view::npos) << text;
  EXPECT_NE(platform::mysqlsh_install_hint(Os::Other).find("TAVIX_MYSQLSH"), std::string_view::npos);
#if defined(__APPLE__)
  EXPECT_EQ(platform::kBuildOs, Os::Mac);
#else
  EXPECT_EQ(platform::kBuildOs, Os::Other);
#endif
}

TEST(Platform, ExecutablePathIsThisTestProgram) {
  std::error_code ec;
  const fs::path self = platform::executable_path(ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(fs::is_regular_file(self));
  // This is the file name of the test binary, so renaming that binary means changing it here.
  EXPECT_EQ(self.filename(), "tavix_core_platform_tests");
}

TEST(Platform, ModifiedTimeKeepsNanoseconds) {
  tavix_test::TempDir dir;
  const fs::path file = dir.path() / "f";
  std::ofstream(file) << "x";
  // The first entry is the access time, the second the modification time. The nanoseconds have
  // nonzero digits down to the last place, so rounding to microseconds or milliseconds would show.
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
  // An end left open across exec would stay open in a started program, and a reader could then
  // wait for an end of file that never comes.
  for (int end : fd) EXPECT_TRUE(::fcntl(end, F_GETFD) & FD_CLOEXEC) << end;
  // One byte fits in the pipe's buffer, so the write returns before anything reads.
  ASSERT_EQ(::write(fd[1], "a", 1), 1);
  char c = 0;
  EXPECT_EQ(::read(fd[0], &c, 1), 1);
  EXPECT_EQ(c, 'a');
  ::close(fd[0]);
  ::close(fd[1]);
}

}  // namespace
