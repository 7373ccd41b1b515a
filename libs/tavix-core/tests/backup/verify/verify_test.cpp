/*
 * Builds small dumps and folders in temporary directories, alters their files, and compares what
 * verify_dump, write_manifest and their helpers report with exact expected results. When a sealed
 * dump is damaged, the seal comes first, so that the manifest describes the intact files. Calls of
 * verify_dump go through within, on a separate thread with a time limit, so a read that blocks
 * ends the program. Tests that touch files do so in a TempDir of their own.
 */
#include "tavix/backup/verify.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <set>

#include "dumpkit.hpp"
#include "tavix/json/parse.hpp"
#include "test_support.hpp"
#include "watchdog.hpp"

namespace {

namespace fs = std::filesystem;
namespace verify = tavix_core::backup::verify;
using dumpkit::Mutation;
using ::testing::UnorderedElementsAreArray;

constexpr auto kLimit = std::chrono::seconds(20);
// The messages in kRows are built from this name. It must stay above kRows, because objects of one
// source file are initialised in the order of their definitions.
const std::string F = "shop@orders@0.tsv.zst";

// The lambda keeps references to the arguments although it runs on a detached thread. That works
// because within either waits for the result or ends the process, so this frame outlives the call.
verify::DumpVerify run(const fs::path& dir, bool full, unsigned threads = 4) {
  return within(kLimit, [&] { return verify::verify_dump(dir, full, threads, nullptr); });
}

struct Row {
  const char* what;
  Mutation mutation;
  bool sealed;  // the folder is sealed before the mutation
  std::vector<std::string> problems;
};

// Some damage is seen by two checks: a sealed file grown from 9 to 10 bytes fails on size and on
// digest, a same-size edit on the digest alone. Where the index says 231 and the metadata 15, the
// decoded 15 bytes are held against the metadata, so no second message follows. A manifest that
// does not parse gives no problem, and that dump passes.
const Row kRows[] = {
    {"no @.json", Mutation::RemoveAtJson, false, {"@.json is missing or unreadable"}},
    {"no @.done.json", Mutation::RemoveDoneJson, false, {"@.done.json is missing: the dump did not finish"}},
    {"a chunk gone", Mutation::RemoveChunk, false, {"chunk " + F + " is missing"}},
    {"an empty zstd chunk",
     Mutation::EmptyChunk,
     false,
     {"chunk " + F + " is empty", "chunk " + F + " is corrupt: the zstd stream ends inside a frame"}},
    {"the index disagrees but the size map wins the decode check",
     Mutation::IndexDisagrees,
     false,
     {"chunk " + F + ": index says 231 bytes, metadata says 15"}},
    {"a 7-byte index", Mutation::IndexTooShort, false, {"chunk " + F + ": unreadable index"}},
    {"database metadata gone", Mutation::RemoveSchemaJson, false, {"shop.json is missing"}},
    {"database DDL gone", Mutation::RemoveSchemaSql, false, {"shop.sql is missing"}},
    {"table metadata gone", Mutation::RemoveTableJson, false, {"shop@orders.json is missing"}},
    {"table DDL gone", Mutation::RemoveTableSql, false, {"shop@orders.sql is missing"}},
    {"a table without chunks", Mutation::DropCustomerChunks, false, {"no data chunks for `shop`.`customers`"}},
    {"a garbled zstd frame", Mutation::GarbleChunk, false, {"chunk " + F + " is corrupt: Unknown frame descriptor"}},
    {"a zstd frame cut short",
     Mutation::CutChunkShort,
     false,
     {"chunk " + F + " is corrupt: the zstd stream ends inside a frame"}},
    {"decoded size against the recorded size",
     Mutation::RecordedSizeWrong,
     false,
     {"chunk " + F + " decodes to 15 bytes, metadata says 22"}},
    {"a chunk name with ../", Mutation::ChunkNameEscapes, false, {"../outside.tsv is not a file of the dump folder"}},
    {"a basename with ../", Mutation::BasenameEscapes, false, {"../shop is not a file of the dump folder"}},
    {"a chunk that is a FIFO", Mutation::ChunkIsFifo, false, {F + " is not a regular file"}},
    {"a chunk linked to /dev/zero", Mutation::ChunkLinksToDevZero, false, {F + " is not a regular file"}},
    {"a sealed file gone", Mutation::RemoveSealedFile, true, {"@.users.sql is missing (listed in the manifest)"}},
    {"a sealed file grown",
     Mutation::GrowSealedFile,
     true,
     {"@.users.sql is 10 bytes, the manifest says 9", "@.users.sql is corrupt: SHA-256 differs from the manifest"}},
    {"a same-size edit", Mutation::SameSizeEdit, true, {"@.sql is corrupt: SHA-256 differs from the manifest"}},
    {"an uppercase digest", Mutation::ManifestUppercase, true, {"@.sql is corrupt: SHA-256 differs from the manifest"}},
    {"a manifest that is not JSON", Mutation::ManifestNotJson, true, {}},
    {"a manifest name with ../", Mutation::ManifestNameEscapes, true, {"../outside is not a file of the dump folder"}},
    {"a sealed file that is a FIFO", Mutation::SealedFileIsFifo, true, {"@.users.sql is not a regular file"}},
    {"a sealed file linked to /dev/zero", Mutation::SealedLinkToDevZero, true, {"@.users.sql is not a regular file"}},
};

TEST(VerifyDump, EachMutationGivesItsProblems) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    tavix_test::TempDir tmp;
    // One level down, so that ../outside.tsv and the like resolve inside the temporary directory.
    const fs::path dir = tmp.path() / "dump";
    dumpkit::write(dir, dumpkit::sample());
    // Sealed after the mutation, the manifest would record the damaged bytes as correct and no
    // digest would differ.
    if (row.sealed) {
      ASSERT_TRUE(verify::write_manifest(dir, 2, nullptr).ok());
    }
    dumpkit::mutate(dir, row.mutation);
    const auto got = run(dir, true);
    EXPECT_THAT(got.problems, UnorderedElementsAreArray(row.problems));
    EXPECT_EQ(got.ok, row.problems.empty());
  }
}

