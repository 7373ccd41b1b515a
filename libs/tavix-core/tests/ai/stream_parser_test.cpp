#include <gtest/gtest.h>

#include "tavix/ai/sse.hpp"

namespace {

using tavix_core::ai::sse::StreamParser;
using tavix_core::ai::sse::WireFormat;

struct Outcome {
  std::vector<std::string> pieces;
  std::optional<std::string> stop;
  std::optional<std::string> error;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "pieces:";
  for (const auto& p : o.pieces) os << " [" << p << "]";
  return os << " stop: " << o.stop.value_or("-") << " error: " << o.error.value_or("-");
}

// Feeds the body in the given pieces, then finishes; the last error wins.
Outcome run(WireFormat f, const std::vector<std::string_view>& chunks) {
  StreamParser p(f);
  Outcome o;
  auto take = [&](std::vector<std::string> pieces) {
    for (auto& x : pieces) o.pieces.push_back(std::move(x));
    if (auto e = p.take_error()) o.error = e;
  };
  for (auto c : chunks) take(p.feed(c));
  take(p.finish());
  o.stop = p.stop_reason();
  return o;
}

struct Case {
  const char* name;
  WireFormat format;
  std::string body;
  Outcome expected;
};

const Case kCases[] = {
    {"chat completions with CRLF, DONE and a stop",
     WireFormat::ChatCompletions,
     "data: {\"choices\":[{\"delta\":{\"content\":\"Hé\"},\"finish_reason\":null}]}\r\n\r\n"
     ": comment\r\n"
     "data:{\"choices\":[{\"delta\":{\"content\":\"llo ✓\"}}]}\r\n\r\n"
     "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"length\"}]}\r\n"
     "data: [DONE]\r\n",
     {{"Hé", "llo ✓"}, "length", std::nullopt}},
    {"chat completions stop without content, broken JSON skipped",
     WireFormat::ChatCompletions,
     "data: {broken\n"
     "data:\n"
     "event: x\n"
     "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n"
     "data: {\"choices\":[{\"finish_reason\":\"stop\"}]}\n",
     {{"a"}, "stop", std::nullopt}},
    {"error object with a message",
     WireFormat::ChatCompletions,
     "data: {\"choices\":[{\"delta\":{\"content\":\"part\"}}]}\n"
     "data: {\"error\":{\"message\":\"overloaded\"}}\n",
     {{"part"}, std::nullopt, "overloaded"}},
    {"error object without a message is its compact JSON",
     WireFormat::AnthropicMessages,
     "data: {\"type\":\"error\",\"error\":{\"code\": 429}}\n",
     {{}, std::nullopt, "{\"code\":429}"}},
    {"bare string error keeps its quotes",
     WireFormat::Gemini,
     "data: {\"error\":\"quota\"}\n",
     {{}, std::nullopt, "\"quota\""}},
    {"null error is no error",
     WireFormat::ChatCompletions,
     "data: {\"error\":null,\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n",
     {{"ok"}, std::nullopt, std::nullopt}},
    {"anthropic text deltas and max_tokens",
     WireFormat::AnthropicMessages,
     "event: message_start\n"
     "data: {\"type\":\"message_start\",\"message\":{}}\n\n"
     "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"SELECT\"}}\n"
     "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"x\"}}\n"
     "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\" 1\"}}\n"
     "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"max_tokens\"}}\n",
     {{"SELECT", " 1"}, "max_tokens", std::nullopt}},
    {"anthropic refusal without explanation",
     WireFormat::AnthropicMessages,
     "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"refusal\"}}\n",
     {{}, "refusal", "The model declined this request."}},
    {"anthropic refusal with explanation",
     WireFormat::AnthropicMessages,
     "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"refusal\",\"stop_details\":{\"explanation\":\"Not "
     "allowed. \"}}}\n",
     {{}, "refusal", "The model declined this request. Not allowed."}},
    {"gemini thoughts skipped, MAX_TOKENS kept with its text",
     WireFormat::Gemini,
     "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"thinking\",\"thought\":true}]}}]}\n"
     "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"a\"},{\"x\":1},{\"text\":\"b\"}]},"
     "\"finishReason\":\"MAX_TOKENS\"}]}\n"
     "data: {\"candidates\":[{\"finishReason\":\"STOP\"}]}\n",
     {{"ab"}, "MAX_TOKENS", std::nullopt}},
    {"last line without line feed, leading blanks",
     WireFormat::ChatCompletions,
     "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n"
     "   data: {\"choices\":[{\"delta\":{\"content\":\"y\"}}]}  ",
     {{"x", "y"}, std::nullopt, std::nullopt}},
};

TEST(StreamParser, SameOutcomeWhereverTheBodyIsSplit) {
  for (const auto& c : kCases) {
    EXPECT_EQ(run(c.format, {c.body}), c.expected) << c.name;
    for (std::size_t i = 1; i < c.body.size(); ++i) {
      std::string_view b = c.body;
      auto got = run(c.format, {b.substr(0, i), b.substr(i)});
      ASSERT_EQ(got, c.expected) << c.name << " split at byte " << i;
    }
  }
}

TEST(StreamParser, ByteByByteAndInvalidUtf8) {
  const std::string body = "data: {\"choices\":[{\"delta\":{\"content\":\"日本\"}}]}\n";
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(std::string_view(body).substr(i, 1));
  EXPECT_EQ(run(WireFormat::ChatCompletions, bytes).pieces, std::vector<std::string>{"日本"});
  // An ill-formed byte in a line outside the JSON string does not hide the rest.
  StreamParser p(WireFormat::ChatCompletions);
  EXPECT_TRUE(p.feed("\xff\n").empty());
  EXPECT_EQ(p.feed("data: {\"choices\":[{\"delta\":{\"content\":\"z\"}}]}\n"), std::vector<std::string>{"z"});
}

}  // namespace
