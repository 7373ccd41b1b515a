// The AI settings form: the time-out field, provider changes, keys in the
// keychain, Test and Fetch against the provider stand-in, and Save.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ai-server/ai_server.hpp"
#include "ai_panel/model/settings_form.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix::ai_panel;
using namespace std::chrono_literals;
namespace ai = tavix_core::ai;
using ai::Provider;

FormServices services(std::function<tavix_core::Status(const ai::AiSettings&)> save = {}) {
  FormServices s;
  s.stream = [](ai::AiConfig c, std::string system, std::vector<ai::Message> m) {
    return ai::stream(std::move(c), std::move(system), std::move(m));
  };
  s.list = [](ai::AiConfig c, std::function<void(tavix_core::Result<std::vector<std::string>>)> done) {
    auto r = tavix_core::block_on(ai::list_models(std::move(c)));
    done(r.ok() ? std::move(*r) : tavix_core::Result<std::vector<std::string>>(r.error()));
  };
  s.save = save ? save : [](const ai::AiSettings&) { return tavix_core::Status{}; };
  s.now = [] { return std::chrono::steady_clock::now(); };
  return s;
}

class AiSettingsForm : public ::testing::Test {
 public:
  void SetUp() override { ai::use_key_store(tavix_core::memory_secret_store()); }
  void TearDown() override { ai::use_key_store(nullptr); }
  // OpenAI at the stand-in, with a key.
  ai::AiSettings at_server() {
    ai::AiSettings s;
    s.provider = Provider::OpenAi;
    s.set_model(Provider::OpenAi, "gpt-test", server_.url("/v1"));
    EXPECT_TRUE(ai::set_key(Provider::OpenAi, "sk-test").ok());
    return s;
  }
  tavix_test::AiServer server_;
};

TEST_F(AiSettingsForm, TimeoutText) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"5", 10},
      {"700", 600},
      {"+30", 30},
      {" 90 ", 90},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_timeout(text), want) << text;
  SettingsForm f(ai::AiSettings{}, services());
  f.timeout = "5";
  f.capture();
  EXPECT_EQ(f.working().timeout_secs, 10u);
  EXPECT_EQ(f.timeout, "5") << "the field keeps what was typed";
  f.timeout = "letters";
  f.capture();
  EXPECT_EQ(f.working().timeout_secs, 10u) << "a bad text keeps the value";
}

TEST_F(AiSettingsForm, ProviderSwitchAndBack) {
  SettingsForm f(ai::AiSettings{}, services());
  EXPECT_EQ(f.provider(), Provider::Anthropic);
  f.model = "  my-claude ";
  f.base = "https://proxy.example/v1";
  f.select_provider(Provider::Groq);
  EXPECT_EQ(f.model, ai::AiConfig::make(Provider::Groq).model);
  EXPECT_TRUE(f.models().empty());
  EXPECT_FALSE(f.status().has_value());
  EXPECT_EQ(f.key_placeholder, "Paste your API key");
  f.select_provider(Provider::Anthropic);
  EXPECT_EQ(f.model, "my-claude") << "what was typed for it, trimmed";
  EXPECT_EQ(f.base, "https://proxy.example/v1");
  f.select_provider(Provider::Ollama);
  EXPECT_EQ(f.key_placeholder, "Optional");
}

TEST_F(AiSettingsForm, SaveKeyAndRemove) {
  SettingsForm f(ai::AiSettings{}, services());
  f.save_key();
  EXPECT_FALSE(f.status().has_value()) << "an empty key is skipped";
  f.key = "  sk-ant-1 ";
  f.save_key();
  EXPECT_EQ(f.status(), std::make_pair(true, std::string("Key saved in the system keychain.")));
  EXPECT_EQ(ai::get_key(Provider::Anthropic), "sk-ant-1");
  EXPECT_TRUE(f.key.empty()) << "the field never shows a stored key";
  EXPECT_EQ(f.key_placeholder, "A key is saved in the system keychain. Paste a new one to replace it.");
  EXPECT_TRUE(f.key_stored());
  f.remove_key();
  EXPECT_EQ(f.status(), std::make_pair(true, std::string("Key removed from the keychain.")));
  EXPECT_FALSE(f.key_stored());
  f.key = "typed";
  EXPECT_TRUE(f.save(nullptr));
  EXPECT_FALSE(ai::get_key(Provider::Anthropic).has_value()) << "Save stores no key";
}

