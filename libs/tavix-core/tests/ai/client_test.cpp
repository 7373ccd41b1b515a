/*
 * Runs the streaming chat client against a scripted local server and checks the state, text and
 * error sentence a run ends with. A test puts an AiScript on one path of an AiServer, points a
 * config there with config_at and starts the run with ask; wait_end then polls until the run
 * leaves Running. The script has to be in place before ask, since the request goes out from there.
 * ClientTest installs an in-memory key store and shortened limits, both global, before a test and
 * takes them away after it. The plain TEST cases at the text functions need neither server nor
 * fixture.
 */
#include "tavix/ai/client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ai-server/ai_server.hpp"
#include "tavix/ai/sse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using tavix_core::ai::AiConfig;
using tavix_core::ai::AiRun;
using tavix_core::ai::Message;
using tavix_core::ai::Provider;
using tavix_core::ai::Role;
using tavix_core::ai::RunState;
using tavix_test::AiScript;
using tavix_test::AiServer;
using Kind = RunState::Kind;

}  // namespace

namespace tavix_core::ai {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of RunState; in the unnamed namespace a failed EXPECT_EQ would not pick it up.
void PrintTo(const RunState& s, std::ostream* os) {
  // The kind is used as the index, so the names must keep the order of the enumerators: a new kind
  // in the middle would shift the labels, and one at the end would read past the array.
  static const char* kNames[] = {"Running", "Done", "Failed", "Cancelled"};
  *os << kNames[static_cast<int>(s.kind)] << " \"" << s.message << "\"";
}
}  // namespace tavix_core::ai

namespace {

// One configured second lasts 20 ms here: the 5 s minimum wait is 100 ms.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = tavix_core::memory_secret_store();
    // The store has to be installed before set_key runs, so that the test keys land in memory.
    // Providers outside the loop, such as Ollama and Custom, have no key here, and some tests
    // count on that.
    tavix_core::ai::use_key_store(store_);
    for (auto p : {Provider::Anthropic, Provider::Gemini, Provider::OpenAi})
      ASSERT_TRUE(tavix_core::ai::set_key(p, "test-key"));
    // The limits are set apart from one another: shortening the second does not shorten the rest.
    // The list limit matches its message, 15 s at 20 ms being 300 ms, while the 400 ms for a whole
    // reply stand for the 10 minutes its message names, which at 20 ms a second would last 12 s.
    tavix_core::ai::ClientLimits limits;
    limits.second = 20ms;
    limits.list = 300ms;
    limits.error_body = 300ms;
    limits.reply = 400ms;
    limits.poll = 10ms;
    tavix_core::ai::use_client_limits(limits);
  }
  // Key store and limits are global and outlive the fixture object, so both are reset here;
  // otherwise a later test would start with this one's limits, including those a test body changed
  // for itself.
  void TearDown() override {
    tavix_core::ai::use_key_store(nullptr);
    tavix_core::ai::use_client_limits({});
  }
  std::shared_ptr<tavix_core::SecretStore> store_;
};

// The Anthropic and Gemini formats add the version to the path themselves, the others expect it in
// the base URL. Both ways meet at the paths of chat_path: a base ending in /v1 gives
// /v1/chat/completions, a bare one /v1/messages.
AiConfig config_at(Provider p, const AiServer& server) {
  AiConfig c = AiConfig::make(p);
  c.base_url = p == Provider::Anthropic || p == Provider::Gemini ? server.url() : server.url("/v1");
  c.timeout_secs = 3;  // below the floor: waits 5 (configured) seconds
  return c;
}

// Has to agree with the path the client builds, or the request misses the script. The Gemini path
// holds the model's name, so it fits only a config that keeps that model.
std::string chat_path(Provider p) {
  if (p == Provider::Anthropic) return "/v1/messages";
  if (p == Provider::Gemini) return "/v1beta/models/gemini-2.5-flash:streamGenerateContent";
  return "/v1/chat/completions";
}

// Event lines of one format.
std::string text_event(Provider p, const std::string& t) {
  // The text is pasted into the JSON as it is, without escaping, so callers may pass neither
  // quotes nor backslashes nor control characters.
  if (p == Provider::Anthropic)
    return R"({"type":"content_block_delta","delta":{"type":"text_delta","text":")" + t + "\"}}";
  if (p == Provider::Gemini) return R"({"candidates":[{"content":{"parts":[{"text":")" + t + "\"}]}}]}";
  return R"({"choices":[{"delta":{"content":")" + t + "\"}}]}";
}

