/*
 * Checks how inspect() turns a dump folder into a DumpInfo and how dir_size() adds up a folder's
 * bytes. The inspect tests write a dump with dumpkit into a temporary folder, and several then
 * replace or remove single files or JSON keys to see which source a field is taken from. Reading
 * goes through a helper that expects success, while the test for a folder that is no dump calls
 * inspect() directly. Every test works in its own temporary folder, so no state is shared.
 */
#include "tavix/backup/dump_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dumpkit.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tavix_core::backup::dump_info::dir_size;
using tavix_core::backup::dump_info::DumpInfo;
using tavix_core::backup::dump_info::inspect;

// Returns a value, so it can't use ASSERT. A failed read is recorded and an empty DumpInfo
// returned, on which the caller's checks then run.
DumpInfo read(const fs::path& dir) {
  auto r = inspect(dir);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
  return r.ok() ? std::move(r).value() : DumpInfo{};
}

TEST(Inspect, ASampleDumpDescribed) {
  tavix_test::TempDir tmp;
  const fs::path dir = tmp.path() / "shop-20261227";
  dumpkit::write(dir, dumpkit::sample());
  const auto info = read(dir);
  EXPECT_TRUE(info.complete);
  EXPECT_EQ(info.origin, "dumpInstance");
  EXPECT_FALSE(info.native);
  EXPECT_EQ(info.server_version, "8.0.36");
  EXPECT_EQ(info.host, "db.example");
  EXPECT_EQ(info.compression, "zstd");
  // The sum of both tables, 23 + 14.
  EXPECT_EQ(info.data_bytes, 37u);
  EXPECT_EQ(info.size_on_disk, dir_size(dir));
  EXPECT_TRUE(info.users);
  EXPECT_EQ(info.schema_names(), std::vector<std::string>{"shop"});
  ASSERT_EQ(info.schemas.size(), 1u);
  const auto& shop = info.schemas[0];
  EXPECT_EQ(shop.views, 1u);
  EXPECT_EQ(shop.routines, 2u);
  EXPECT_EQ(shop.events, 0u);
  EXPECT_EQ(shop.triggers, 1u);
  ASSERT_EQ(shop.tables.size(), 2u);
  EXPECT_EQ(shop.tables[0].name, "orders");  // 23 bytes before 14
  EXPECT_EQ(shop.tables[0].rows, 3u);
  EXPECT_EQ(shop.tables[0].bytes, 23u);
}

// Only "@.json" is required. Without "shop.json" the schema keeps its name but has no tables or
// counts; without "@.done.json" the dump is incomplete and its data size unknown, which is not the
// same as 0.
TEST(Inspect, NotADumpAndMissingPieces) {
  tavix_test::TempDir tmp;
  auto r = inspect(tmp.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), tmp.path().string() + " is not a MySQL Shell dump (no readable @.json)");
  dumpkit::write(tmp.path(), dumpkit::sample());
  fs::remove(tmp.path() / "shop.json");
  fs::remove(tmp.path() / "@.done.json");
  const auto info = read(tmp.path());
  EXPECT_FALSE(info.complete);
  ASSERT_EQ(info.schemas.size(), 1u);
  EXPECT_EQ(info.schemas[0].name, "shop");
  EXPECT_TRUE(info.schemas[0].tables.empty());
  EXPECT_EQ(info.schemas[0].views + info.schemas[0].routines, 0u);
  EXPECT_FALSE(info.data_bytes.has_value());
  // "@.json" that is not an object: nothing from it, the rest still read.
  dumpkit::write_file(tmp.path() / "@.json", "[1]");
  // The schema list comes from "@.json", so it is empty now, but the read itself still succeeds.
  EXPECT_TRUE(read(tmp.path()).schemas.empty());
}