TEST(VerifyDump, AWholeDumpPassesAndCountsItsChunksAndRows) {
  tavix_test::TempDir tmp;
  dumpkit::write(tmp.path(), dumpkit::sample());
  const auto got = run(tmp.path(), true);
  EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
  EXPECT_EQ(got.chunks, 3u);
  EXPECT_EQ(got.decoded, 3u);
  EXPECT_EQ(got.decoded_bytes, 15u + 8u + 14u);
  EXPECT_EQ(got.rows, 5u);
  // Without a manifest sealed is empty. The sample-mode test expects 0 instead: there a manifest
  // exists, but nothing is hashed.
  EXPECT_FALSE(got.sealed.has_value());
  ASSERT_EQ(got.tables.size(), 2u);
  EXPECT_EQ(got.tables[0].table, "orders");
  EXPECT_EQ(got.tables[0].expected, 3u);
  EXPECT_EQ(got.tables[1].table, "customers");
  EXPECT_FALSE(got.tables[1].found.has_value());
}

TEST(VerifyDump, EarlyReturnsAndMissingMetadataLeaveNoTableChecks) {
  tavix_test::TempDir tmp;
  dumpkit::write(tmp.path(), dumpkit::sample());
  dumpkit::mutate(tmp.path(), Mutation::RemoveDoneJson);
  // Both files are gone, yet one message is expected: a missing @.json ends the verification
  // before @.done.json is reported.
  dumpkit::mutate(tmp.path(), Mutation::RemoveAtJson);
  auto got = run(tmp.path(), true);
  EXPECT_THAT(got.problems, ::testing::ElementsAre("@.json is missing or unreadable"));
  EXPECT_TRUE(got.tables.empty());
  EXPECT_FALSE(got.ok);

  tavix_test::TempDir other;
  dumpkit::write(other.path(), dumpkit::sample());
  dumpkit::mutate(other.path(), Mutation::RemoveSchemaJson);
  EXPECT_TRUE(run(other.path(), true).tables.empty());
}

TEST(VerifyDump, AMissingChunkIsNotDecodedNorCounted) {
  tavix_test::TempDir tmp;
  dumpkit::write(tmp.path(), dumpkit::sample());
  dumpkit::mutate(tmp.path(), Mutation::RemoveChunk);
  std::atomic<std::uint64_t> last_done{0}, calls{0};
  const auto got = within(kLimit, [&] {
    return verify::verify_dump(tmp.path(), true, 3, [&](std::uint64_t done, std::uint64_t total) {
      // The missing chunk still counts in total but brings no progress call, so done ends at 2 of
      // 3. A caller must not wait for done to reach total.
      EXPECT_EQ(total, 3u);
      last_done = std::max<std::uint64_t>(last_done, done);
      ++calls;
    });
  });
  EXPECT_EQ(got.decoded, 2u);
  EXPECT_EQ(last_done.load(), 2u);
  EXPECT_EQ(calls.load(), 2u);
}

