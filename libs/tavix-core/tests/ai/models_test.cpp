/*
 * Checks how model names are read from a provider's list reply and how a wanted name is matched to
 * the locally installed ones. Both tests are tables of cases that call a pure function and compare
 * the whole result, order included.
 */
#include <gtest/gtest.h>

#include "tavix/ai/sse.hpp"

namespace {

using tavix_core::ai::sse::best_local_match;
using tavix_core::ai::sse::parse_models;
using List = std::vector<std::string>;

// Entries whose id or name is not a string are skipped and a malformed body gives an empty list,
// not an error. Format 2 sorts but keeps duplicates, format 0 keeps the reply's order, and format
// 1 sorts after removing even a repeated "models/".
TEST(ParseModels, PerFormat) {
  struct Case {
    const char* name;
    std::uint8_t format;
    std::string body;
    List expected;
  } cases[] = {
      {"chat completions sorted", 2, R"({"data":[{"id":"b"},{"id":"a"},{"id":3},"x",{"id":"a"}]})", {"a", "a", "b"}},
      {"anthropic keeps order", 0, R"({"data":[{"id":"b"},{"id":"a"}]})", {"b", "a"}},
      {"not JSON", 2, "<html>", {}},
      {"data is an object", 2, R"({"data":{"id":"a"}})", {}},
      {"gemini: generateContent only, prefix stripped",
       1,
       R"({"models":[{"name":"models/gemini-2.5-flash","supportedGenerationMethods":["generateContent","countTokens"]},
                     {"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},
                     {"name":"models/models/a","supportedGenerationMethods":["generateContent"]},
                     {"name":5,"supportedGenerationMethods":["generateContent"]}]})",
       {"a", "gemini-2.5-flash"}},
      {"gemini models not an array", 1, R"({"models":{}})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_models(c.body, c.format), c.expected) << c.name;
}

// The rules apply in order: exact name, same family before the colon, a name containing "coder",
// then the first entry. "qwen" does not match "qwen2:7b" because the family must end at the colon,
// so "x" wins as first entry.
TEST(BestLocalMatch, Rules) {
  struct Case {
    const char* name;
    std::string wanted;
    List installed;
    std::optional<std::string> expected;
  } cases[] = {
      {"family tag", "qwen2.5-coder", {"llama3:8b", "qwen2.5-coder:7b"}, "qwen2.5-coder:7b"},
      {"other tag of the family", "qwen2.5-coder:7b", {"qwen2.5-coder:1.5b"}, "qwen2.5-coder:1.5b"},
      {"exact wins over family", "m:1", {"m:2", "m:1"}, "m:1"},
      {"family needs the colon", "qwen", {"x", "qwen2:7b"}, "x"},
      {"coder in any case", "local-model", {"llama", "DeepSeek-Coder-V2"}, "DeepSeek-Coder-V2"},
      {"first entry", "local-model", {"llama", "mistral"}, "llama"},
      {"empty list", "x", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(best_local_match(c.wanted, c.installed), c.expected) << c.name;
}

}  // namespace
