/*
 * Checks the functions that change only the blanks of a JSON text, or compare two texts, while
 * numbers stay as they were written. Text that doesn't parse comes back untouched, so callers can
 * pass anything they want to show.
 */
#include "tavix/json/reindent.hpp"

#include <string>

#include <gtest/gtest.h>

namespace json = tavix_core::json;

namespace {

TEST(Reindent, ObjectsAndArraysOneItemPerLineWithLexemesKept) {
  struct Case {
    const char* input;
    const char* shown;
  };
  // Empty containers stay closed on one line even when nested, and blanks between their brackets
  // are dropped.
  const Case kCases[] = {
      {R"({"a":1})", "{\n  \"a\": 1\n}"},
      // Member order as written, not sorted.
      {R"({"z":true,"a":null})", "{\n  \"z\": true,\n  \"a\": null\n}"},
      // Number lexemes copied: a parse and re-write would give 1, 100 and a rounded double.
      {R"([1.0, 1e2,12345678901234567890])", "[\n  1.0,\n  1e2,\n  12345678901234567890\n]"},
      {R"({"m":[[1,2],[]],"o":{}})", "{\n  \"m\": [\n    [\n      1,\n      2\n    ],\n    []\n  ],\n  \"o\": {}\n}"},
      // Strings with delimiters and escapes inside stay whole.
      {R"({"k":"a,b:{c}\" ]"})", "{\n  \"k\": \"a,b:{c}\\\" ]\"\n}"},
      {"  [ ]  ", "[]"},
      {"-0.5e-3", "-0.5e-3"},
  };
  for (const auto& c : kCases) EXPECT_EQ(json::reindent(c.input), c.shown) << c.input;
}

TEST(Reindent, ScalarsAndInvalidTextAreShownUnchanged) {
  // Unchanged means byte for byte: the unfinished "  [1" keeps its leading blanks.
  const char* kCases[] = {"42", "\"text\"", "true", "{\"a\":1,}", "[1 2]", "{\"a\":1} x", "not json", "", "  [1"};
  for (const char* text : kCases) EXPECT_EQ(json::reindent(text), text) << text;
}

// The second argument is the blanks per level, so the key stands at 4 and the array item at 8.
TEST(Reindent, IndentWidth) { EXPECT_EQ(json::reindent(R"({"a":[1]})", 4), "{\n    \"a\": [\n        1\n    ]\n}"); }

TEST(Reindent, CompactKeepsLexemes) {
  // Only blanks outside strings go; the one inside the key "a b" stays.
  EXPECT_EQ(json::compact("{\n  \"a b\": [ 1.10, 1E2 ],\n  \"c\" : 12345678901234567890 }"),
            R"({"a b":[1.10,1E2],"c":12345678901234567890})");
  EXPECT_EQ(json::compact("{broken"), "{broken");
}

TEST(Reindent, SameValueIgnoresOrderButNotNumberText) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Strings are compared decoded, numbers by their text: 1.10 differs from 1.1. The two
  // twenty-digit numbers would be equal as doubles. Text that doesn't parse equals nothing, not
  // even itself.
  const Case kCases[] = {
      {R"({"b":1,"a":[1,2]})", "{\n  \"a\": [1, 2],\n  \"b\": 1\n}", true},
      {R"({"a":"\u0041"})", R"({"a":"A"})", true},
      {R"({"a":1.10})", R"({"a":1.1})", false},
      {R"({"a":1E2})", R"({"a":100.0})", false},
      {"12345678901234567890", "12345678901234567891", false},
      {"[1,2]", "[2,1]", false},
      {R"({"a":{"y":1,"x":2}})", R"({"a":{"x":2,"y":1}})", true},
      {"{broken", "{broken", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(json::same_value(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
