// The HTTP step driver: what arrived before a deadline is taken even when
// the caller looks late (a poll that returns after the deadline).

#include "http.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ai-server/ai_server.hpp"

namespace {

using namespace std::chrono_literals;
using tavix_core::ai::ClientLimits;
using tavix_core::ai::detail::HttpCall;
using Step = HttpCall::Step;

TEST(HttpCall, ArrivedBytesBeatAPassedDeadline) {
  ASSERT_TRUE(tavix_core::ai::detail::http_client());
  struct Case {
    const char* name;
    bool whole_rest;  // rest() instead of one chunk()
  } cases[] = {{"next chunk", false}, {"rest of the body", true}};
  for (const auto& c : cases) {
    tavix_test::AiServer server;
    tavix_test::AiScript s;
    s.body = {{30ms, "abc"}};
    server.script("/x", s);
    ClientLimits limits;
    limits.poll = 10ms;
    HttpCall call(server.url("/x"), {}, "", limits, nullptr);
    ASSERT_EQ(call.headers(HttpCall::Clock::now() + 10s), Step::Ready) << c.name;
    // The body and its end reach the socket while nobody reads it.
    std::this_thread::sleep_for(300ms);
    const auto due = HttpCall::Clock::now();
    if (c.whole_rest) {
      EXPECT_EQ(call.rest(due), std::optional<std::string>("abc")) << c.name;
    } else {
      std::string piece;
      EXPECT_EQ(call.chunk(due, piece), Step::Ready) << c.name;
      EXPECT_EQ(piece, "abc") << c.name;
    }
  }
}

}  // namespace