// The event with which each format reports that the output limit was hit. It carries no text, so
// sent alone it gives the case of a limit reached before any answer.
std::string stop_event(Provider p) {
  if (p == Provider::Anthropic) return R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})";
  if (p == Provider::Gemini) return R"({"candidates":[{"content":{"parts":[]},"finishReason":"MAX_TOKENS"}]})";
  return R"({"choices":[{"delta":{},"finish_reason":"length"}]})";
}

// Polls for about 5 s at most, far above the shortened limits. A run that hangs comes back as
// Running and fails the caller's comparison instead of blocking the whole test program.
RunState wait_end(const AiRun& run) {
  for (int i = 0; i < 500 && run.state().kind == Kind::Running; ++i) std::this_thread::sleep_for(10ms);
  return run.state();
}

// Each line becomes a body chunk of its own, with the gap as its delay, and the blank line that
// ends an event. An empty list gives a reply with headers and no body.
AiScript events(std::vector<std::string> lines, tavix_test::Ms gap = 0ms) {
  AiScript s;
  for (auto& l : lines) s.body.push_back({gap, "data: " + l + "\n\n"});
  return s;
}

// The result has to be kept while the run is watched. In wait_end(*ask(cfg)) the temporary pointer
// lives to the end of the full expression, which covers the wait.
std::shared_ptr<AiRun> ask(const AiConfig& c) { return tavix_core::ai::stream(c, "sys", {Message{Role::User, "q"}}); }

// Runs the same scenarios through all three wire formats, so the outcome may not depend on the
// provider. Just one case sends [DONE]; the others end with the body, which must count as a
// finished reply too.
TEST_F(ClientTest, StreamingPerFormatAndScenario) {
  const std::string cut = "\n\n_(Reply cut off: the model hit its output limit.)_";
  for (Provider p : {Provider::Anthropic, Provider::Gemini, Provider::OpenAi}) {
    // Declared inside the loop because the scripts are built for the provider at hand. The host is
    // known only once a case's server is up, so messages hold placeholders that are filled in just
    // before the comparison.
    struct Case {
      const char* name;
      AiScript script;
      Kind kind;
      std::string text;
      std::string message;  // "{host}" stands for the server's host
    };
    AiScript late = events({text_event(p, "late")});
    // 60 ms lie under the 100 ms wait, so late headers alone must not fail the run.
    late.header_delay = 60ms;
    const std::string accented = "data: " + text_event(p, "h\xc3\xa9") + "\n\n";
    const std::size_t mid = accented.find('\xc3') + 1;  // between the two bytes of "é"
    AiScript split;
    // The first chunk ends with the byte C3 and the second starts with A9. Decoding chunk by chunk
    // would spoil the character; the 30 ms pause keeps the halves apart on the wire.
    split.body = {{0ms, accented.substr(0, mid)}, {30ms, accented.substr(mid)}};
    // A comment line, an event name and a line of broken JSON come before the good event. Skipping
    // them must neither end the run nor leave anything in the text.
    AiScript malformed = events({"{broken", text_event(p, "fine")});
    malformed.body.insert(malformed.body.begin(), {0ms, ": comment\nevent: ping\n\n"});
    const std::vector<Case> cases = {
        {"normal reply", events({text_event(p, "Hel"), text_event(p, "lo"), "[DONE]"}), Kind::Done, "Hello", ""},
        {"headers late but within the wait", late, Kind::Done, "late", ""},
        {"chunk split inside a UTF-8 character", split, Kind::Done, "h\xc3\xa9", ""},
        {"malformed and foreign lines skipped", malformed, Kind::Done, "fine", ""},
        {"slow reply under the wait", events({text_event(p, "a"), text_event(p, "b")}, 40ms), Kind::Done, "ab", ""},
        {"text then the output limit", events({text_event(p, "x"), stop_event(p)}), Kind::Done, "x" + cut, ""},
        {"output limit without text", events({stop_event(p)}), Kind::Failed, "",
         "The model ran out of output tokens before writing an answer."},
        {"nothing at all", events({}), Kind::Failed, "",
         "{host} returned no text. Is \"MODEL\" a chat model this endpoint serves?"},
        {"error event mid-stream keeps the text",
         events({text_event(p, "so far"), R"({"error":{"message":"Overloaded"}})"}), Kind::Failed, "so far",
         "Overloaded"},
    };
    // A fresh server for each case keeps scripts and recorded requests from reaching the next one.
    for (const auto& c : cases) {
      AiServer server;
      server.script(chat_path(p), c.script);
      AiConfig cfg = config_at(p, server);
      auto run = ask(cfg);
      RunState end = wait_end(*run);
      std::string message = c.message;
      // The literal lengths 6 and 5 are those of "{host}" and "MODEL"; a renamed placeholder needs
      // its number changed as well.
      if (auto at = message.find("{host}"); at != std::string::npos) message.replace(at, 6, cfg.host());
      if (auto at = message.find("MODEL"); at != std::string::npos) message.replace(at, 5, cfg.model);
      EXPECT_EQ(end, (RunState{c.kind, message})) << p.id() << ": " << c.name;
      EXPECT_EQ(run->text(), c.text) << p.id() << ": " << c.name;
    }
  }
}

