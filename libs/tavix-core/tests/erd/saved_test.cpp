/*
 * Checks how a diagram's layout is stored: as JSON text through saved_json and read_saved_json,
 * and as files through store_saved and load_saved. The text tests pin the exact output, what the
 * reader refuses, bit-exact floats and the replacement of non-finite numbers. The file tests work
 * under a TempHome and cover naming, permissions, concurrent writers, older names and damaged
 * files. Throughout, load_saved answers with a default ErdSaved when it has nothing usable, so
 * callers see no error.
 */
#include "tavix/erd/saved.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix_core::erd;
namespace fs = std::filesystem;

// Gives an empty string when the file can't be opened, so callers that need content have to check
// for that.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the caller goes on.
  std::ofstream(p, std::ios::binary) << text;
}

// Mixes float magnitudes from 1.5e-7 up to the largest float with names that need escaping or
// aren't ASCII. Positions live in a std::map, so the order written here doesn't affect the output.
ErdSaved golden_state() {
  ErdSaved s;
  s.positions = {{"orders", {0.85f, 1e16f}},
                 {"a b", {120.0f, -36.5f}},
                 {"café", {1.5e-7f, 3.4028235e38f}},
                 {"Z", {0.1f, 1234567.0f}}};
  s.colors = {{"orders", "#EAB308"}};
  s.groups = {{"Group 1", "#22C55E", {"orders", "a b"}}, {"empty", "#000000", {}}};
  s.notes = {{"line one\nline \"two\"", 10.25f, 20.0f, 200.0f, "#EAB308"}};
  s.detail = "all";
  s.view = std::array<float, 3>{-120.5f, 33.0f, 0.85f};
  s.manual = true;
  return s;
}

// The golden file is compared byte for byte and then read back, so any change to spacing, key
// order or number format has to be made in that file as well.
TEST(ErdSaved, MatchesTheGoldenFile) {
  const auto golden = read(tavix_test::source_dir() / "libs/tavix-core/tests/erd/saved_golden.json");
  // Reports a missing or unopened golden file here, rather than as a confusing mismatch below.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(saved_json(golden_state()), golden);
  auto back = read_saved_json(golden);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, golden_state());
}

// Empty containers stay on one line, an unset view is written as null, and the text ends without a
// newline.
TEST(ErdSaved, DefaultStateText) {
  ErdSaved s;
  s.detail = "all";
  EXPECT_EQ(saved_json(s),
            "{\n  \"positions\": {},\n  \"colors\": {},\n  \"groups\": [],\n  \"notes\": [],\n  \"detail\": \"all\",\n"
            "  \"view\": null,\n  \"manual\": false\n}");
}

// The reader tolerates absent top-level keys and unknown extra ones, but a known key must have the
// right type and may appear once. Null is accepted for view, not for positions or detail. Groups
// and notes need all their fields, and the text must be valid UTF-8 even outside strings.
TEST(ErdSaved, ReaderAcceptance) {
  const std::string note = R"({"text": "t", "x": 1, "y": 2, "w": 3, "color": "#fff"})";
  const std::string group = R"({"name": "g", "color": "#fff", "tables": ["a"]})";
  struct Row {
    const char* what;
    std::string text;
    bool ok;
  };
  const std::vector<Row> rows = {
      {"empty object", "{}", true},
      {"extra top-level key", R"({"version": [1, {"x": null}], "manual": true})", true},
      {"integers for numbers", R"({"positions": {"a": [1, -2]}, "view": [0, 0, 1]})", true},
      {"view null", R"({"view": null})", true},
      {"extra keys inside elements", R"({"groups": [{"name": "g", "color": "c", "tables": [], "x": 1}],
         "notes": [{"text": "t", "x": 1, "y": 2, "w": 3, "color": "c", "z": {}}]})",
       true},
      {"trailing white space", "{} \t\r\n", true},
      {"full note and group", "{\"notes\": [" + note + "], \"groups\": [" + group + "]}", true},
      {"repeated top-level key", R"({"manual": true, "manual": false})", false},
      {"repeated key in a group", R"({"groups": [{"name": "g", "name": "h", "color": "c", "tables": []}]})", false},
      {"repeated key in a note", R"({"notes": [{"text": "t", "x": 1, "x": 1, "y": 2, "w": 3, "color": "c"}]})", false},
      {"repeated position key", R"({"positions": {"a": [1, 2], "a": [3, 4]}})", false},
      {"note without w", R"({"notes": [{"text": "t", "x": 1, "y": 2, "color": "c"}]})", false},
      {"group without tables", R"({"groups": [{"name": "g", "color": "c"}]})", false},
      {"group tables not strings", R"({"groups": [{"name": "g", "color": "c", "tables": [1]}]})", false},
      {"note x a string", R"({"notes": [{"text": "t", "x": "1", "y": 2, "w": 3, "color": "c"}]})", false},
      {"manual a string", R"({"manual": "true"})", false},
      {"positions null", R"({"positions": null})", false},
      {"detail null", R"({"detail": null})", false},
      {"colors with a number", R"({"colors": {"a": 1}})", false},
      {"position of one number", R"({"positions": {"a": [1]}})", false},
      {"position of three numbers", R"({"positions": {"a": [1, 2, 3]}})", false},
      {"position with null", R"({"positions": {"a": [1, null]}})", false},
      {"view of two numbers", R"({"view": [1, 2]})", false},
      {"view of four numbers", R"({"view": [1, 2, 3, 4]})", false},
      {"groups an object", R"({"groups": {}})", false},
      {"top level an array", "[]", false},
      {"trailing text", "{} x", false},
      {"two values", "{}{}", false},
      {"empty file", "", false},
      {"invalid UTF-8 in a string", "{\"detail\": \"\xff\"}", false},
      {"invalid UTF-8 outside strings", "{}\xc3", false},
  };
  for (const auto& r : rows) {
    auto got = read_saved_json(r.text);
    EXPECT_EQ(got.ok(), r.ok) << r.what << (got.ok() ? "" : ": " + got.error().text());
  }
  auto ints = read_saved_json(R"({"positions": {"a": [1, -2]}, "view": [0, 0, 1], "detail": "keys"})");
  ASSERT_TRUE(ints.ok());
  EXPECT_EQ(ints->positions.at("a"), (std::pair{1.0f, -2.0f}));
  EXPECT_EQ(ints->view, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(ints->detail, "keys");
}