TEST(VerifyDump, DdlOnlyDumpsExpectDataOnlyWhereMetadataSaysSo) {
  tavix_test::TempDir tmp;
  auto dump = dumpkit::sample();
  dump.ddl_only = true;
  dumpkit::write(tmp.path(), dump);
  // With ddl_only set the loss of this file goes unreported, while in a plain dump it is one of
  // the kRows problems.
  fs::remove(tmp.path() / "shop@orders.sql");
  EXPECT_TRUE(run(tmp.path(), true).problems.empty());
  // Turning on includesData for one table makes that table's missing chunks a problem; orders
  // stays unmentioned.
  dumpkit::set_json(tmp.path() / "shop@customers.json", "", "includesData", "true");
  EXPECT_THAT(run(tmp.path(), true).problems, ::testing::ElementsAre("no data chunks for `shop`.`customers`"));
}

TEST(VerifyDump, AnEmptyUncompressedTableIsOneEmptyChunk) {
  for (auto codec : {dumpkit::Codec::None, dumpkit::Codec::Zstd, dumpkit::Codec::Gzip}) {
    tavix_test::TempDir tmp;
    auto dump = dumpkit::sample(codec);
    // One chunk with an empty text. Uncompressed that is a file of zero bytes, which passes
    // because the metadata records no bytes for it either.
    dump.schemas[0].tables.push_back({"nothing", {""}, 0, 0, {}});
    dumpkit::write(tmp.path(), dump);
    for (bool full : {true, false}) {
      const auto got = run(tmp.path(), full);
      EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
    }
  }
  // Recorded with bytes, the same empty file is a fault.
  tavix_test::TempDir tmp;
  auto dump = dumpkit::sample(dumpkit::Codec::None);
  dumpkit::write(tmp.path(), dump);
  fs::resize_file(tmp.path() / "shop@orders@0.tsv", 0);
  EXPECT_THAT(run(tmp.path(), true).problems, ::testing::Contains("chunk shop@orders@0.tsv is empty"));
}

// A dump of many chunks with a few faults, for mode and thread comparisons.
fs::path many_chunks(const fs::path& dir, std::size_t tables, std::size_t chunks) {
  dumpkit::Dump d;
  dumpkit::Schema s{"big", {}, 0, 0, 0, 0, {}};
  // Chunk c of table t is 100 + 7t + c copies of one letter and a newline, so chunk 0 of t1 has
  // 108 bytes. The longest text is in the last chunk of the last table.
  for (std::size_t t = 0; t < tables; ++t) {
    dumpkit::Table table{"t" + std::to_string(t), {}, chunks, 0, {}};
    for (std::size_t c = 0; c < chunks; ++c)
      table.chunks.push_back(std::string(100 + t * 7 + c, 'a' + (c % 26)) + "\n");
    s.tables.push_back(table);
  }
  d.schemas.push_back(s);
  dumpkit::write(dir, d);
  return dir;
}

TEST(VerifyDump, OneAndEightThreadsAgree) {
  tavix_test::TempDir tmp;
  const fs::path dir = many_chunks(tmp.path(), 6, 5);
  ASSERT_TRUE(verify::write_manifest(dir, 8, nullptr).ok());
  // The cut to 5 bytes breaks a frame, while the next line puts in an intact frame with the wrong
  // text: 6 bytes where 133 were recorded.
  fs::resize_file(dir / "big@t1@0.tsv.zst", 5);
  dumpkit::write_file(dir / "big@t4@@4.tsv.zst", dumpkit::encode(dumpkit::Codec::Zstd, "short\n"));
  const auto one = run(dir, true, 1);
  const auto eight = run(dir, true, 8);
  EXPECT_THAT(eight.problems, UnorderedElementsAreArray(one.problems));
  EXPECT_EQ(one.problems.size(), 6u);  // per damaged chunk: its decode, its length and its digest
  EXPECT_EQ(eight.decoded, one.decoded);
  EXPECT_EQ(eight.decoded_bytes, one.decoded_bytes);
  EXPECT_EQ(eight.tables, one.tables);
  EXPECT_EQ(eight.sealed, one.sealed);
  EXPECT_EQ(one.decoded, 30u);
}

TEST(VerifyDump, SampleModeDecodesAtMostElevenChunksAndHashesNothing) {
  tavix_test::TempDir tmp;
  const fs::path dir = many_chunks(tmp.path(), 10, 10);
  ASSERT_TRUE(verify::write_manifest(dir, 4, nullptr).ok());
  // Full mode reports this edit through the digest. Sample mode does not hash, so ok stays true: a
  // passing sample does not show that the files match the manifest.
  dumpkit::mutate(dir, Mutation::SameSizeEdit);
  const auto got = run(dir, false, 4);
  EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
  EXPECT_EQ(got.chunks, 100u);
  // Ten spread positions plus the largest chunk, which here is one of the ten, hence 10 and not
  // 11.
  EXPECT_EQ(got.decoded, 10u);
  EXPECT_EQ(got.sealed, 0u);
}