// Compares what went over the wire with what sse::build returns for the same input. The prompt and
// message here have to repeat those in ask, or the bodies differ.
TEST_F(ClientTest, RequestAsTheServerRecordsIt) {
  for (Provider p : {Provider::Anthropic, Provider::Gemini, Provider::OpenAi}) {
    AiServer server;
    server.script(chat_path(p), events({text_event(p, "ok")}));
    AiConfig cfg = config_at(p, server);
    ASSERT_EQ(wait_end(*ask(cfg)).kind, Kind::Done) << p.id();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << p.id();
    const auto& r = requests[0];
    auto expected = tavix_core::ai::sse::build(cfg, "test-key", "sys", {Message{Role::User, "q"}});
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(server.url(r.path), expected.url) << p.id();
    EXPECT_EQ(r.body, tavix_core::json::to_compact(expected.body)) << p.id();
    EXPECT_EQ(r.header("user-agent"), "Tavix/0.1.0");
    // Our headers arrive in list order, among the library's own.
    std::size_t at = 0;
    // The position is kept from one expected header to the next, so the search just moves forward.
    // For expected A, B and received B, A, it stops at A, then runs to the end looking for B, and
    // the ASSERT reports it before the index is used.
    for (const auto& [name, value] : expected.headers) {
      while (at < r.headers.size() && r.headers[at].first != name) ++at;
      ASSERT_LT(at, r.headers.size()) << p.id() << " missing or out of order: " << name;
      EXPECT_EQ(r.headers[at].second, value) << name;
    }
  }
}

// Checks the sentence for each status and the detail taken from the body: an error object's
// message, a plain error string, a top-level message or the raw page. The detail is trimmed, so "
// bad field " turns into "bad field", and cut at 300 characters.
TEST_F(ClientTest, ErrorStatuses) {
  const std::string html = "<html>" + std::string(2000, 'x') + "</html>";
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string content_type;
    std::string message;
  } cases[] = {
      {"400 with an error message", 400, R"({"error":{"message":" bad field "}})", "application/json",
       "The provider rejected the request. (HTTP 400: bad field)"},
      {"401 names the provider", 401, R"({"message":"invalid key"})", "application/json",
       "The OpenAI API key was rejected. Check it in AI settings. (HTTP 401: invalid key)"},
      {"402 with an empty body", 402, "", "text/plain", "Request failed with HTTP 402. (HTTP 402)"},
      {"404 names host and model", 404, R"({"error":{"message":"no such model"}})", "application/json",
       "Not found at {host}: check the base URL and that model \"gpt-4.1-mini\" exists. (HTTP 404: no such model)"},
      {"429 with a string error", 429, R"({"error":"slow down"})", "application/json",
       "Rate limited or out of credit. Wait a moment, or check your plan. (HTTP 429: slow down)"},
      {"502 HTML page cut at 300 characters", 502, html, "text/html",
       "OpenAI had a server error. Try again shortly. (HTTP 502: " + html.substr(0, 300) + ")"},
  };
  for (const auto& c : cases) {
    AiServer server;
    AiScript s;
    s.status = c.status;
    s.content_type = c.content_type;
    // The body comes in two pieces, so the client has to collect it before parsing. The empty body
    // is left out because substr(7) throws on a string shorter than 7 characters; a new case needs
    // at least that many.
    if (!c.body.empty()) s.body = {{0ms, c.body.substr(0, 7)}, {5ms, c.body.substr(7)}};
    server.script("/v1/chat/completions", s);
    AiConfig cfg = config_at(Provider::OpenAi, server);
    std::string message = c.message;
    if (auto at = message.find("{host}"); at != std::string::npos) message.replace(at, 6, cfg.host());
    EXPECT_EQ(wait_end(*ask(cfg)), (RunState{Kind::Failed, message})) << c.name;
  }
}

