/*
 * Exercises the rules that run ahead of a backup or restore: the backup check list, the free-space
 * verdict, target schema names, same-server detection, version parsing, the free-space lookup and
 * local hosts. Most tests are tables of cases fed through one function, with the label or the
 * input printed on failure. The check list and the free-space lookup work on real folders, so
 * those two tests build a temporary tree first. The check list also depends on the environment,
 * which is pinned for each case so that a MySQL Shell installed on the machine can't change the
 * result.
 */
#include "tavix/backup/preflight.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tavix/backup/system.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace preflight = tavix_core::backup::preflight;
using preflight::Check;
using tavix_core::backup::dump_info::DumpInfo;
using tavix_core::backup::dump_info::DumpSchema;
using tavix_core::backup::types::RestoreOptions;

// A fake MySQL Shell on its own, found through TAVIX_MYSQLSH.
fs::path fake_shell(const fs::path& dir) {
  fs::path p = dir / "mysqlsh";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // permissions change.
  std::ofstream(p) << "#!/bin/sh\n";
  // A file created through ofstream has no execute bit; owner_all adds it.
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

TEST(BackupChecks, ShellDestinationAndSpace) {
  tavix_test::TempDir tmp;
  const fs::path shell = fake_shell(tmp.path());
  const fs::path dest = tmp.path() / "New" / "Deep";
  // "file" is a regular file, so no folder can be created below it, whatever rights the test runs
  // with.
  const fs::path blocked = tmp.path() / "file" / "sub";
  std::ofstream(tmp.path() / "file") << "x";
  const fs::path empty_path = tmp.path() / "nothing-here";
  fs::create_directory(empty_path);
  struct Case {
    const char* what;
    std::optional<std::string> mysqlsh;
    bool native;
    fs::path destination;
    // The entries are compared by position, so their order counts. The text may sit anywhere in
    // the title, because the space title begins with an amount, as in "512 MB free on the
    // destination disk".
    std::vector<std::pair<std::string, std::uint8_t>> want;  // title prefix, level
  };
  // Level 0 passes and level 3 blocks. A missing shell doesn't end the list, so the space entry
  // still follows it, while a destination that can't be created leaves nothing to measure and
  // comes last.
  const Case cases[] = {
      {"built-in engine: no shell check", std::nullopt, true, dest, {{"free on the destination disk", 0}}},
      {"shell found, destination created",
       shell.string(),
       false,
       dest,
       {{"MySQL Shell found", 0}, {"free on the destination disk", 0}}},
      {"shell missing",
       (tmp.path() / "none").string(),
       false,
       dest,
       {{"MySQL Shell missing", 3}, {"free on the destination disk", 0}}},
      {"uncreatable destination ends the list",
       shell.string(),
       false,
       blocked,
       {{"MySQL Shell found", 0}, {"Destination isn't writable", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tavix_test::ScopedEnv env("TAVIX_MYSQLSH", c.mysqlsh);
    // PATH leads to an empty folder, so no mysqlsh can be picked up from it. Both guards live for
    // one iteration.
    tavix_test::ScopedEnv path("PATH", empty_path.string());
    const auto got = preflight::backup_checks(c.destination, c.native);
    // Has to be an ASSERT: the loop below indexes want by the position in got and would run past
    // its end on a longer list.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NE(got[i].title.find(c.want[i].first), std::string::npos) << got[i].title;
      EXPECT_EQ(got[i].level, c.want[i].second) << got[i].title;
      EXPECT_FALSE(got[i].fix.has_value());
    }
    if (c.want.back().first == "Destination isn't writable") {
      EXPECT_EQ(got.back().detail, c.destination.string());
    }
    if (std::string(c.what) == "shell found, destination created") {
      EXPECT_EQ(got[0].detail, shell.string());
      EXPECT_TRUE(fs::is_directory(dest));
      EXPECT_EQ(got[1].detail, dest.string());
    }
    if (std::string(c.what) == "shell missing") {
      // rfind with position 0 tests for a prefix, which leaves the rest of the advice free to
      // change.
      EXPECT_EQ(got[0].detail.rfind("MySQL Shell (mysqlsh) was not found. ", 0), 0u) << got[0].detail;
    }
  }
}

TEST(BackupChecks, SpaceBelowHalfAGibibyteBlocks) {
  struct Case {
    std::uint64_t free;
    std::string title;
    std::uint8_t level;
  };
  // The limit is 512 MiB, 536870912 bytes, and is itself enough. One byte less still rounds to
  // "512 MB" but gets level 3, so the level must come from the bytes and not from the rounded
  // text. Units step by 1024: 1536 / 1024 gives "1.5 KB".
  const Case cases[] = {{536870911, "512 MB free on the destination disk", 3},
                        {536870912, "512 MB free on the destination disk", 0},
                        {1023, "1023 B free on the destination disk", 3},
                        {1536, "1.5 KB free on the destination disk", 3},
                        {150ull << 30, "150 GB free on the destination disk", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(preflight::space_check(c.free, "/backups"), Check(c.level, c.title, "/backups")) << c.free;
  }
}

DumpInfo dump_of(std::vector<std::string> names) {
  DumpInfo d;
  // Only the names are filled in; everything else in the schema entry is empty or zero.
  for (auto& n : names) d.schemas.push_back(DumpSchema{std::move(n), {}, 0, 0, 0, 0});
  return d;
}

// A rename wins if it isn't blank after trimming and the dump holds exactly one database. Next
// comes the selection, in the order it was given ("c", "a"), and last the whole dump in its own
// order, unsorted.
TEST(TargetSchemas, RenameSelectionOrAll) {
  struct Case {
    const char* what;
    std::vector<std::string> dump;
    std::string name;
    std::vector<std::string> schemas;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a rename of a one-database dump, trimmed", {"shop"}, "  copy  ", {}, {"copy"}},
      {"a rename of a two-database dump is ignored", {"a", "b"}, "copy", {}, {"a", "b"}},
      {"the selection", {"a", "b", "c"}, "", {"c", "a"}, {"c", "a"}},
      {"a blank rename falls to the selection", {"a"}, "   ", {"a"}, {"a"}},
      {"everything in dump order", {"z", "a"}, "", {}, {"z", "a"}},
  };
  for (const auto& c : cases) {
    RestoreOptions o;
    o.name = c.name;
    o.schemas = c.schemas;
    EXPECT_EQ(preflight::target_schemas(dump_of(c.dump), o), c.want) << c.what;
  }
}

// When both UUIDs are known they alone decide, ignoring case. Otherwise the host, ignoring case,
// and the port must both match, and a dump without a port never matches.
TEST(SameServer, UuidThenHostAndPort) {
  struct Case {
    const char* what;
    std::optional<std::string> uuid, host;
    std::optional<std::uint16_t> port;
    // An empty target_uuid means unknown and sends the comparison to host and port.
    std::string target_uuid, target_host;
    std::uint16_t target_port;
    bool want;
  };
  const Case cases[] = {
      {"uuids equal ignoring case", "ABC-1", {}, {}, "abc-1", "x", 1, true},
      {"uuids differ: host and port not consulted", "ABC-1", "h", 3306, "abc-2", "h", 3306, false},
      {"a longer uuid differs", "ABC-1", {}, {}, "abc-10", "x", 1, false},
      {"no dump uuid: host and port", {}, "Primary", 3306, "abc", "primary", 3306, true},
      {"target uuid unknown: host and port", "ABC", "Primary", 3306, "", "primary", 3306, true},
      {"another port", {}, "Primary", 3306, "", "primary", 3307, false},
      {"no origin port", "ABC", "Primary", {}, "", "primary", 3306, false},
  };
  for (const auto& c : cases) {
    DumpInfo d;
    d.server_uuid = c.uuid;
    d.host = c.host;
    d.port = c.port;
    preflight::TargetInfo t;
    t.server_uuid = c.target_uuid;
    t.hostname = c.target_host;
    t.port = c.target_port;
    EXPECT_EQ(preflight::same_server(d, t), c.want) << c.what;
  }
}

TEST(MajorMinor, FirstTwoRunsOfDigits) {
  struct Case {
    const char* text;
    std::uint32_t major, minor;
  };
  // Anything that isn't a digit only separates, and a missing run counts as 0. 99999999999 doesn't
  // fit 32 bits and gives 0, yet the minor after it is still read.
  const Case cases[] = {{"8.0.36", 8, 0}, {"10.11.6-MariaDB", 10, 11}, {"5.7.44-log", 5, 7}, {"", 0, 0}, {"v8", 8, 0},
                        {"..9..4", 9, 4}, {"99999999999.2", 0, 2}};
  for (const auto& c : cases) EXPECT_EQ(preflight::major_minor(c.text), std::make_pair(c.major, c.minor)) << c.text;
}

TEST(FreeSpace, WalksUpToTheNearestExistingFolder) {
  tavix_test::TempDir tmp;
  const auto here = tavix_core::backup::system::free_space(tmp.path());
  ASSERT_TRUE(here.has_value());
  // None of these three folders exists, so the lookup has to climb back to the temporary folder.
  const auto deep = tavix_core::backup::system::free_space(tmp.path() / "gone" / "x" / "y");
  ASSERT_TRUE(deep.has_value());
  // The same volume; other writers may change it a little in between.
  EXPECT_NEAR(static_cast<double>(*deep), static_cast<double>(*here), 64.0 * 1024 * 1024);
  // The explicit length of 8 keeps the zero byte and the "b" after it; without it the string would
  // end at "/tmp/a", a valid path.
  EXPECT_FALSE(tavix_core::backup::system::free_space(std::string("/tmp/a\0b", 8)).has_value());
  // Climbing a relative path runs out of parents, and the result is empty rather than the space of
  // the current folder.
  EXPECT_FALSE(tavix_core::backup::system::free_space("no-such-relative/x").has_value());
}

}  // namespace

namespace {

TEST(RestoreChecks, LoopbackHostsAreLocal) {
  // The match is exact: other case, a leading space or another 127.x address makes the host
  // remote.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1", true},  {"::1", true},         {"localhost", true},   {"127.0.0.2", false},
      {"LOCALHOST", false}, {" 127.0.0.1", false}, {"db.example", false}, {"", false},
  };
  for (const auto& [host, local] : cases) EXPECT_EQ(preflight::is_local_host(host), local) << host;
}

}  // namespace