TEST(SampleIndices, CoverFirstLastLargestAndNinths) {
  struct Case {
    std::size_t n;
    std::vector<std::size_t> want;
  };
  // The positions are i * (n - 1) / 9 for i from 0 to 9, rounded to the nearest, ascending and
  // without repeats. For n = 20, i = 5 gives 95 / 9 = 10.56, so 11. Among equal sizes the last
  // counts as the largest, and it is already chosen, so no extra index appears.
  const Case cases[] = {
      {1, {0}},
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {11, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
      {20, {0, 2, 4, 6, 8, 11, 13, 15, 17, 19}},
      {100, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(verify::sample_indices(std::vector<std::uint64_t>(c.n, 5)), c.want);
  }
  std::vector<std::uint64_t> sizes(20, 5);
  sizes[5] = 9;
  EXPECT_EQ(verify::sample_indices(sizes), (std::vector<std::size_t>{0, 2, 4, 5, 6, 8, 11, 13, 15, 17, 19}));
  sizes[12] = 9;  // a tie: the later one
  EXPECT_EQ(verify::sample_indices(sizes), (std::vector<std::size_t>{0, 2, 4, 6, 8, 11, 12, 13, 15, 17, 19}));
  EXPECT_TRUE(verify::sample_indices({}).empty());
}

TEST(Parallel, WorkerCountsAndCompletionOfEveryItem) {
  struct Case {
    unsigned threads;
    std::size_t items;
    unsigned want;
  };
  // The result is the smallest of threads, items and 32, but at least 1: 64 threads over 1000
  // items give 32, and 0 threads or 0 items still give one worker.
  for (const auto& c : {Case{0, 100, 1}, Case{8, 3, 3}, Case{8, 1000, 8}, Case{64, 1000, 32}, Case{4, 0, 1}}) {
    EXPECT_EQ(verify::worker_count(c.threads, c.items), c.want) << c.threads << " over " << c.items;
  }
  std::vector<int> items(500);
  for (int i = 0; i < 500; ++i) items[i] = i;
  std::atomic<std::uint64_t> calls{0};
  auto out = verify::parallel(
      items, 8,
      [&](std::uint64_t, std::uint64_t total) {
        EXPECT_EQ(total, 500u);
        ++calls;
      },
      [](int i) { return i * 2; });
  // Workers may finish in any order, so the results are sorted before the comparison.
  std::sort(out.begin(), out.end());
  ASSERT_EQ(out.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(out[i], i * 2);
  EXPECT_EQ(calls.load(), 500u);
  bool called = false;
  EXPECT_TRUE(verify::parallel(
                  std::vector<int>{}, 4, [&](auto, auto) { called = true; }, [](int i) { return i; })
                  .empty());
  EXPECT_FALSE(called);
}

TEST(Manifest, RoundTripsAndLeavesOutItselfLinksAndFolders) {
  tavix_test::TempDir tmp;
  const fs::path& dir = tmp.path();
  dumpkit::write_file(dir / "b.txt", "hello");
  dumpkit::write_file(dir / "a.txt", "");
  // The folder is not walked and the link is not followed, which leaves two files to seal.
  fs::create_directory(dir / "sub");
  dumpkit::write_file(dir / "sub" / "inner", "x");
  fs::create_symlink(dir / "b.txt", dir / "link");
  auto sealed = verify::write_manifest(dir, 4, nullptr);
  ASSERT_TRUE(sealed.ok()) << sealed.error().text();
  EXPECT_EQ(sealed.value(), 2u);
  const std::string text = dumpkit::read_file(dir / "@.tavix-manifest.json");
  // Compared byte for byte: names are sorted although b.txt was written first, and no newline ends
  // the text.
  EXPECT_EQ(text,
            "{\n  \"algorithm\": \"sha256\",\n  \"files\": {\n    \"a.txt\": {\n      \"size\": 0,\n      \"sha256\": "
            "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"\n    },\n    \"b.txt\": {\n      "
            "\"size\": 5,\n      \"sha256\": \"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\"\n  "
            "  }\n  }\n}");
  // Sealing again leaves the old manifest out and overwrites it.
  EXPECT_EQ(verify::write_manifest(dir, 1, nullptr).value(), 2u);
  EXPECT_EQ(dumpkit::read_file(dir / "@.tavix-manifest.json"), text);
  auto entries = verify::manifest_entries(*verify::read_json(dir / "@.tavix-manifest.json"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].first, "b.txt");
  EXPECT_EQ(entries[1].second.size, 5u);
}

TEST(Manifest, TemporariesOfItsWriteAreNotDumpFiles) {
  tavix_test::TempDir tmp;
  const fs::path& dir = tmp.path();
  const std::string gone = "@.tavix-manifest.tmp-" + std::to_string(tavix_test::gone_pid());
  // The number at the end of the name is the writer's process id. The parent of this test is still
  // running, so its id marks a temporary that must survive the sweep.
  const std::string live = "@.tavix-manifest.tmp-" + std::to_string(::getppid());
  for (const auto& name : {std::string("a.txt"), gone, live}) dumpkit::write_file(dir / name, "x");
  EXPECT_EQ(verify::dump_files(dir), std::vector<std::string>{"a.txt"});
  ASSERT_EQ(verify::write_manifest(dir, 1, nullptr).value(), 1u);
  EXPECT_FALSE(fs::exists(dir / gone)) << "a killed writer's temporary is swept";
  EXPECT_TRUE(fs::exists(dir / live)) << "a running writer's stays";
}

TEST(Manifest, IsWrittenWithTheDumpFilesMode) {
  tavix_test::TempDir tmp;
  dumpkit::write_file(tmp.path() / "x", "1");
  // The umask belongs to the whole process, so it is pinned for the write and put back afterwards.
  // Mode 0666 without 022 is 0644; a file left with the owner-only mode of mkstemp would fail
  // here.
  const mode_t old = ::umask(022);
  ASSERT_TRUE(verify::write_manifest(tmp.path(), 1, nullptr).ok());
  ::umask(old);
  const auto perms = fs::status(tmp.path() / "@.tavix-manifest.json").permissions();
  EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(Manifest, EntriesOfBothShapesAndSkippedOnes) {
  auto v = tavix_core::json::parse(R"({"files": {"a": [3, "ab"], "b": {"sha256": "cd", "size": 4, "x": 1},
    "c": {"size": -1, "sha256": "x"}, "d": ["x", 3], "e": 7}})")
               .value();
  // An entry is either an array of size and digest or an object, where key order and extra keys do
  // not matter. A negative size, swapped types or a bare number drop that entry without an error.
  auto got = verify::manifest_entries(v);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<std::string, verify::ManifestEntry>{"a", {3, "ab"}}));
  EXPECT_EQ(got[1], (std::pair<std::string, verify::ManifestEntry>{"b", {4, "cd"}}));
}

