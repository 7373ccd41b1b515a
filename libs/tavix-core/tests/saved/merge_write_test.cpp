/*
 * Checks how several writers share one file without losing each other's changes. merge_json
 * compares a base with two descendants of it, mine and theirs. write_json_merged does this for a
 * file, with the base noted by note_seen or by its own previous write. write_merged leaves the
 * merging to a callback and keeps a stamp of the file it wrote, to tell whether the disk copy must
 * be read again.
 */
#include "tavix/saved/merge_write.hpp"

#include <fstream>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "test_support.hpp"

namespace saved = tavix_core::saved;
namespace json = tavix_core::json;
namespace fs = std::filesystem;

namespace {

// A text that doesn't parse is reported, and the test then goes on with a default Value.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(v).value() : json::Value();
}

TEST(MergeJson, KeepsWhatEachSideChanged) {
  struct Case {
    const char* name;
    const char* base;
    const char* mine;
    const char* theirs;
    const char* merged;
  };
  // A side that differs from the base wins over one that does not, and mine wins when both
  // changed. A change also beats a removal, whichever side made it. Objects are merged key by key:
  // in the nested case t1 changed only here and becomes [1,1], while t2 exists only in theirs and
  // is kept. Arrays are taken whole.
  constexpr Case kCases[] = {
      {"different keys", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})", R"({"a":2,"b":3})"},
      {"one key: mine", R"({"a":1})", R"({"a":2})", R"({"a":3})", R"({"a":2})"},
      {"unchanged here: theirs whole", R"({"a":1})", R"({"a":1})", R"({"x":[1]})", R"({"x":[1]})"},
      {"nested per key", R"({"p":{"t1":[0,0]}})", R"({"p":{"t1":[1,1]}})", R"({"p":{"t1":[0,0],"t2":[5,5]}})",
       R"({"p":{"t1":[1,1],"t2":[5,5]}})"},
      {"removed here", R"({"a":1,"b":2})", R"({"a":1})", R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3})"},
      {"removed here, changed there", R"({"a":0,"b":2})", R"({"a":0})", R"({"a":0,"b":5})", R"({"a":0,"b":5})"},
      {"added here after theirs", R"({})", R"({"n":1})", R"({"o":2})", R"({"o":2,"n":1})"},
      {"arrays whole", R"({"g":[1,2]})", R"({"g":[1,2,3]})", R"({"g":[0]})", R"({"g":[1,2,3]})"},
      {"removed there", R"({"a":1,"b":2})", R"({"a":5,"b":2})", R"({"a":1})", R"({"a":5})"},
      {"removed there, changed here", R"({"a":0,"b":2})", R"({"a":0,"b":3})", R"({"a":0})", R"({"a":0,"b":3})"},
      {"null is a value", R"({"v":[1]})", R"({"v":null})", R"({"v":[1],"w":1})", R"({"v":null,"w":1})"},
      {"not objects", "1", "2", "3", "2"},
  };
  for (const auto& c : kCases) {
    const json::Value merged = saved::merge_json(parsed(c.base), parsed(c.mine), parsed(c.theirs));
    // Both sides go through the same parser and writer, so the spacing in the table has no effect.
    EXPECT_EQ(json::to_compact(merged), json::to_compact(parsed(c.merged))) << c.name;
  }
}

// The store's reader and writer in the tests: any JSON, pretty.
std::optional<std::string> pretty(std::string_view text) {
  // No value means the text can't be read, which is what happens with "{broken" further down.
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  return json::to_pretty(*v);
}

TEST(WriteJsonMerged, TwoProcessesAddingKeysAtOnceLoseNothing) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "prefs.json";
  constexpr int kEach = 60;
  const int good = tavix_test::race_children(2, [&](int child) {
    // With an empty base, keys found on disk count as added by the other side and are kept.
    saved::note_seen(path, "{}");  // as read from a missing file
    json::Object mine;
    for (int i = 0; i < kEach; ++i) {
      // mine holds this child's keys only and never takes up the other's. The base must therefore
      // be this child's own last text: with the merged text as base, the other's keys would look
      // removed here and be dropped.
      mine.add(fmt::format("c{}-{}", child, i), i);
      if (!saved::write_json_merged(path, json::to_pretty(json::Value(mine)), pretty).ok()) return false;
    }
    return true;
  });
  ASSERT_EQ(good, 2);
  const json::Value file = parsed(tavix_test::read_text(path));
  ASSERT_TRUE(file.is_object());
  // The keys carry the child's number and can't clash, so two children with 60 each must leave
  // 120.
  EXPECT_EQ(file.as_object().size(), 2u * kEach);
}

