// Counting the decoded bytes of one chunk: zstd frames, gzip members or raw.

#include <memory>

#include <zlib.h>
#include <zstd.h>

#include "files.hpp"

namespace tavix_core::backup::verify::detail {

namespace {

// Decoded data is thrown away after counting, so a small block on the stack is enough.
constexpr std::size_t kOutBlock = std::size_t{8} * 1024;

// The length test comes first because the unsigned subtraction would wrap for a name shorter than
// the tail.
bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Streams the file through one decoder and adds up the output lengths, so memory use doesn't grow
// with the chunk. `in` must hold `kReadBlock` bytes. Frames placed one after another are counted
// together.
Result<std::uint64_t> zstd_size(File& file, char* in) {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!ctx) return Error::io("the zstd decoder cannot start");
  char out[kOutBlock];
  std::uint64_t count = 0;
  std::size_t pending = 1;  // nonzero: inside a frame (or before the first)
  for (;;) {
    TAVIX_TRY_ASSIGN(n, file.read(in, kReadBlock));
    if (n == 0) break;
    ZSTD_inBuffer input{in, n, 0};
    bool full = false;
    // A filled output block can leave decoded bytes inside the decoder after the input is used up,
    // so `full` forces another call before the next read.
    while (input.pos < input.size || full) {
      ZSTD_outBuffer output{out, sizeof out, 0};
      pending = ZSTD_decompressStream(ctx.get(), &output, &input);
      if (ZSTD_isError(pending)) return Error::io(ZSTD_getErrorName(pending));
      count += output.pos;
      // 0: the frame is decoded and flushed; calling again would start the
      // next frame and ask for its header.
      full = output.pos == output.size && pending != 0;
    }
  }
  // An empty file also ends here, because `pending` starts at 1.
  if (pending != 0) return Error::io("the zstd stream ends inside a frame");
  return count;
}

Result<std::uint64_t> gzip_size(File& file, char* in) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept the gzip format, not a bare zlib stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Error::io("the gzip decoder cannot start");
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&z, &inflateEnd);
  unsigned char out[kOutBlock];
  std::uint64_t count = 0;
  bool started = false;  // a member has begun
  bool open = false;     // inside a member
  bool flush = false;    // the last output block was filled: more may be pending
  for (;;) {
    TAVIX_TRY_ASSIGN(n, file.read(in, kReadBlock));
    if (n == 0) break;
    z.next_in = reinterpret_cast<unsigned char*>(in);
    z.avail_in = static_cast<uInt>(n);
    while (z.avail_in > 0 || flush) {
      // The next member is opened when there is more input, not when the last one ends, so a file
      // that stops right after a member isn't taken for a truncated one.
      if (!open) {
        if (started && inflateReset(&z) != Z_OK) return Error::io("the gzip decoder cannot restart");
        open = started = true;
      }
      z.next_out = out;
      z.avail_out = sizeof out;
      const int rc = inflate(&z, Z_NO_FLUSH);
      count += sizeof out - z.avail_out;
      flush = z.avail_out == 0;
      if (rc == Z_STREAM_END) {
        // `flush` must be cleared too: if the member's last output exactly filled the block, the
        // loop would otherwise open a new member with no input.
        open = flush = false;
      } else if (rc == Z_BUF_ERROR && z.avail_in == 0) {
        flush = false;
      } else if (rc != Z_OK) {
        return Error::io(z.msg ? z.msg : "corrupt gzip data");
      }
    }
  }
  if (open || !started) return Error::io("the gzip stream ends inside a member");
  return count;
}

// Counts what can be read to the end, so a read error shows up here, which a size lookup would
// miss.
Result<std::uint64_t> raw_size(File& file, char* in) {
  std::uint64_t count = 0;
  for (;;) {
    TAVIX_TRY_ASSIGN(n, file.read(in, kReadBlock));
    if (n == 0) return count;
    count += n;
  }
}

}  // namespace

Result<std::uint64_t> decoded_size(const std::filesystem::path& path, const std::string& name) {
  TAVIX_TRY_ASSIGN(file, File::open(path));
  auto in = std::make_unique<char[]>(kReadBlock);
  if (ends_with(name, ".zst")) return zstd_size(file, in.get());
  if (ends_with(name, ".gz")) return gzip_size(file, in.get());
  return raw_size(file, in.get());
}

}  // namespace tavix_core::backup::verify::detail
