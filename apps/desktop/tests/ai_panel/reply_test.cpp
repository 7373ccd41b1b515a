// A reply cut into prose and code, cleaned for drawing, and re-cut as it grows.

#include <gtest/gtest.h>

#include "ai_panel/model/reply.hpp"

namespace {

using namespace tavix::ai_panel;

// The flag in a `ProseLine` marks a bullet, so plain lines carry false. The line feeds around the
// fences must not add empty prose lines.
TEST(ReplySegments, ProseAndCode) {
  ReplyView v;
  v.update("Here it is:\n```sql\nSELECT 1;\n```\nDone.");
  const auto& s = v.segments();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].lines, (std::vector<ProseLine>{{false, "Here it is:"}}));
  EXPECT_TRUE(s[1].code);
  EXPECT_EQ(s[1].text, "SELECT 1;") << "the tag line is dropped";
  EXPECT_EQ(s[2].lines, (std::vector<ProseLine>{{false, "Done."}}));
}

TEST(ReplySegments, CodeTags) {
  struct Case {
    const char* what;
    std::string segment;
    std::optional<std::string> want;
  };
  // A first line is dropped as a tag only if it is all letters and digits and a line feed follows.
  // "SELECT 6" has none, so it stays as code. `nullopt` means there is no block to draw.
  const std::vector<Case> cases = {
      {"a letters-and-digits tag is dropped", "mysql8\nSELECT 2\n", "SELECT 2"},
      {"no tag at all: a leading line feed only", "\nSELECT 3\n\n", "SELECT 3"},
      {"a tag with a hyphen stays", "my-sql\nSELECT 4", "my-sql\nSELECT 4"},
      {"a tag with a space stays", "sql x\nSELECT 5", "sql x\nSELECT 5"},
      {"one line without a line feed is code", "SELECT 6", "SELECT 6"},
      {"only blanks draw nothing", "sql\n  \n\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code_text(c.segment), c.want) << c.what;
}

TEST(ReplySegments, ProseCleaning) {
  struct Case {
    const char* what;
    std::string line;
    std::vector<ProseLine> want;
  };
  // Heading marks count only at the very start of a line: "## Plan" loses them, "   # kept" does
  // not. Lines that are blank after trimming are dropped.
  const std::vector<Case> cases = {
      {"a bullet with bold and a backticked name",
       "  - use **an index** on `orders`",
       {{true, "use an index on orders"}}},
      {"a star bullet", "* second", {{true, "second"}}},
      {"a heading loses its marks", "## Plan", {{false, "Plan"}}},
      {"a hash after leading blanks stays", "   # kept", {{false, "# kept"}}},
      {"single stars and links are shown as typed", "*not* [a](b)", {{false, "*not* [a](b)"}}},
      {"blank lines and carriage returns", "one\r\n\r\n   \ntwo  \r\n", {{false, "one"}, {false, "two"}}},
      {"a dash without a blank is text", "-5 rows", {{false, "-5 rows"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(prose_lines(c.line), c.want) << c.what;
}

// `update` gets the whole reply so far and returns the index of the first segment that changed, so
// those before it can be kept. A result equal to the segment count, 2 here, means nothing to
// redraw.
TEST(ReplySegments, OpenFenceWhileStreamingAndFirstChange) {
  ReplyView v;
  EXPECT_EQ(v.update("Try:\n```sql\nSELECT"), 0u);
  ASSERT_EQ(v.segments().size(), 2u);
  EXPECT_EQ(v.segments()[1].text, "SELECT") << "an open fence already shows as code";
  EXPECT_EQ(v.update("Try:\n```sql\nSELECT *"), 1u) << "only the growing segment changes";
  EXPECT_EQ(v.update("Try:\n```sql\nSELECT *"), 2u) << "nothing changed";
  // Closing the fence reports segment 1, not just the new prose at index 2.
  EXPECT_EQ(v.update("Try:\n```sql\nSELECT *\n```\nok"), 1u);
  EXPECT_EQ(v.segments().size(), 3u);
  EXPECT_EQ(v.update("New"), 0u) << "a restarted reply (a repair) starts over";
  EXPECT_EQ(v.segments().size(), 1u);
}

}  // namespace
