/*
 * Pins down the text rules for folder paths, where "/" separates the pieces and an empty string is
 * the top level. normalize gives the form the other functions compare, parent_of and in_or_below
 * place a path in the tree, and rebase carries a path from one prefix to another. Comparisons are
 * exact in case and go by whole pieces.
 */
#include "tavix/saved/folder_path.hpp"

#include <gtest/gtest.h>

namespace saved = tavix_core::saved;

namespace {

TEST(FolderPath, Normalize) {
  struct Case {
    const char* name;
    const char* path;
    const char* expected;
  };
  // The path is cut at each slash, the pieces are trimmed and empty ones dropped: " a / b //c/ "
  // leaves a, b and c. The literal with the no-break space is split before "b" because b is a hex
  // digit and would be read as part of the escape.
  const Case kCases[] = {
      {"spaces around pieces, doubled and trailing slashes", " a / b //c/ ", "a/b/c"},
      {"leading slash", "/Reports/2024", "Reports/2024"},
      {"spaces inside a piece stay", "My reports / Q 1", "My reports/Q 1"},
      {"case stays", "A/a", "A/a"},
      {"backslash is an ordinary character", "a\\b / c", "a\\b/c"},
      {"tab, line feed and no-break space are white space",
       "\ta\n/\xC2\xA0"
       "b\xC2\xA0",
       "a/b"},
      {"lone slash", "/", ""},
      {"slashes and spaces", " / // ", ""},
      {"empty", "", ""},
      {"non-ASCII piece", " Über / straße ", "Über/straße"},
  };
  for (const auto& c : kCases) EXPECT_EQ(saved::normalize(c.path), c.expected) << c.name;
}

TEST(FolderPath, ParentAndInOrBelow) {
  EXPECT_EQ(saved::parent_of("Reports/2024/Q1"), "Reports/2024");
  EXPECT_EQ(saved::parent_of("Reports"), "");
  EXPECT_EQ(saved::parent_of("/x"), "");
  EXPECT_EQ(saved::parent_of(""), "");

  struct Case {
    const char* path;
    const char* folder;
    bool expected;
  };
  // The prefix has to end at a slash or at the end of the path, so "Reports2024" is outside
  // "Reports". An empty folder contains nothing, not even the empty path.
  const Case kCases[] = {
      {"Reports", "Reports", true},
      {"Reports/2024", "Reports", true},
      {"Reports/2024/Q1", "Reports", true},
      {"Reports2024", "Reports", false},
      {"Reports 2", "Reports", false},
      {"reports/x", "Reports", false},
      {"Rep", "Reports", false},
      {"Reports", "", false},
      {"", "", false},
      {"A/B/C", "A/B", true},
      {"A/BC", "A/B", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(saved::in_or_below(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
}

TEST(FolderPath, Rebase) {
  struct Case {
    const char* name;
    const char* path;
    const char* from;
    const char* to;
    const char* expected;
  };
  // Only a path that really moves is normalised: "A/B" from "A" to " X / " gives "X/B", while a
  // path outside the prefix comes back unchanged, blanks included.
  const Case kCases[] = {
      {"below moves along", "A/B/C", "A/B", "X/Y", "X/Y/C"},
      {"the prefix itself", "A/B", "A/B", "X/Y", "X/Y"},
      {"to the top level", "A/B/C", "A/B", "", "C"},
      {"the prefix to the top level", "A/B", "A/B", "", ""},
      {"sibling with the prefix as text stays", "A/BC", "A/B", "X", "A/BC"},
      {"empty prefix leaves even an unnormalised path", " a // b ", "", "X", " a // b "},
      {"outside stays unnormalised", " q / r ", "A", "B", " q / r "},
      {"result is normalised", "A/B", "A", " X / ", "X/B"},
      {"case matters", "a/b", "A", "X", "a/b"},
  };
  for (const auto& c : kCases) EXPECT_EQ(saved::rebase(c.path, c.from, c.to), c.expected) << c.name;
}

}  // namespace