TEST(WriteJsonMerged, WritesMineWholeWithoutABaseOrOverAnUnreadableFile) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "p.json";
  std::ofstream(path) << R"({"other": 1})";
  // Nothing noted: this process never read the file.
  ASSERT_TRUE(saved::write_json_merged(path, R"({"mine": 1})", pretty).ok());
  // The text is still in its compact form, so it was written as given, without a merge or pretty.
  EXPECT_EQ(tavix_test::read_text(path), R"({"mine": 1})");
  std::ofstream(path) << "{broken";
  ASSERT_TRUE(saved::write_json_merged(path, R"({"mine": 2})", pretty).ok());
  EXPECT_EQ(tavix_test::read_text(path), R"({"mine": 2})");
  // The noted base is what was written: the other side's key stays theirs.
  std::ofstream(path) << R"({"mine": 2, "other": 5})";
  ASSERT_TRUE(saved::write_json_merged(path, R"({"mine": 3})", pretty).ok());
  // This time a merge took place, and its result went through pretty.
  EXPECT_EQ(tavix_test::read_text(path), *pretty(R"({"mine": 3, "other": 5})"));
  EXPECT_TRUE(fs::exists(tmp.path() / "p.json.lock"));
}

// The read is skipped only while the file is the one this process wrote: a
// file another writer put in its place, even of the same size, is read.
TEST(WriteMerged, ReadsAgainOnlyWhenTheFileIsNotTheOneLastWritten) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "tabs.json";
  std::optional<saved::FileStamp> seen;
  // Each entry is the disk content passed to one merge call, so the length also counts the calls.
  std::vector<std::optional<std::string>> given;
  const auto write = [&](std::vector<std::string_view> mine, std::optional<std::string> merged) {
    const auto merge =
        [&](const std::optional<std::string>& on_disk) -> tavix_core::Result<std::optional<std::string>> {
      given.push_back(on_disk);
      return merged;
    };
    ASSERT_TRUE(saved::write_merged(path, mine, merge, seen).ok());
  };
  // The pieces are written one after another: "fi", "" and "rst" make "first". A merge that
  // returns no text means that mine is written.
  write({"fi", "", "rst"}, std::nullopt);  // missing: merge asked, mine written
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(tavix_test::read_text(path), "first");
  write({"mine2"}, "not asked");                         // unchanged since: no read, no merge
  ASSERT_TRUE(saved::write_atomic(path, "other").ok());  // another writer, same size
  // "mine2" and "other" are both 5 bytes long, so the size alone would not show the change. The
  // text the merge returns is written in place of "mine3".
  write({"mine3"}, "merged");
  // Two calls for three writes: the first found no file, the second found "other", and the write
  // of "mine2" asked nothing.
  EXPECT_EQ(given, (std::vector<std::optional<std::string>>{std::nullopt, "other"}));
  EXPECT_EQ(tavix_test::read_text(path), "merged");
  // A failed merge forgets the stamp.
  const auto refuse = [](const std::optional<std::string>&) -> tavix_core::Result<std::optional<std::string>> {
    return tavix_core::Error::message("no");
  };
  // The file has to differ from the last one written, or the merge would be skipped and could not
  // fail.
  ASSERT_TRUE(saved::write_atomic(path, "again").ok());
  const std::vector<std::string_view> pieces{"x"};
  EXPECT_FALSE(saved::write_merged(path, pieces, refuse, seen).ok());
  // Without a stamp the next write has to read the file again. The disk still holds the other
  // writer's text.
  EXPECT_FALSE(seen.has_value());
  EXPECT_EQ(tavix_test::read_text(path), "again");
}

}  // namespace