// Drives each time limit on its own. With the fixture's values the wait for data is 100 ms, the
// whole reply 400 ms and an error body 300 ms; the sentences still speak of configured time, such
// as 5s, which is the minimum and not the 3 set in config_at.
TEST_F(ClientTest, TimeLimitsAndBrokenBodies) {
  struct Case {
    const char* name;
    AiScript script;
    std::string message;  // prefix
  };
  AiScript never;
  never.never = true;
  AiScript gap = events({text_event(Provider::OpenAi, "a")});
  // The pause of 300 ms is three times the wait, so the run fails before the second event is due.
  gap.body.push_back({300ms, "data: " + text_event(Provider::OpenAi, "late") + "\n\n"});
  AiScript closed = events({text_event(Provider::OpenAi, "a")});
  closed.close_mid_body = true;
  AiScript endless = events({text_event(Provider::OpenAi, "a")});
  // Text every 30 ms renews the 100 ms wait again and again, so the limit on the whole reply is
  // the one that ends this run.
  endless.trickle = 30ms;
  endless.trickle_bytes = "data: " + text_event(Provider::OpenAi, "a") + "\n\n";
  AiScript comments = events({text_event(Provider::OpenAi, "a")});
  comments.trickle = 30ms;
  // Copies the 30 ms trickle but sends real events: a ping, a delta without content and an empty
  // data line. Bytes do arrive in time, yet without text they must not renew the wait.
  AiScript empty_events = comments;
  empty_events.trickle_bytes = "event: ping\ndata: {\"choices\":[{\"delta\":{}}]}\n\ndata:\n\n";
  // Headers with status 500 arrive, then a body without end. The client gives up on the body after
  // its own limit and reports the status alone, with no detail after the code.
  AiScript error_trickle;
  error_trickle.status = 500;
  error_trickle.trickle = 30ms;
  const Case cases[] = {
      {"no headers", never,
       "No response from {host} after 5s. Check the base URL, or raise the timeout in AI settings."},
      {"gap between chunks", gap, "The model stopped responding (no data for 5s)."},
      {"close mid-body", closed, "The connection dropped: "},
      {"whole-reply cap", endless, "The reply took longer than 10 minutes and was stopped."},
      {"keep-alive comments are no data", comments, "The model stopped responding (no data for 5s)."},
      {"events without text are no data", empty_events, "The model stopped responding (no data for 5s)."},
      {"error body that never ends counts as empty", error_trickle,
       "OpenAI had a server error. Try again shortly. (HTTP 500)"},
  };
  for (const auto& c : cases) {
    AiServer server;
    server.script("/v1/chat/completions", c.script);
    AiConfig cfg = config_at(Provider::OpenAi, server);
    std::string message = c.message;
    if (auto at = message.find("{host}"); at != std::string::npos) message.replace(at, 6, cfg.host());
    auto run = ask(cfg);
    RunState end = wait_end(*run);
    EXPECT_EQ(end.kind, Kind::Failed) << c.name;
    // Compares just the start, because a dropped connection is followed by the transport's own
    // wording.
    EXPECT_TRUE(end.message.starts_with(message)) << c.name << ": " << end.message;
  }
}

