#include "tavix/platform/file_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace {

namespace platform = tavix_core::platform;

// Write-back ahead of the sync leaves the bytes as written; a sync of a bad
// descriptor says so instead of passing.
TEST(FileSync, WriteBackThenSyncKeepsTheBytes) {
  tavix_test::TempDir dir;
  const auto file = dir.path() / "f";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string text;
  for (int i = 0; i < 3; ++i) {
    const std::string part(100'000 + i, static_cast<char>('a' + i));
    ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    platform::start_write_back(fd, text.size(), part.size());
    text += part;
  }
  EXPECT_EQ(platform::sync_data(fd), 0);
  ASSERT_EQ(::close(fd), 0);
  std::ostringstream read;
  read << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(read.str(), text);

  platform::start_write_back(-1, 0, 10);
  errno = 0;
  EXPECT_EQ(platform::sync_data(-1), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