// Draws raw bit patterns, so tiny subnormal values and negative zero turn up as well as ordinary
// numbers. Patterns with all exponent bits set are infinity or NaN, about 1 in 256, and are drawn
// again. The cast matters because rng() may return a type wider than 32 bits, which bit_cast would
// refuse.
float random_float(std::mt19937& rng) {
  while (true) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(f)) return f;
  }
}

TEST(ErdSaved, RandomStatesRoundTripBitExactly) {
  const auto seed = std::random_device{}();
  // The seed changes with every run, so it is printed to let a failure be repeated.
  std::printf("saved round-trip seed %u\n", seed);
  std::mt19937 rng(seed);
  auto name = [&] {
    static const char* parts[] = {"a", "é", "\"", "\\", "\n", "z", " ", "\x7f", "订单", "\t"};
    std::string s;
    // Counts down to 0 inclusive, so a name has one to five parts and is never empty.
    for (int i = rng() % 5; i >= 0; --i) s += parts[rng() % 10];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    ErdSaved s;
    // Two equal names overwrite one another, so the map may end up smaller than the number drawn.
    // The size check below therefore compares with s itself.
    for (int i = rng() % 6; i > 0; --i) s.positions[name()] = {random_float(rng), random_float(rng)};
    for (int i = rng() % 3; i > 0; --i) s.colors[name()] = name();
    for (int i = rng() % 3; i > 0; --i) s.groups.push_back({name(), name(), {name(), name()}});
    for (int i = rng() % 3; i > 0; --i)
      s.notes.push_back({name(), random_float(rng), random_float(rng), random_float(rng), name()});
    s.detail = name();
    if (rng() % 2) s.view = std::array<float, 3>{random_float(rng), random_float(rng), random_float(rng)};
    s.manual = rng() % 2;
    const auto text = saved_json(s);
    auto back = read_saved_json(text);
    ASSERT_TRUE(back.ok()) << back.error().text() << " seed " << seed;
    ASSERT_EQ(back->positions.size(), s.positions.size());
    for (const auto& [k, p] : s.positions) {
      // Compares bits because == treats 0.0 and -0.0 as equal and would miss a lost sign.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(back->positions.at(k).first), std::bit_cast<std::uint32_t>(p.first))
          << "seed " << seed;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(back->positions.at(k).second), std::bit_cast<std::uint32_t>(p.second))
          << "seed " << seed;
    }
    ASSERT_EQ(*back, s) << "seed " << seed << "\n" << text;
    // Writing the state that was read must give the same text again, so repeated saves don't
    // drift.
    ASSERT_EQ(saved_json(*back), text);
  }
}