TEST_F(AiSettingsForm, TestConnection) {
  struct Case {
    const char* what;
    tavix_test::AiScript script;
    bool ok;
    std::string status;  // a prefix
  };
  auto reply = [](const std::string& text) {
    tavix_test::AiScript s;
    s.body = {{0ms, "data: {\"choices\":[{\"delta\":{\"content\":\"" + text + "\"}}]}\n\n"}, {0ms, "data: [DONE]\n\n"}};
    return s;
  };
  tavix_test::AiScript refused;
  refused.status = 401;
  refused.content_type = "application/json";
  refused.body = {{0ms, R"({"error":{"message":"bad key"}})"}};
  const std::vector<Case> cases = {
      {"the answer trimmed and cut to 40 characters", reply("   " + std::string(100, 'k') + "\\n"), true,
       "gpt-test replied \u201c" + std::string(40, 'k') + "\u201d in "},
      {"a refusal is the run's sentence", refused, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.script("/v1/chat/completions", c.script);
    SettingsForm f(at_server(), services());
    f.test();
    EXPECT_TRUE(f.busy());
    EXPECT_EQ(f.status()->second, "Asking gpt-test\u2026");
    for (int i = 0; i < 300 && f.poll_test(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(f.busy());
    ASSERT_TRUE(f.status().has_value());
    EXPECT_EQ(f.status()->first, c.ok) << f.status()->second;
    EXPECT_TRUE(f.status()->second.starts_with(c.status)) << f.status()->second;
  }
  ai::AiSettings no_key;
  no_key.provider = Provider::Mistral;
  SettingsForm f(no_key, services());
  f.test();
  EXPECT_FALSE(f.busy()) << "never sent";
  EXPECT_FALSE(f.status()->first);
  EXPECT_EQ(f.status()->second, *ai::readiness(no_key));
}

TEST_F(AiSettingsForm, FetchKeepsTheListOnAnEmptyAnswer) {
  auto list = [](const std::string& body) {
    tavix_test::AiScript s;
    s.content_type = "application/json";
    s.body = {{0ms, body}};
    return s;
  };
  SettingsForm f(at_server(), services());
  server_.script("/v1/models", list(R"({"data":[{"id":"b"},{"id":"a"}]})"));
  f.fetch();
  EXPECT_EQ(f.models(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.status(), std::make_pair(true, std::string("2 models available. Pick one from the list.")));
  server_.script("/v1/models", list(R"({"data":[]})"));
  f.fetch();
  EXPECT_EQ(f.models().size(), 2u) << "an empty list keeps the earlier one";
  EXPECT_EQ(f.status(), std::make_pair(false, std::string("The endpoint returned no models.")));
  tavix_test::AiScript down;
  down.status = 500;
  server_.script("/v1/models", down);
  f.fetch();
  EXPECT_FALSE(f.status()->first);
  EXPECT_EQ(f.models().size(), 2u);
  f.pick_model("a");
  EXPECT_EQ(f.model, "a");
}

TEST_F(AiSettingsForm, SaveIntoAnUnwritableFolderKeepsTheDialogOpen) {
  tavix_test::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  const auto target = dir.path() / "file" / "ai.json";  // under a regular file: even root cannot write it
  std::optional<ai::AiSettings> cached;
  SettingsForm f(ai::AiSettings{}, services([target](const ai::AiSettings& s) { return s.save_to(target); }));
  f.timeout = "700";
  EXPECT_FALSE(f.save([&](const ai::AiSettings& s) { cached = s; }));
  ASSERT_TRUE(f.status().has_value());
  EXPECT_FALSE(f.status()->first);
  EXPECT_NE(f.status()->second.find("Couldn't save"), std::string::npos) << f.status()->second;
  ASSERT_TRUE(cached.has_value()) << "the panels use the new settings all the same";
  EXPECT_EQ(cached->timeout_secs, 600u);
}

}  // namespace