// Each case overrides keys of the sample. The port is taken from the sysvars, as a number or
// decimal text, then from serverPort, as a number only. The host comes from the sysvars, then
// server, then hostname, which is where the sample has "db.example".
TEST(Inspect, PortUuidAndHostFallbacks) {
  struct Case {
    const char* what;
    // The values are raw JSON, so a text needs its own quotes: "\"U2\"" is a string, while "3307"
    // is a number.
    std::vector<std::pair<std::string, std::string>> set;  // key of "@.json" -> JSON
    std::optional<std::uint16_t> port;
    std::optional<std::string> uuid, host;
  };
  const Case cases[] = {
      {"a port text with a plus", {{"source", R"({"sysvars": {"port": "+3306"}})"}}, 3306, {}, "db.example"},
      {"a port text with a letter falls back to serverPort",
       {{"source", R"({"sysvars": {"port": "3306a"}})"}, {"serverPort", "3307"}},
       3307,
       {},
       "db.example"},
      {"an integer port",
       {{"source", R"({"sysvars": {"port": 3310}})"}, {"serverPort", "3307"}},
       3310,
       {},
       "db.example"},
      {"serverPort alone", {{"serverPort", "3308"}}, 3308, {}, "db.example"},
      {"a serverPort text is not a number", {{"serverPort", "\"3308\""}}, {}, {}, "db.example"},
      {"sysvars win",
       {{"source", R"({"sysvars": {"server_uuid": "U1", "hostname": "h1"}})"},
        {"serverUuid", "\"U2\""},
        {"server", "\"h2\""}},
       {},
       "U1",
       "h1"},
      {"serverUuid and server", {{"serverUuid", "\"U2\""}, {"server", "\"h2\""}}, {}, "U2", "h2"},
      {"no host at all", {{"hostname", "null"}}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tavix_test::TempDir tmp;
    dumpkit::write(tmp.path(), dumpkit::sample());
    for (const auto& [k, v] : c.set) dumpkit::set_json(tmp.path() / "@.json", "", k, v);
    const auto info = read(tmp.path());
    EXPECT_EQ(info.port, c.port);
    EXPECT_EQ(info.server_uuid, c.uuid);
    EXPECT_EQ(info.host, c.host);
  }
}

// The suffix must end the folder's name, so "shop.partial.x" and a plain "partial" count as
// complete, but a folder named just ".partial" doesn't.
TEST(Inspect, CompleteOnlyWithoutThePartialSuffix) {
  for (const auto& [name, complete] : std::vector<std::pair<std::string, bool>>{
           {"shop.partial", false}, {".partial", false}, {"partial", true}, {"shop", true}, {"shop.partial.x", true}}) {
    tavix_test::TempDir tmp;
    dumpkit::write(tmp.path() / name, dumpkit::sample());
    EXPECT_EQ(read(tmp.path() / name).complete, complete) << name;
    // Appending "" adds a trailing slash, after which filename() is empty. The suffix must still
    // be found.
    EXPECT_EQ(read(tmp.path() / name / "").complete, complete) << name << " with a trailing slash";
  }
}

// For users, either the file, even an empty one, or a non-empty array is enough. For checksums,
// the file counts even when the flag says false.
TEST(Inspect, UsersAndChecksumsByFileOrByJson) {
  struct Case {
    const char* what;
    bool users_file, checksums_file;
    std::string users_json, checksum_json;
    bool users, checksums;
  };
  const Case cases[] = {
      {"an empty users file", true, false, "null", "false", true, false},
      {"a users array", false, false, R"(["'a'@'%'"])", "null", true, false},
      {"an empty users array", false, false, "[]", "null", false, false},
      {"checksum true", false, false, "null", "true", false, true},
      {"a checksums file whatever the flag", false, true, "null", "false", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tavix_test::TempDir tmp;
    auto dump = dumpkit::sample();
    // The sample would otherwise bring its own users file, and the JSON cases would prove nothing.
    dump.users_file = false;
    dumpkit::write(tmp.path(), dump);
    if (c.users_file) dumpkit::write_file(tmp.path() / "@.users.sql", "");
    if (c.checksums_file) dumpkit::write_file(tmp.path() / "@.checksums.json", "{}");
    dumpkit::set_json(tmp.path() / "@.json", "", "users", c.users_json);
    dumpkit::set_json(tmp.path() / "@.json", "", "checksum", c.checksum_json);
    const auto info = read(tmp.path());
    EXPECT_EQ(info.users, c.users);
    EXPECT_EQ(info.checksums, c.checksums);
  }
}

TEST(Inspect, TablesByBytesThenNameWithUnknownSizesLast) {
  tavix_test::TempDir tmp;
  dumpkit::Dump d;
  d.schemas.push_back({"s",
                       {{"b", {"xx\n"}, 1, 0, {}},
                        {"a", {"xx\n"}, 1, 0, {}},
                        {"z", {"xxxxxx\n"}, 1, 0, {}},
                        {"m", {"x\n"}, 1, 0, {}},
                        {"c", {"x\n"}, 1, 0, {}}},
                       0,
                       0,
                       0,
                       0,
                       {}});
  dumpkit::write(tmp.path(), d);
  // Replaces the recorded sizes, leaving out m and c. That gives z with 7 first, a and b with 3
  // each by name, and then c and m, which have no size, by name.
  dumpkit::set_json(tmp.path() / "@.done.json", "tableDataBytes", "s", R"({"b": 3, "a": 3, "z": 7})");
  const auto info = read(tmp.path());
  std::vector<std::string> order;
  for (const auto& t : info.schemas.at(0).tables) order.push_back(t.name);
  EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "b", "c", "m"}));
}

// Neither kind of link is followed. Otherwise "big-outside" and the file below x would be counted
// twice.
TEST(DirSize, NestedFilesCountLinksDoNot) {
  tavix_test::TempDir tmp;
  dumpkit::write_file(tmp.path() / "a", "12345");
  fs::create_directories(tmp.path() / "x" / "y");
  dumpkit::write_file(tmp.path() / "x" / "y" / "b", "123");
  dumpkit::write_file(tmp.path() / "big-outside", std::string(100000, 'z'));
  fs::create_directory(tmp.path() / "d");
  fs::create_symlink(tmp.path() / "big-outside", tmp.path() / "d" / "link");
  fs::create_directory_symlink(tmp.path() / "x", tmp.path() / "d" / "dirlink");
  // This folder holds nothing but the two links.
  EXPECT_EQ(dir_size(tmp.path() / "d"), 0u);
  EXPECT_EQ(dir_size(tmp.path()), 5u + 3u + 100000u);
  // A folder that doesn't exist has size 0 and raises no error.
  EXPECT_EQ(dir_size(tmp.path() / "none"), 0u);
}

}  // namespace
