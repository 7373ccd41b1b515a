#include "tavix/ai/provider.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"

namespace {

using tavix_core::ai::AiConfig;
using tavix_core::ai::AiSettings;
using tavix_core::ai::Provider;

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets an empty in-memory keychain.
class KeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = tavix_core::memory_secret_store();
    tavix_core::ai::use_key_store(store_);
  }
  void TearDown() override { tavix_core::ai::use_key_store(nullptr); }
  std::shared_ptr<tavix_core::SecretStore> store_;
};

TEST(Provider, IdsRoundTripAndUnknownTextsGiveNone) {
  for (int i = 0; i < Provider::kCount; ++i) {
    Provider p(static_cast<Provider::Id>(i));
    ASSERT_EQ(Provider::from_id(p.id()), p) << p.id();
  }
  EXPECT_FALSE(Provider::from_id("claude"));
  EXPECT_FALSE(Provider::from_id("OpenAI"));
  EXPECT_FALSE(Provider::from_id(""));
  EXPECT_EQ(Provider(Provider::Anthropic).wire_index(), 0);
  EXPECT_EQ(Provider(Provider::Gemini).wire_index(), 1);
  EXPECT_EQ(Provider(Provider::Ollama).wire_index(), 2);
  EXPECT_EQ(Provider(Provider::LmStudio).label(), "LM Studio (local, free)");
}

TEST(AiConfig, BaseAndHost) {
  struct Case {
    const char* name;
    std::string base_url;
    std::string base, host;
  } cases[] = {
      {"space and trailing slashes go", " http://h:9/v1//", "http://h:9/v1", "h:9"},
      {"no scheme: text before the first slash", "example.org/api", "example.org/api", "example.org"},
      {"no path", "https://api.example.com", "https://api.example.com", "api.example.com"},
  };
  for (const auto& c : cases) {
    AiConfig cfg = AiConfig::make(Provider::Custom);
    cfg.base_url = c.base_url;
    EXPECT_EQ(cfg.base(), c.base) << c.name;
    EXPECT_EQ(cfg.host(), c.host) << c.name;
  }
  EXPECT_EQ(AiConfig::make(Provider::LmStudio).host(), "localhost:1234");
  EXPECT_EQ(AiConfig::make(Provider::Ollama).base(), "http://localhost:11434/v1");
}

TEST(AiSettings, LoadFallsBackToDefaultsAsAWhole) {
  tavix_test::TempDir dir;
  auto path = dir.path() / "ai.json";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"provider that is not an id", R"({"enabled": false, "provider": "claude", "timeout_secs": 30})"},
      {"malformed", R"({"enabled": false,)"},
      {"wrong type", R"({"enabled": "no"})"},
      {"key twice", R"({"enabled": false, "enabled": false})"},
      {"trailing text", R"({"enabled": false} x)"},
      {"negative timeout", R"({"enabled": false, "timeout_secs": -1})"},
      {"entry not an object", R"({"enabled": false, "providers": {"openai": 3}})"},
  };
  for (const auto& c : cases) {
    write(path, c.text);
    EXPECT_EQ(AiSettings::load_from(path), AiSettings{}) << c.name;
  }
  EXPECT_EQ(AiSettings::load_from(dir.path() / "missing.json"), AiSettings{});
}

TEST(AiSettings, LoadSaveRoundTripKeepsUnknownEntriesAndOrder) {
  tavix_test::TempDir dir;
  auto path = dir.path() / "ai.json";
  write(
      path,
      R"({"timeout_secs": 5, "providers": {"zz-other": {"model": "m", "extra": 1}, "ollama": {"base_url": "http://x:1/v1"}},
                  "provider": "ollama", "unknown": [1], "enabled": false})");
  AiSettings s = AiSettings::load_from(path);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.provider, Provider::Ollama);
  EXPECT_EQ(s.timeout_secs, 5u);
  ASSERT_EQ(s.providers.size(), 2u);
  EXPECT_EQ(s.providers["zz-other"].model, "m");
  ASSERT_TRUE(s.save_to(path));
  EXPECT_EQ(read(path), R"({
  "enabled": false,
  "provider": "ollama",
  "providers": {
    "ollama": {
      "model": "",
      "base_url": "http://x:1/v1"
    },
    "zz-other": {
      "model": "m",
      "base_url": ""
    }
  },
  "timeout_secs": 5
})");
  EXPECT_EQ(AiSettings::load_from(path), s);
  EXPECT_EQ(AiSettings{}.to_json(),
            "{\n  \"enabled\": true,\n  \"provider\": \"anthropic\",\n  \"providers\": {},\n  \"timeout_secs\": 90\n}");
}

TEST(AiSettings, TwoProcessesSavingAtOnceLoseNothing) {
  tavix_test::TempDir dir;
  const auto path = dir.path() / "ai.json";
  constexpr int kEach = 40;
  const int good = tavix_test::race_children(2, [&](int child) {
    AiSettings s = AiSettings::load_from(path);
    for (int i = 0; i < kEach; ++i) {
      if (child == 0)
        s.set_model(Provider::OpenAi, "gpt-" + std::to_string(i), "");
      else
        s.timeout_secs = 100 + i;
      if (!s.save_to(path)) return false;
    }
    return true;
  });
  ASSERT_EQ(good, 2);
  const AiSettings back = AiSettings::load_from(path);
  EXPECT_EQ(back.config_for(Provider::OpenAi).model, "gpt-" + std::to_string(kEach - 1));
  EXPECT_EQ(back.timeout_secs, 100u + kEach - 1);
}