// An endless reply stops at the cap with what arrived, cut on a character
// boundary; so does a line that never ends.
TEST_F(ClientTest, ReplyCapStopsAnEndlessStreamAndKeepsTheText) {
  // Starts from the fixture's limits and changes two of them. With a second of 2 s the minimum
  // wait becomes 10 s, and the reply limit of 60 s keeps time from ending the run before the size
  // does.
  tavix_core::ai::ClientLimits limits = tavix_core::ai::client_limits();
  limits.reply = 60s;
  limits.second = 2s;  // a line without end brings no content: the wait must outlast 4 MiB of it
  tavix_core::ai::use_client_limits(limits);
  std::string euros;
  // One euro sign has three bytes, so 21845 of them make 65535. The 4 MiB cap, 4194304 bytes,
  // leaves a remainder of 1 when divided by 3: a cut at the cap itself would split a character,
  // and the last whole one ends at 4194303.
  for (int i = 0; i < 21845; ++i) euros += "\xe2\x82\xac";  // 64 KiB less a byte; the cap is no multiple of 3
  AiScript text = events({text_event(Provider::OpenAi, euros)});
  text.trickle = 1ms;
  text.trickle_bytes = "data: " + text_event(Provider::OpenAi, euros) + "\n\n";
  // The JSON string opens and never closes, and no line break follows. The bytes pile up as an
  // unfinished line, so the cap has to cover that buffer as well as the finished text.
  AiScript line;
  line.body = {{0ms, "data: {\"choices\":[{\"delta\":{\"content\":\""}};
  line.trickle = 1ms;
  line.trickle_bytes = std::string(std::size_t{64} * 1024, 'x');
  const struct {
    const char* name;
    AiScript script;
    std::size_t least;  // text kept
  } cases[] = {{"endless text", text, tavix_core::ai::kReplyCap - 2}, {"a line without end", line, 0}};
  for (const auto& c : cases) {
    AiServer server;
    server.script("/v1/chat/completions", c.script);
    auto run = ask(config_at(Provider::OpenAi, server));
    // Waits up to about 30 s instead of using wait_end, as several MiB have to pass through first.
    for (int i = 0; i < 3000 && run->state().kind == Kind::Running; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(run->state(), (RunState{Kind::Failed, "The reply passed 4 MiB of text and was stopped."})) << c.name;
    const std::string kept = run->text();
    EXPECT_LE(kept.size(), tavix_core::ai::kReplyCap) << c.name;
    EXPECT_GE(kept.size(), c.least) << c.name;
    // Holds for both cases: whole euro signs give a multiple of 3, and the unfinished line may
    // leave an empty text.
    EXPECT_EQ(kept.size() % 3, 0u) << c.name;
    if (!kept.empty()) {
      EXPECT_TRUE(kept.ends_with("\xe2\x82\xac")) << c.name;
    }
  }
}

// A key or bearer token echoed by the provider never reaches the text shown.
TEST_F(ClientTest, ErrorTextsHideTheKeyAndBearerTokens) {
  struct Case {
    const char* name;
    AiScript script;
    std::string message;
  };
  // Labels every body as JSON, including the 403 page that is plain text, so that case also shows
  // the fallback to the raw body.
  auto status = [](int code, std::string body) {
    AiScript s;
    s.status = code;
    s.content_type = "application/json";
    s.body = {{0ms, std::move(body)}};
    return s;
  };
  // The key is replaced wherever it occurs, even inside a longer word: test-key-2 becomes
  // [hidden]-2. A bearer token is hidden although it is not the stored key, and the tab before it
  // stays.
  const Case cases[] = {
      {"401 echoing the key and its header",
       status(401,
              R"x({"error":{"message":"Incorrect API key provided: test-key (Authorization: Bearer test-key)"}})x"),
       "The OpenAI API key was rejected. Check it in AI settings. (HTTP 401: Incorrect API key provided: [hidden] "
       "(Authorization: Bearer [hidden]))"},
      {"403 page with another bearer token", status(403, "denied for bearer\tabc.DEF-123_~+/== here"),
       "The OpenAI API key was rejected. Check it in AI settings. (HTTP 403: denied for bearer\t[hidden] here)"},
      {"error event in the stream", events({R"({"error":{"message":"key test-key-2 revoked"}})"}),
       "key [hidden]-2 revoked"},
  };
  for (const auto& c : cases) {
    AiServer server;
    server.script("/v1/chat/completions", c.script);
    EXPECT_EQ(wait_end(*ask(config_at(Provider::OpenAi, server))), (RunState{Kind::Failed, c.message})) << c.name;
  }
  // Listing models is a separate request with its own error path, so the masking is checked there
  // too. The outer result belongs to block_on, the inner one to the listing.
  AiServer server;
  server.script("/v1/models", status(401, R"({"error":{"message":"bad key test-key"}})"));
  auto listed = tavix_core::block_on(tavix_core::ai::list_models(config_at(Provider::OpenAi, server)));
  ASSERT_TRUE(listed.ok());
  ASSERT_FALSE(listed->ok());
  EXPECT_EQ(listed->error().text(),
            "The OpenAI API key was rejected. Check it in AI settings. (HTTP 401: bad key [hidden])");
}

// The word bearer is matched in any case and keeps its spelling and spacing. A comma right after
// it means no token follows. Key and token rules may meet on the same characters, as in the last
// case, and must leave one mark.
TEST(WithoutSecrets, HidesTheKeyAndBearerTokens) {
  const std::optional<std::string> key = "sk-live-123";
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"sk-live-123 twice sk-live-123", "[hidden] twice [hidden]"},
      {"BEARER abc Bearer  x.y", "BEARER [hidden] Bearer  [hidden]"},
      {"the bearer, no token", "the bearer, no token"},
      {"Bearer sk-live-123", "Bearer [hidden]"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tavix_core::ai::without_secrets(in, key), out) << in;
  // An empty key has to count as no key, since an empty search string matches at every position.
  EXPECT_EQ(tavix_core::ai::without_secrets("no key here", std::string()), "no key here");
  EXPECT_EQ(tavix_core::ai::without_secrets("no key here", std::nullopt), "no key here");
}

