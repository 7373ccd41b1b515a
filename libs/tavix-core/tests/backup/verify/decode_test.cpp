// Decoding chunks: gzip members and checksums, raw chunks, digests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dumpkit.hpp"
#include "tavix/backup/verify.hpp"
#include "test_support.hpp"
#include "watchdog.hpp"

namespace {

namespace fs = std::filesystem;
namespace verify = tavix_core::backup::verify;
using dumpkit::Codec;

// A gzip sample dump whose first orders chunk is replaced by `bytes`, with
// its recorded size and index set to `decoded`.
fs::path with_first_chunk(const fs::path& dir, const std::string& bytes, std::uint64_t decoded) {
  dumpkit::write(dir, dumpkit::sample(Codec::Gzip));
  const std::string name = dumpkit::first_chunk(Codec::Gzip);
  dumpkit::write_file(dir / name, bytes);
  // The recorded size and the index must both agree with `decoded`, otherwise the check would
  // report a size mismatch besides the damage a test is after.
  dumpkit::set_json(dir / "@.done.json", "chunkFileBytes", name, std::to_string(decoded));
  std::string idx(8, '\0');
  // The index is big-endian, lowest byte last: 20004 is 0x4E24, so idx[6] gets 0x4E, idx[7] gets
  // 0x24 and the rest stay zero.
  for (int i = 0; i < 8; ++i) idx[7 - i] = static_cast<char>((decoded >> (8 * i)) & 0xff);
  dumpkit::write_file(dir / (name + ".idx"), idx);
  return dir;
}

verify::DumpVerify full(const fs::path& dir) {
  // Runs under a limit of 20 seconds, because a decoding loop that stops advancing would otherwise
  // never return.
  return within(std::chrono::seconds(20), [&] { return verify::verify_dump(dir, true, 2, nullptr); });
}

TEST(Decode, EveryCodecOfAWholeDumpPasses) {
  for (Codec c : {Codec::Zstd, Codec::Gzip, Codec::None}) {
    tavix_test::TempDir tmp;
    dumpkit::write(tmp.path(), dumpkit::sample(c));
    const auto got = full(tmp.path());
    EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
    // The first orders chunk gives 15 bytes and the rest of the sample 8 + 14. The codec must not
    // matter, as decoded bytes are counted.
    EXPECT_EQ(got.decoded_bytes, 37u);
  }
}

TEST(Decode, TwoGzipMembersCountBoth) {
  tavix_test::TempDir tmp;
  const std::string a(20000, 'a'), b = "bcd\n";
  // A gzip file may consist of several members, so decoding has to start again after the first
  // trailer. Stopping there would count 20000 bytes instead of 20004.
  with_first_chunk(tmp.path(), dumpkit::encode(Codec::Gzip, a) + dumpkit::encode(Codec::Gzip, b), a.size() + b.size());
  const auto got = full(tmp.path());
  EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
  EXPECT_EQ(got.decoded_bytes, a.size() + b.size() + 8 + 14);
}

TEST(Decode, GzipDamageIsCorruption) {
  const std::string name = dumpkit::first_chunk(Codec::Gzip);
  const std::string data = "1\talpha\n2\tbeta\n";
  std::string bad_crc = dumpkit::encode(Codec::Gzip, data);
  // A gzip member ends in a 4-byte CRC and a 4-byte length, so the eighth byte from the end is the
  // first of the CRC. Flipping one bit there leaves data and length intact.
  bad_crc[bad_crc.size() - 8] ^= 1;
  // The first member is good, so the damage is found only if the decoder goes on and checks the
  // second member as well.
  std::string second_bad = dumpkit::encode(Codec::Gzip, data) + bad_crc;
  // The fixed gzip header alone takes 10 bytes, so the cut at 12 falls inside the member, long
  // before its trailer.
  const std::string cut = dumpkit::encode(Codec::Gzip, data).substr(0, 12);
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t decoded;
    std::string problem;
  };
  const Case cases[] = {
      {"a bad CRC", bad_crc, data.size(), "chunk " + name + " is corrupt: incorrect data check"},
      {"a bad CRC in the second member", second_bad, 2 * data.size(),
       "chunk " + name + " is corrupt: incorrect data check"},
      {"a member cut short", cut, data.size(), "chunk " + name + " is corrupt: the gzip stream ends inside a member"},
      {"no gzip at all", "plain text\n", 11, "chunk " + name + " is corrupt: incorrect header check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tavix_test::TempDir tmp;
    with_first_chunk(tmp.path(), c.bytes, c.decoded);
    const auto got = full(tmp.path());
    // Exactly one problem is allowed, so damage must not be reported a second time as a wrong
    // size.
    EXPECT_THAT(got.problems, ::testing::ElementsAre(c.problem));
    EXPECT_EQ(got.decoded, 3u);
    EXPECT_EQ(got.decoded_bytes, 8u + 14u);  // the damaged chunk adds nothing
  }
}

TEST(Decode, AZstdChunkOfSeveralFramesIsWhole) {
  tavix_test::TempDir tmp;
  dumpkit::write(tmp.path(), dumpkit::sample());
  const std::string name = dumpkit::first_chunk();
  // The frames hold 8 and 7 bytes, together the same 15 as the chunk they replace, so the recorded
  // size and index still fit.
  dumpkit::write_file(tmp.path() / name,
                      dumpkit::encode(Codec::Zstd, "1\talpha\n") + dumpkit::encode(Codec::Zstd, "2\tbeta\n"));
  EXPECT_TRUE(full(tmp.path()).ok);
}

TEST(Decode, ADecodedSizeOfWholeOutputBlocks) {
  // The last output block is full exactly when a frame or member ends.
  const std::string data(std::size_t{4} * 8192, 'q');
  for (Codec c : {Codec::Zstd, Codec::Gzip, Codec::None}) {
    tavix_test::TempDir tmp;
    dumpkit::Dump d;
    d.codec = c;
    d.schemas.push_back({"s", {{"t", {data, data}, 2, 0, {}}}, 0, 0, 0, 0, {}});
    dumpkit::write(tmp.path(), d);
    const auto got = full(tmp.path());
    EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
    EXPECT_EQ(got.decoded_bytes, 2 * data.size());
  }
  tavix_test::TempDir tmp;
  dumpkit::write(tmp.path(), dumpkit::sample());
  // Here a full block coincides with the end of the first frame while another frame follows, so
  // the decoder must neither stop nor take the file as cut short.
  dumpkit::write_file(tmp.path() / dumpkit::first_chunk(),
                      dumpkit::encode(Codec::Zstd, data) + dumpkit::encode(Codec::Zstd, data));
  dumpkit::set_json(tmp.path() / "@.done.json", "chunkFileBytes", dumpkit::first_chunk(),
                    std::to_string(2 * data.size()));
  // The index still records the old size. Without one, the size in @.done.json, just set to 65536,
  // is enough.
  fs::remove(tmp.path() / (dumpkit::first_chunk() + ".idx"));
  const auto got = full(tmp.path());
  EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
}

TEST(Decode, LargeChunksStreamThroughSmallBlocks) {
  tavix_test::TempDir tmp;
  std::string big;
  // Rows are 7 to 16 bytes long, so 1,200,000 of them make more than 8 million bytes, and the
  // changing numbers keep the text from being one repeated pattern.
  for (long i = 0; i < 1200000; ++i) big += std::to_string(i * 7919) + "\tpaid\n";
  for (Codec c : {Codec::Zstd, Codec::Gzip, Codec::None}) {
    dumpkit::Dump d;
    d.codec = c;
    d.schemas.push_back({"s", {{"t", {big}, 1, 0, {}}}, 0, 0, 0, 0, {}});
    // A folder per codec keeps the files of one dump from mixing with those of another.
    const fs::path dir = tmp.path() / std::to_string(static_cast<int>(c));
    dumpkit::write(dir, d);
    const auto got = full(dir);
    EXPECT_TRUE(got.ok) << ::testing::PrintToString(got.problems);
    EXPECT_EQ(got.decoded_bytes, big.size());
  }
}

TEST(Digest, KnownValuesAndSpecialFiles) {
  tavix_test::TempDir tmp;
  dumpkit::write_file(tmp.path() / "abc", "abc");
  EXPECT_EQ(verify::sha256_file(tmp.path() / "abc").value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(verify::sha256_file(tmp.path() / "none").ok());
  // /dev/zero never ends, so hashing it would run forever; the link must lead to a refusal, not to
  // a read.
  fs::create_symlink("/dev/zero", tmp.path() / "zero");
  const auto r = within(std::chrono::seconds(20), [&] { return verify::sha256_file(tmp.path() / "zero"); });
  EXPECT_FALSE(r.ok());
}

TEST(IndexLength, TrailerOfEightBytesOrNothing) {
  tavix_test::TempDir tmp;
  const fs::path chunk = tmp.path() / "c.tsv";
  EXPECT_FALSE(verify::idx_len(chunk).has_value());
  dumpkit::write_file(tmp.path() / "c.tsv.idx", std::string(7, '\x01'));
  EXPECT_FALSE(verify::idx_len(chunk).has_value());
  // Only the last eight bytes count, read big-endian as 0x0102, or 258; the leading 0xff bytes
  // must not matter. The explicit length of 16 is needed because the text contains zero bytes.
  dumpkit::write_file(tmp.path() / "c.tsv.idx",
                      std::string("\xff\xff\xff\xff\xff\xff\xff\xff\0\0\0\0\0\0\x01\x02", 16));
  EXPECT_EQ(verify::idx_len(chunk), 0x102u);
}

TEST(PlainFileName, OnlyNamesInsideTheFolder) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd"})
    EXPECT_FALSE(verify::plain_file_name(bad)) << bad;
  // Without the length 3 the string would end at the zero byte and become "a", which is a valid
  // name.
  EXPECT_FALSE(verify::plain_file_name(std::string("a\0b", 3)));
  // Two dots are refused only as the whole name, so "..x" and "a..b" pass.
  for (const char* good : {"@.json", "..x", "a..b", "shop@orders@@0.tsv.zst"})
    EXPECT_TRUE(verify::plain_file_name(good)) << good;
}

}  // namespace