TEST(AiSettings, SaveAndLoadUseTheDataFolder) {
  tavix_test::TempHome home;
  AiSettings s;
  s.provider = Provider::Groq;
  ASSERT_TRUE(s.save());
  EXPECT_EQ(AiSettings::load().provider, Provider::Groq);
}

TEST(AiSettings, ConfigFor) {
  struct Case {
    const char* name;
    std::uint64_t timeout;
    tavix_core::ai::ProviderSettings saved;
    std::string model, base_url;
    std::uint64_t timeout_secs;
  } cases[] = {
      {"below the clamp", 5, {}, "gpt-4.1-mini", "https://api.openai.com/v1", 10},
      {"above the clamp", 1000, {}, "gpt-4.1-mini", "https://api.openai.com/v1", 600},
      {"zero", 0, {}, "gpt-4.1-mini", "https://api.openai.com/v1", 10},
      {"blank saved values keep the defaults", 90, {"  ", ""}, "gpt-4.1-mini", "https://api.openai.com/v1", 90},
      {"saved values trimmed", 90, {" gpt-x ", " http://p/v1 "}, "gpt-x", "http://p/v1", 90},
  };
  for (const auto& c : cases) {
    AiSettings s;
    s.timeout_secs = c.timeout;
    s.providers["openai"] = c.saved;
    AiConfig cfg = s.config_for(Provider::OpenAi);
    EXPECT_EQ(cfg.model, c.model) << c.name;
    EXPECT_EQ(cfg.base_url, c.base_url) << c.name;
    EXPECT_EQ(cfg.timeout_secs, c.timeout_secs) << c.name;
    EXPECT_EQ(cfg.max_tokens, 16000u) << c.name;
    EXPECT_EQ(cfg.provider, Provider::OpenAi) << c.name;
  }
}

TEST(AiSettings, SetModelReplacesBothTrimmed) {
  AiSettings s;
  s.set_model(Provider::Mistral, " m1 ", " http://b/v1 ");
  EXPECT_EQ(s.providers["mistral"], (tavix_core::ai::ProviderSettings{"m1", "http://b/v1"}));
  s.set_model(Provider::Mistral, "", "  ");
  EXPECT_EQ(s.config_for(Provider::Mistral).model, "mistral-small-latest");
}

TEST_F(KeyStoreTest, KeysAreTrimmedKeptInTheAiServiceAndNeverInTheFile) {
  ASSERT_TRUE(tavix_core::ai::set_key(Provider::OpenAi, "  sk-secret  "));
  EXPECT_EQ(tavix_core::ai::get_key(Provider::OpenAi), "sk-secret");
  auto raw = store_->get(tavix_core::kAiKeyService, "openai");
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, "sk-secret");
  EXPECT_FALSE(tavix_core::ai::get_key(Provider::Groq));

  tavix_test::TempDir dir;
  AiSettings s;
  s.provider = Provider::OpenAi;
  ASSERT_TRUE(s.save_to(dir.path() / "ai.json"));
  EXPECT_EQ(read(dir.path() / "ai.json").find("sk-secret"), std::string::npos);

  ASSERT_TRUE(tavix_core::ai::set_key(Provider::OpenAi, "   "));
  EXPECT_FALSE(tavix_core::ai::get_key(Provider::OpenAi));
  EXPECT_TRUE(tavix_core::ai::delete_key(Provider::Gemini));
}

TEST_F(KeyStoreTest, BlankStoredSecretCountsAsMissing) {
  ASSERT_TRUE(store_->set(tavix_core::kAiKeyService, "openai", "  "));
  EXPECT_FALSE(tavix_core::ai::get_key(Provider::OpenAi));
}

TEST_F(KeyStoreTest, Readiness) {
  auto with = [](auto change) {
    AiSettings s;
    change(s);
    return tavix_core::ai::readiness(s);
  };
  EXPECT_EQ(with([](AiSettings& s) { s.enabled = false; }), "AI is turned off. Turn it on in AI settings.");
  EXPECT_EQ(with([](AiSettings& s) {
              s.providers["anthropic"].model = "x";
              s.providers["anthropic"].base_url = "ftp://x";
            }),
            "The base URL must start with http:// or https://.");
  EXPECT_EQ(with([](AiSettings& s) { s.providers["anthropic"].base_url = "HTTPS://api.anthropic.com"; }),
            "The base URL must start with http:// or https://.");
  EXPECT_EQ(with([](AiSettings& s) { s.provider = Provider::OpenAi; }),
            "Add your OpenAI API key in AI settings, or pick a free local model (Ollama, LM Studio).");
  EXPECT_EQ(with([](AiSettings& s) { s.provider = Provider::Ollama; }), std::nullopt);
  ASSERT_TRUE(tavix_core::ai::set_key(Provider::OpenAi, "k"));
  EXPECT_EQ(with([](AiSettings& s) { s.provider = Provider::OpenAi; }), std::nullopt);
}

TEST_F(KeyStoreTest, DeveloperKeyOnlyInBuildsWithTheDeveloperHooks) {
  ::setenv("TAVIX_DEV_AI_KEY", "dev-key", 1);
  auto key = tavix_core::ai::get_key(Provider::OpenAi);
  ::unsetenv("TAVIX_DEV_AI_KEY");
#ifdef TAVIX_DEV_HOOKS
  EXPECT_EQ(key, "dev-key");
#else
  EXPECT_EQ(key, std::nullopt);
#endif
}

}  // namespace

namespace {

TEST(AiSettings, ASpecialFileReadsAsTheDefaults) {
  tavix_test::with_each_special("ai.json", [](const std::filesystem::path& path, tavix_test::Special) {
    EXPECT_TRUE(
        tavix_test::reads_in_time([&] { return AiSettings::load_from(path).to_json() == AiSettings{}.to_json(); }));
  });
}

}  // namespace
