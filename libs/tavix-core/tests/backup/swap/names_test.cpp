// Names of Replace: the temporary database per dump and target, the set-aside database.

#include <gtest/gtest.h>

#include <filesystem>

#include "tavix/backup/swap.hpp"
#include "tavix/text/utf8.hpp"
#include "test_support.hpp"

namespace {

namespace backup = tavix_core::backup;
namespace fs = std::filesystem;

TEST(ReplaceNames, TemporaryNameFollowsDumpAndTarget) {
  tavix_test::TempDir dir;
  const fs::path dump = dir.path() / "dump";
  fs::create_directories(dump);
  fs::create_directory_symlink(dump, dir.path() / "link");
  const std::string name = backup::replace_temp_name(dump, "shop");
  // The suffix is the first six hex digits of the SHA-256 over the resolved path, a bar and the
  // target, so the same dump and target give the same name on each run.
  EXPECT_EQ(name, "shop__tmp_" + backup::sha256_hex(fs::canonical(dump).native() + "|shop").substr(0, 6));
  EXPECT_EQ(backup::replace_temp_name(dir.path() / "link", "shop"), name) << "a link reaches the same folder";
  const std::string other = backup::replace_temp_name(dump, "shop2");
  EXPECT_NE(other.substr(other.size() - 6), name.substr(name.size() - 6)) << "another target, other digits";
  EXPECT_EQ(backup::replace_temp_name(dir.path() / "missing", "x"),
            "x__tmp_" + backup::sha256_hex((dir.path() / "missing").native() + "|x").substr(0, 6))
      << "a folder that cannot be resolved is taken as given";
}

TEST(ReplaceNames, SixtyCharacterTargetsGiveSixtyFourCharacters) {
  std::string wide;
  // Each ü takes two bytes in UTF-8, so this target has 60 characters but 120 bytes and shows up
  // any cut that counts bytes.
  for (int i = 0; i < 60; ++i) wide += "\u00fc";
  for (const std::string& target : {std::string(60, 't'), wide}) {
    SCOPED_TRACE(target);
    const std::string temp = backup::replace_temp_name("/nowhere", target);
    EXPECT_EQ(tavix_core::chars::count_chars(temp), 64u);
    // Scaling the byte size gives 52 characters for both targets: 52 of 60 bytes, or 104 of 120.
    // With 6 for __tmp_ and 6 digits that fills MySQL's limit of 64.
    EXPECT_TRUE(temp.starts_with(target.substr(0, target.size() * 52 / 60) + "__tmp_"));
    const auto at = tavix_core::timefmt::now();
    const std::string old = backup::set_aside_name(target, at);
    EXPECT_EQ(tavix_core::chars::count_chars(old), 64u);
    // Here 44 characters stay, because __old_ takes 6 and the timestamp 14. Both sides format the
    // same `at`, so a passing second can't make them differ.
    EXPECT_EQ(old, target.substr(0, target.size() * 44 / 60) + "__old_" +
                       tavix_core::timefmt::local_format("%Y%m%d%H%M%S", at));
  }
}

TEST(ReplaceNames, Sha256OfText) {
  EXPECT_EQ(backup::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(backup::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
