/*
 * Checks where the application's data folder lies and that it is created with owner-only access.
 * The path rule is tested as a pure function of two optional inputs, then `data_dir` is run
 * against a temporary home. `ensure_folder` is tested on its own with missing, existing and
 * blocked paths.
 */
#include "tavix/config/data_dir.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace cfg = tavix_core::config;
namespace fs = std::filesystem;

namespace {

// Returns 0 when the path can't be read, which matches none of the modes expected below.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(DataDir, PathPerPlatform) {
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> xdg;
    const char* path;
  };
  // Outside macOS an absolute second value wins and a relative one is ignored in favour of the
  // home folder.
  const Case kCases[] = {
#ifdef __APPLE__
      {"/Users/u", "/x", "/Users/u/Library/Application Support/Tavix-rs"},
#else
      {"/home/u", std::nullopt, "/home/u/.local/share/Tavix-rs"},
      {"/home/u", "/data", "/data/Tavix-rs"},
      {"/home/u", "relative/data", "/home/u/.local/share/Tavix-rs"},
      {std::nullopt, "/data", "/data/Tavix-rs"},
#endif
      {std::nullopt, std::nullopt, "./Tavix-rs"},
  };
  for (const auto& c : kCases) EXPECT_EQ(cfg::data_dir_for(c.home, c.xdg), fs::path(c.path));
}

TEST(DataDir, CreatedPrivateOnEveryCall) {
  tavix_test::TempHome home;
  fs::path expected = cfg::data_dir_for(home.path().string(), (home.path() / ".local/share").string());
  ASSERT_FALSE(fs::exists(expected));
  // The umask belongs to the whole process, so it is put back before the first check can fail.
  mode_t old = ::umask(0);  // a permissive umask must not widen the folder
  fs::path dir = cfg::data_dir();
  ::umask(old);
  EXPECT_EQ(dir, expected);
  ASSERT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(mode_of(dir), 0700u);

  // A folder deleted while the process runs must come back on the next call.
  fs::remove_all(dir);
  EXPECT_EQ(cfg::data_dir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
}

TEST(DataDir, EnsureFolderCreatesMissingAncestors) {
  tavix_test::TempDir tmp;
  fs::path deep = tmp.path() / "a" / "b" / "c";
  EXPECT_TRUE(cfg::ensure_folder(deep));
  EXPECT_EQ(mode_of(tmp.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_TRUE(cfg::ensure_folder(deep));

  // An existing folder keeps its mode; a file in the way fails.
  fs::permissions(deep, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_TRUE(cfg::ensure_folder(deep));
  EXPECT_EQ(mode_of(deep), 0750u);
  {
    std::FILE* f = std::fopen((tmp.path() / "file").c_str(), "w");
    std::fclose(f);
  }
  // A regular file blocks the path both as a parent and as the target itself.
  EXPECT_FALSE(cfg::ensure_folder(tmp.path() / "file" / "sub"));
  EXPECT_FALSE(cfg::ensure_folder(tmp.path() / "file"));
}

}  // namespace