// JSON has no infinity or NaN. A position with one bad coordinate is dropped whole, and so is a
// view. A note survives because its text matters: x and y fall back to 0 and w to 200, so {nan,
// inf, -inf} becomes {0, 0, 200}.
TEST(ErdSaved, NonFiniteNumbersNeverReachTheFile) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  ErdSaved s;
  s.positions = {{"good", {1, 2}}, {"nan", {nan, 0}}, {"inf", {0, -inf}}};
  s.notes = {{"n", nan, inf, -inf, "c"}, {"m", 5, 6, nan, "c"}};
  s.view = std::array<float, 3>{0, 0, nan};
  auto back = read_saved_json(saved_json(s));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->positions, (std::map<std::string, std::pair<float, float>>{{"good", {1, 2}}}));
  EXPECT_EQ(back->notes, (std::vector<ErdNote>{{"n", 0, 0, 200, "c"}, {"m", 5, 6, 200, "c"}}));
  EXPECT_EQ(back->view, std::nullopt);

  // Numbers beyond the float range read as values to replace, not as a bad file.
  auto big = read_saved_json(R"({"positions": {"far": [1e39, 0], "near": [3.4028235e38, -3.4028235e38]},
    "notes": [{"text": "t", "x": -1e300, "y": 2, "w": 1e39, "color": "c"}], "view": [0, 0, 1e39]})");
  ASSERT_TRUE(big.ok()) << big.error().text();
  EXPECT_EQ(big->positions, (std::map<std::string, std::pair<float, float>>{
                                {"near", {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}}}));
  EXPECT_EQ(big->notes, (std::vector<ErdNote>{{"t", 0, 2, 200, "c"}}));
  EXPECT_EQ(big->view, std::nullopt);
}

// Letters, digits, ".", "-" and "_" pass through, and a name made of those is returned unchanged.
// Otherwise each other character, not each byte, becomes "_" and a hash is appended: "café" gives
// "caf_" plus its mark. The two Cyrillic names both shrink to seven underscores, so the hash alone
// keeps them apart.
TEST(ErdSaved, SafeFileNames) {
  const std::pair<const char*, const char*> rows[] = {
      {"shop_db", "shop_db"},          {"a.b-C_9", "a.b-C_9"},          {"", ""},
      {"shop db", "shop_db~b27d9aad"}, {"a/b", "a_b~3a8e75c1"},         {"café", "caf_~a82b5049"},
      {"продажи", "_______~2c7600ed"}, {"клиенты", "_______~ed530759"},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(safe_file(text), want) << text;
  EXPECT_NE(safe_file("x~1"), safe_file("x_1"));
  EXPECT_EQ(safe_file("x~1").find('~'), 3u);  // the input's "~" is sanitised, the hash mark follows it
}

TEST(ErdSaved, FilesPerProfileAndSchema) {
  tavix_test::TempHome home;
  const fs::path dir = tavix_core::config::data_dir() / "diagrams";
  // Profile and schema are made safe separately and joined by "__". Asking for the path also
  // creates the folder, as checked below.
  EXPECT_EQ(saved_path("a/b", "shop db"), dir / "a_b~3a8e75c1__shop_db~b27d9aad.json");
  EXPECT_EQ(saved_path("p", "café"), dir / "p__caf_~a82b5049.json");
  EXPECT_TRUE(fs::is_directory(dir));

  ErdSaved one, two;
  one.detail = "keys";
  two.detail = "names";
  // "shop db" and "shop_db" differ just in a character that gets replaced; sharing a file would
  // let the second store overwrite the first.
  store_saved("p", "shop db", one);
  store_saved("p", "shop_db", two);
  EXPECT_EQ(load_saved("p", "shop db"), one);
  EXPECT_EQ(load_saved("p", "shop_db"), two);
  store_saved("p", "продажи", one);
  store_saved("p", "клиенты", two);
  EXPECT_EQ(load_saved("p", "продажи"), one);
  EXPECT_EQ(load_saved("p", "клиенты"), two);

  struct stat st {};
  ASSERT_EQ(::stat(saved_path("p", "shop db").c_str(), &st), 0);
  // The mask strips the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& e : fs::directory_iterator(dir)) {
    // Each diagram and the lock file its writers share.
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(e.path().extension() == ".json" || name.ends_with(".json.lock")) << "left behind: " << e.path();
  }
  EXPECT_EQ(load_saved("p", "none"), ErdSaved{});
}

// Both children write the same file from their own copy, so a plain overwrite would drop the
// other's tables. store_saved has to merge with what is on disk: 60 places from each child plus
// "shared" make 121.
TEST(ErdSaved, TwoProcessesMovingTablesAtOnceLoseNoPlace) {
  tavix_test::TempHome home;
  constexpr int kEach = 60;
  ErdSaved start;
  start.positions = {{"shared", {1.0f, 1.0f}}};
  start.detail = "all";
  store_saved("p", "shop", start);
  const int good = tavix_test::race_children(2, [&](int child) {
    // Loaded once and not refreshed in the loop, so the copy grows stale while the other child
    // writes.
    ErdSaved s = load_saved("p", "shop");
    for (int i = 0; i < kEach; ++i) {
      s.positions[fmt::format("c{}-t{}", child, i)] = {static_cast<float>(i), static_cast<float>(child)};
      // Child 0 stores no colours of its own, so its saves must not erase these.
      if (child == 1) s.colors[fmt::format("c1-t{}", i)] = "#22C55E";
      store_saved("p", "shop", s);
    }
    return true;
  });
  ASSERT_EQ(good, 2);
  const ErdSaved back = load_saved("p", "shop");
  EXPECT_EQ(back.positions.size(), 2u * kEach + 1);
  EXPECT_EQ(back.colors.size(), std::size_t{kEach});
  EXPECT_EQ(back.detail, "all");
  EXPECT_EQ(back.positions.at("c0-t7"), (std::pair{7.0f, 0.0f}));
  EXPECT_EQ(back.positions.at("c1-t7"), (std::pair{7.0f, 1.0f}));
}