// After the first text the server sends nothing that counts as data, so the run would fail by
// itself after 100 ms. The cancel comes before that.
TEST_F(ClientTest, CancelMidStreamStopsTheTransferAndKeepsTheText) {
  AiServer server;
  AiScript endless = events({text_event(Provider::OpenAi, "partial")});
  endless.trickle = 20ms;
  server.script("/v1/chat/completions", endless);
  tavix_core::ai::ClientLimits limits = tavix_core::ai::client_limits();
  limits.reply = 60s;
  tavix_core::ai::use_client_limits(limits);
  auto run = ask(config_at(Provider::OpenAi, server));
  for (int i = 0; i < 300 && run->text().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(run->text(), "partial");
  const auto before = run->revision();
  run->cancel();
  EXPECT_GT(run->revision(), before);
  EXPECT_EQ(run->state().kind, Kind::Cancelled);
  // 200 ms is twice the wait for data. A transfer still running would by then have reported its
  // time-out, so an unchanged Cancelled shows that a late end does not replace it.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(run->state(), (RunState{Kind::Cancelled, ""}));
  EXPECT_EQ(run->text(), "partial");
  run->cancel();  // harmless twice
  EXPECT_EQ(run->state().kind, Kind::Cancelled);
}

// The run can be cancelled before its task is known. set_task then has to abort the handle at
// once; if it merely stored it, block_on would sit through the 10 s sleep and miss the 2 s bound.
TEST_F(ClientTest, CancelBeforeTheTaskHandleIsStoredAbortsTheTask) {
  AiRun run("m");
  run.cancel();
  EXPECT_EQ(run.state().kind, Kind::Cancelled);
  auto sleeper = []() -> asio::awaitable<int> {
    co_await tavix_core::sleep_for(10s);
    co_return 1;
  };
  auto handle = tavix_core::spawn(sleeper());
  run.set_task(handle.abort_handle());
  const auto t0 = std::chrono::steady_clock::now();
  auto result = handle.block_on();
  EXPECT_FALSE(result.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

// The first end wins: neither a cancel nor a later finish with an error changes Done. The cancel
// still raises the revision by one, so a watcher sees a change without a new state.
TEST_F(ClientTest, FinishedRunKeepsItsStateOnCancel) {
  AiRun run("m");
  run.finish(std::nullopt);
  const auto rev = run.revision();
  run.cancel();
  EXPECT_EQ(run.state().kind, Kind::Done);
  EXPECT_EQ(run.revision(), rev + 1);
  run.finish(std::string("late"));
  EXPECT_EQ(run.state().kind, Kind::Done);
}

// For a local provider the client asks for the model list before it chats. A refused connection
// and a failing list both read as "not running", while an empty list has a sentence of its own.
TEST_F(ClientTest, LocalProviders) {
  AiConfig down = AiConfig::make(Provider::Ollama);
  down.base_url = "http://127.0.0.1:" + std::to_string(AiServer::closed_port()) + "/v1";
  EXPECT_EQ(wait_end(*ask(down)), (RunState{Kind::Failed, tavix_core::ai::local_down(down)}));
  EXPECT_TRUE(tavix_core::ai::local_down(down).starts_with("Ollama isn't running at 127.0.0.1:"));

  struct Case {
    const char* name;
    int status;
    std::string list;
    Kind kind;
    std::string message;
    std::string sent_model;
  } cases[] = {
      {"list answers 500", 500, "{}", Kind::Failed, "down", ""},
      {"empty list", 200, R"({"data":[]})", Kind::Failed, "none", ""},
      {"family tag picked", 200, R"({"data":[{"id":"llama3"},{"id":"qwen2.5-coder:7b"}]})", Kind::Done, "",
       "qwen2.5-coder:7b"},
  };
  for (const auto& c : cases) {
    AiServer server;
    AiScript list;
    list.status = c.status;
    list.content_type = "application/json";
    list.body = {{0ms, c.list}};
    server.script("/v1/models", list);
    server.script("/v1/chat/completions", events({text_event(Provider::Ollama, "ok")}));
    AiConfig cfg = config_at(Provider::Ollama, server);
    auto run = ask(cfg);
    RunState end = wait_end(*run);
    // "down" and "none" are labels for sentences that contain the server's address, so they are
    // built once its config exists.
    std::string message = c.message == "down"   ? tavix_core::ai::local_down(cfg)
                          : c.message == "none" ? tavix_core::ai::no_local_models(cfg)
                                                : "";
    EXPECT_EQ(end, (RunState{c.kind, message})) << c.name;
    if (!c.sent_model.empty()) {
      EXPECT_EQ(run->model(), c.sent_model);
      auto requests = server.requests();
      // Exactly two requests, the list and then the chat. The second must name the model picked
      // from the list, which here is not the first entry.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0].path, "/v1/models");
      EXPECT_EQ(requests[0].header("authorization"), std::nullopt);  // no key stored
      EXPECT_NE(requests[1].body.find("\"model\":\"qwen2.5-coder:7b\""), std::string::npos);
    }
  }
}

TEST_F(ClientTest, FailuresBeforeAnyResponse) {
  // Takes away the key the fixture stored. The run must then fail before it connects, which the
  // empty request log confirms.
  ASSERT_TRUE(tavix_core::ai::delete_key(Provider::OpenAi));
  AiServer server;
  AiConfig cfg = config_at(Provider::OpenAi, server);
  EXPECT_EQ(
      wait_end(*ask(cfg)),
      (RunState{Kind::Failed, "No API key for OpenAI. Add it in AI settings (it's stored in the system keychain)."}));
  EXPECT_TRUE(server.requests().empty());

  // Custom has no stored key either, yet the run gets as far as connecting: a missing key stops
  // the hosted provider above, not this one.
  AiConfig refused = AiConfig::make(Provider::Custom);
  refused.base_url = "http://127.0.0.1:" + std::to_string(AiServer::closed_port()) + "/v1";
  EXPECT_EQ(wait_end(*ask(refused)), (RunState{Kind::Failed, "Connection refused by " + refused.host() +
                                                                 ". Is the server running and the base URL right?"}));
  AiConfig unresolved = AiConfig::make(Provider::Custom);
  // The .invalid top-level domain is reserved and never resolves, so the lookup fails on any
  // properly set up network.
  unresolved.base_url = "http://no-such-host.invalid/v1";
  EXPECT_EQ(wait_end(*ask(unresolved)),
            (RunState{Kind::Failed, "Couldn't resolve no-such-host.invalid. Check the base URL and your network."}));
}

TEST_F(ClientTest, CertificatesAreVerified) {
  auto ca = tavix_test::server_ca();
  if (!ca) {
    // In CI a missing certificate is a failure, as a skip there could go unnoticed; on a
    // developer's machine the test is just skipped.
    if (tavix_test::in_ci()) FAIL() << "TAVIX_TEST_CA is not set";
    GTEST_SKIP() << "TAVIX_TEST_CA is not set";
  }
  ::setenv("SSL_CERT_FILE", ca->c_str(), 1);
  {
    // SSL_CERT_FILE holds for the whole process until the unsetenv at the end. The checks in
    // between are EXPECTs because a failed ASSERT would return early and leave the variable set
    // for later tests.
    AiServer untrusted(AiServer::Tls::SelfSigned);
    untrusted.script("/v1/chat/completions", events({text_event(Provider::OpenAi, "no")}));
    AiConfig cfg = config_at(Provider::OpenAi, untrusted);
    EXPECT_EQ(wait_end(*ask(cfg)),
              (RunState{Kind::Failed, "Secure connection to " + cfg.host() + " failed (TLS/certificate)."}));
  }
  {
    AiServer trusted(AiServer::Tls::TestCa);
    trusted.script("/v1/chat/completions", events({text_event(Provider::OpenAi, "yes")}));
    AiConfig cfg = config_at(Provider::OpenAi, trusted);
    auto run = ask(cfg);
    EXPECT_EQ(wait_end(*run), (RunState{Kind::Done, ""}));
    EXPECT_EQ(run->text(), "yes");
  }
  ::unsetenv("SSL_CERT_FILE");
}

// The order of the list depends on the format: Anthropic's stays as sent (b, a), OpenAI's is
// sorted (a, b). Gemini's names lose their "models/" prefix.
TEST_F(ClientTest, ListModelsPerFormat) {
  struct Case {
    Provider provider;
    std::string path;
    std::string body;
    std::vector<std::string> models;
    std::string key_header;
  } cases[] = {
      {Provider::Anthropic, "/v1/models", R"({"data":[{"id":"b"},{"id":"a"}]})", {"b", "a"}, "x-api-key"},
      {Provider::Gemini,
       "/v1beta/models",
       R"({"models":[{"name":"models/g","supportedGenerationMethods":["generateContent"]}]})",
       {"g"},
       "x-goog-api-key"},
      {Provider::OpenAi, "/v1/models", R"({"data":[{"id":"b"},{"id":"a"}]})", {"a", "b"}, "authorization"},
  };
  for (const auto& c : cases) {
    AiServer server;
    AiScript s;
    s.content_type = "application/json";
    s.body = {{0ms, c.body}};
    server.script(c.path, s);
    auto result = tavix_core::block_on(tavix_core::ai::list_models(config_at(c.provider, server)));
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result->ok()) << result->error().text();
    EXPECT_EQ(**result, c.models) << c.provider.id();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_TRUE(server.requests()[0].header(c.key_header).has_value()) << c.provider.id();
  }
  // Listing has its own limit, so the message says 15s and not the 5s of a chat. The real wait is
  // the fixture's 300 ms.
  AiServer slow;
  AiScript never;
  never.never = true;
  slow.script("/v1/models", never);
  AiConfig cfg = config_at(Provider::OpenAi, slow);
  auto result = tavix_core::block_on(tavix_core::ai::list_models(cfg));
  ASSERT_TRUE(result.ok());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().text(), "No response from " + cfg.host() + " after 15s.");
}

// The code alone does not decide. A time-out or refusal means "not running" for a local provider
// but a network error for a hosted one, and code 56 counts as a refusal when its text says so.
TEST(SendError, ClassifiesByCode) {
  AiConfig cfg = AiConfig::make(Provider::OpenAi);
  cfg.base_url = "https://api.example.com/v1";
  AiConfig lm = AiConfig::make(Provider::LmStudio);
  AiConfig ollama = AiConfig::make(Provider::Ollama);
  const std::string ollama_down =
      "Ollama isn't running at localhost:11434. Open the Ollama app (or run `ollama serve`), then try again.";
  struct Case {
    const char* name;
    // A reference, so the configs above have to outlive the table.
    const AiConfig& cfg;
    int code;
    std::string text;
    std::string expected;
  } cases[] = {
      {"timeout", cfg, 28, "Connection timed out", "Timed out connecting to api.example.com."},
      {"certificate", cfg, 60, "SSL certificate problem",
       "Secure connection to api.example.com failed (TLS/certificate)."},
      {"handshake", cfg, 35, "OpenSSL error", "Secure connection to api.example.com failed (TLS/certificate)."},
      {"LM Studio refused", lm, 7, "Failed to connect",
       "LM Studio (local, free) isn't answering at localhost:1234. Start its local server, then try again."},
      {"LM Studio connect time-out", lm, 28, "Connection timed out after 10002 milliseconds",
       "LM Studio (local, free) isn't answering at localhost:1234. Start its local server, then try again."},
      {"Ollama connect time-out", ollama, 28, "Connection timed out after 10001 milliseconds", ollama_down},
      {"Ollama refused under another code", ollama, 56, "Recv failure: Connection refused", ollama_down},
      {"a hosted refusal keeps its sentence", cfg, 7, "Failed to connect",
       "Connection refused by api.example.com. Is the server running and the base URL right?"},
      {"other: the base URL becomes the host", cfg, 56, "Recv failure at https://api.example.com/v1",
       "Couldn't reach api.example.com: Recv failure at api.example.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(tavix_core::ai::send_error(c.cfg, {c.code, c.text}), c.expected) << c.name;
}

}  // namespace
