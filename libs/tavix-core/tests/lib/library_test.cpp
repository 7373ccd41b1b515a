// Libraries opened on first use and functions bound on their first call.
#include "tavix/lib/library.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

namespace lazy_zlib {

TAVIX_LAZY_LIBRARY(Zlib, "z", "1");
TAVIX_LAZY_FUNCTION(Zlib, adler32)
TAVIX_LAZY_FUNCTION(Zlib, zlibVersion)

}  // namespace lazy_zlib

namespace lazy_libc {

TAVIX_LAZY_LIBRARY(Libc, "c", "6");
TAVIX_LAZY_VARIADIC_FUNCTION(Libc, fcntl)

}  // namespace lazy_libc

namespace {

TAVIX_LAZY_LIBRARY(Missing, "tavix-no-such-library", "0");

TEST(Library, MissingLibraryIsNull) {
  EXPECT_EQ(tavix_core::library_of<Missing>(), nullptr);
  // Asked again, the first answer stands.
  EXPECT_EQ(tavix_core::library_of<Missing>(), nullptr);
}

// The calls reach the library's own functions with their arguments and
// results intact; this test does not link the library.
TEST(Library, LazyFunctionsCallTheLibrary) {
  ASSERT_NE(tavix_core::library_of<lazy_zlib::Zlib>(), nullptr);
  const auto* abc = reinterpret_cast<const Bytef*>("abc");
  EXPECT_EQ(lazy_zlib::adler32(1, abc, 3), 0x024d0127UL);
  EXPECT_EQ(lazy_zlib::adler32(lazy_zlib::adler32(1, abc, 2), abc + 2, 1), 0x024d0127UL);
  EXPECT_EQ(std::string(lazy_zlib::zlibVersion()), ZLIB_VERSION);
}

// The arguments after the fixed ones arrive as given, and none at all.
TEST(Library, VariadicFunctionsPassTheirArguments) {
  ASSERT_NE(tavix_core::library_of<lazy_libc::Libc>(), nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  for (const int flags : {FD_CLOEXEC, 0}) {
    EXPECT_EQ(lazy_libc::fcntl(fds[0], F_SETFD, flags), 0);
    EXPECT_EQ(lazy_libc::fcntl(fds[0], F_GETFD), flags);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), flags);
  }
  EXPECT_EQ(lazy_libc::fcntl(-1, F_GETFD), -1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
