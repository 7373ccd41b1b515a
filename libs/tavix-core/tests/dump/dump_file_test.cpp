/*
 * Grows a DumpFile past 40 MiB with uneven writes, finishes it, then compares the file on disk and
 * the shared byte counter with a copy kept in memory.
 */
#include "../../src/dump/dump_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "test_support.hpp"

namespace {

using tavix_core::dump::detail::DumpFile;

// A file past several syncs while it grows (uneven writes, buffer flushes
// and a tail) finishes with exactly the bytes written, all counted.
TEST(DumpFile, SyncsWhileGrowingAndKeepsEveryByte) {
  tavix_test::TempDir dir;
  const auto path = dir.path() / "d.sql.partial";
  std::atomic<std::uint64_t> counted{0};
  auto file = DumpFile::create(path, counted);
  ASSERT_TRUE(file.ok()) << file.error().text();
  std::string expected;
  std::uint64_t i = 0;
  while (expected.size() < 40u << 20) {
    // The filler runs from 0 to 976 characters and starts over, so line ends keep shifting against
    // fixed-size buffer edges.
    const std::string piece = "INSERT INTO `t` VALUES (" + std::to_string(i) + std::string(i % 977, 'x') + ");\n";
    ASSERT_TRUE((*file)->write(piece).ok());
    expected += piece;
    ++i;
  }
  ASSERT_TRUE((*file)->write("-- tail\n").ok());
  expected += "-- tail\n";
  const auto finished = (*file)->finish();
  ASSERT_TRUE(finished.ok()) << finished.error().text();
  file->reset();
  EXPECT_EQ(counted.load(), expected.size());
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written.size(), expected.size());
  // A plain comparison keeps GoogleTest from printing two 40 MiB strings when they differ, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(written == expected);
}

}  // namespace