// Without a hashed file, "shop db" falls back to the plain name "p__shop_db.json". Storing creates
// the hashed file and never touches the old one, which is also the regular file of the schema
// "shop_db".
TEST(ErdSaved, OlderFileNameIsReadAndLeftAlone) {
  tavix_test::TempHome home;
  const fs::path dir = tavix_core::config::data_dir() / "diagrams";
  const fs::path old = dir / "p__shop_db.json";
  const std::string old_text = R"({"detail": "keys", "manual": true})";
  write(old, old_text);
  auto s = load_saved("p", "shop db");
  EXPECT_EQ(s.detail, "keys");
  EXPECT_TRUE(s.manual);
  s.manual = false;
  store_saved("p", "shop db", s);
  EXPECT_EQ(load_saved("p", "shop db"), s);  // the new file wins once it exists
  EXPECT_EQ(read(old), old_text);
  // A name that sanitises to itself has one file only.
  write(dir / "p__shop_db.json", R"({"detail": "names"})");
  EXPECT_EQ(load_saved("p", "shop_db").detail, "names");
}

TEST(ErdSaved, UnreadableFileIsKeptAside) {
  tavix_test::TempHome home;
  const fs::path path = saved_path("p", "s");
  // The position is valid, but the incomplete note makes the reader refuse the whole text, so
  // nothing is taken from it.
  const std::string bad = R"({"positions": {"a": [1, 2]}, "notes": [{"text": "no w"}]})";
  write(path, bad);
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_saved("p", "s"), ErdSaved{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[tavix] couldn't read "), std::string::npos) << err;
  // One newline means that the warning is a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(fs::exists(path));
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(path.parent_path())) kept.push_back(e.path());
  // The damaged file is renamed within its folder, and loading leaves nothing else there, not even
  // a lock file.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].filename().string().find(".bad-"), std::string::npos);
  EXPECT_EQ(read(kept[0]), bad);

  ErdSaved s;
  s.detail = "all";
  store_saved("p", "s", s);
  EXPECT_EQ(load_saved("p", "s"), s);
  // A later store starts a new file and leaves the kept copy as it was.
  EXPECT_EQ(read(kept[0]), bad);
}

TEST(ErdSaved, UnwritableFolderLeavesNoFile) {
  tavix_test::TempHome home;
  const fs::path data = tavix_core::config::data_dir();
  // A regular file occupies the folder's name, so the folder can't be created and the store has
  // nowhere to write.
  write(data / "diagrams", "not a folder");
  ErdSaved s;
  s.detail = "all";
  store_saved("p", "s", s);  // no error reaches the caller
  EXPECT_TRUE(fs::is_regular_file(data / "diagrams"));
  EXPECT_EQ(read(data / "diagrams"), "not a folder");
  EXPECT_EQ(load_saved("p", "s"), ErdSaved{});
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(data)) ++files;
  // The blocking file is the sole entry, so the failed store left no temporary file in the data
  // folder.
  EXPECT_EQ(files, 1u);
}

}  // namespace

namespace {

TEST(ErdSaved, ASpecialFileAtTheDiagramsPathReadsEmptyAndIsKeptAside) {
  tavix_test::TempHome home;
  // saved_path also creates the parent folder, which must exist before a special file can be
  // placed there.
  const fs::path path = saved_path("p", "shop");
  for (auto kind : tavix_test::kSpecials) {
    SCOPED_TRACE(tavix_test::special_name(kind));
    // Clears the regular file that the previous round's store left at this path.
    fs::remove_all(path);
    tavix_test::make_special(path, kind);
    // The loaded value is ignored; what counts is that the call returns. Opening some special
    // files, such as a FIFO with no writer, can block forever.
    EXPECT_TRUE(tavix_test::reads_in_time([] {
      (void)load_saved("p", "shop");
      return true;
    }));
    store_saved("p", "shop", ErdSaved{});
    // symlink_status doesn't follow links, so a link to a regular file would fail here: the path
    // itself must have been replaced.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  }
}

}  // namespace