// The unreadable-file case; an empty text when everything held.
std::string unreadable_file_case() {
  // Failures come back as text instead of through EXPECT, because this may run in a child process,
  // where the exit code decides the outcome.
  tavix_test::TempDir tmp;
  dumpkit::write_file(tmp.path() / "locked", "1");
  fs::permissions(tmp.path() / "locked", fs::perms::none);
  auto r = verify::write_manifest(tmp.path(), 2, nullptr);
  if (r.ok()) return "the seal was written over an unreadable file";
  if (r.error().text() != "hashing the dump failed: Permission denied") return r.error().text();
  if (fs::exists(tmp.path() / "@.tavix-manifest.json")) return "a manifest was left";
  // A sealed file that can no longer be read is a problem in full mode.
  fs::permissions(tmp.path() / "locked", fs::perms::owner_read);
  if (!verify::write_manifest(tmp.path(), 2, nullptr).ok()) return "the readable file was not sealed";
  fs::permissions(tmp.path() / "locked", fs::perms::none);
  // The dump is added after the seal because verification stops early without @.json and would not
  // reach the manifest's entries.
  dumpkit::write(tmp.path(), dumpkit::sample());
  auto got = run(tmp.path(), true);
  for (const auto& p : got.problems)
    if (p == "locked can't be read: Permission denied") return {};
  return "the unreadable file was not reported";
}

TEST(Manifest, AnUnreadableFileFailsTheSeal) {
  // Permission bits do not hold root back. The child drops its group before its user, since
  // without root it could no longer change the group, and it makes its own TempDir afterwards, so
  // it owns the files it locks. It exits with 0 on success, 1 on a failed case and 2 if the drop
  // fails.
  if (::geteuid() != 0) {
    EXPECT_EQ(unreadable_file_case(), "");
    return;
  }
  // Root reads every file: the case runs in a child that is nobody.
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
        const std::string failure = unreadable_file_case();
        if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
