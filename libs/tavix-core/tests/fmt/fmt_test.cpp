#include "tavix/fmt/fmt.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tf = tavix_core::fmt;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct NumberCase {
  std::uint64_t value;
  const char* text;
};

TEST(Fmt, Count) {
  constexpr NumberCase kCases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {10000, "10,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {kMax, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : kCases) EXPECT_EQ(tf::count(c.value), c.text) << c.value;
}

TEST(Fmt, Compact) {
  constexpr NumberCase kCases[] = {
      {0, "0"},
      {9999, "9,999"},
      {10000, "10.0K"},
      {10050, "10.1K"},  // 10.05 is stored just above the tie
      {12250, "12.2K"},  // exact tie: even digit
      {12350, "12.3K"},  // 12.35 is stored just below the tie
      {10049, "10.0K"},
      {10051, "10.1K"},
      {1049999, "1.0M"},
      {1250000, "1.2M"},  // exact tie: even digit
      {1350000, "1.4M"},  // 1.35 is stored just above the tie
      {123456789, "123.5M"},
      {999950, "1000.0K"},
      {999999, "1000.0K"},
      {1000000, "1.0M"},
      {1500000, "1.5M"},
      {999999999, "1000.0M"},
      {1000000000, "1.0B"},
      {kMax, "18446744073.7B"},
  };
  for (const auto& c : kCases) EXPECT_EQ(tf::compact(c.value), c.text) << c.value;
}

TEST(Fmt, Bytes) {
  constexpr NumberCase kCases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.2 KB"},  // 1.25: tie to even
      {1536, "1.5 KB"},
      {1792, "1.8 KB"},  // 1.75: tie to even
      {102399, "100.0 KB"},
      {102400, "100 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {1073741824, "1.0 GB"},
      {1099511627776, "1.0 TB"},
      {kMax, "16777216 TB"},
  };
  for (const auto& c : kCases) EXPECT_EQ(tf::bytes(c.value), c.text) << c.value;
  // No decimals from 100 up: 100.5 KB and 102.5 KB are ties that go to even.
  EXPECT_EQ(tf::bytes(102912), "100 KB");
  EXPECT_EQ(tf::bytes(104960), "102 KB");
}

TEST(Fmt, Duration) {
  struct Case {
    std::uint64_t seconds;
    std::uint32_t nanos;
    const char* text;
  };
  constexpr Case kCases[] = {
      {0, 0, "0 µs"},
      {0, 500, "0 µs"},   // 0.5 µs: tie to even
      {0, 1500, "2 µs"},  // 1.5 µs: tie to even
      {0, 2500, "2 µs"},  // 2.5 µs: tie to even
      {0, 999000, "999 µs"},
      {0, 1000000, "1 ms"},
      {0, 12400000, "12 ms"},
      {0, 999600000, "1000 ms"},
      {1, 0, "1.00 s"},
      {1, 505000000, "1.50 s"},  // 1.505 is stored just below the tie
      {59, 999000000, "60.00 s"},
      {60, 0, "1m 00s"},
      {61, 500000000, "1m 01s"},
      {3599, 999999999, "59m 59s"},
      {3600, 0, "60m 00s"},
      {86400, 0, "1440m 00s"},
  };
  for (const auto& c : kCases) EXPECT_EQ(tf::duration(c.seconds, c.nanos), c.text) << c.seconds << "s " << c.nanos;
  EXPECT_EQ(tf::duration(1500ms), "1.50 s");
  EXPECT_EQ(tf::duration(-5ms), "0 µs");
  EXPECT_EQ(tf::duration(250us), "250 µs");
}

}  // namespace
