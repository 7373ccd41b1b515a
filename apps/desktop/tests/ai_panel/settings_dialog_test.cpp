// The AI settings dialog offscreen: the rows each provider shows, the key
// buttons, the model control, the key page link, and the developer overrides.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "ai_panel/settings_cache.hpp"
#include "ai_panel/settings_dialog.hpp"
#include "app/desktop.hpp"
#include "gallery.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"
#include "theme/themes.hpp"

namespace {

using namespace tavix::ai_panel;
namespace ai = tavix_core::ai;
using ai::Provider;

FormServices quiet(QObject*) {
  FormServices s;
  s.stream = [](ai::AiConfig c, std::string, std::vector<ai::Message>) { return std::make_shared<ai::AiRun>(c.model); };
  s.list = [](ai::AiConfig, std::function<void(tavix_core::Result<std::vector<std::string>>)> done) {
    std::vector<std::string> twelve;
    twelve.reserve(12);
    for (int i = 0; i < 12; ++i) twelve.push_back("m" + std::to_string(i));
    done(twelve);
  };
  s.save = [](const ai::AiSettings&) { return tavix_core::Status{}; };
  s.now = [] { return std::chrono::steady_clock::now(); };
  return s;
}

bool shown(QWidget* root, const char* id) {
  auto* w = root->findChild<QWidget*>(id);
  return w && w->isVisibleTo(root);
}

class AiSettingsDialogView : public ::testing::Test {
 public:
  void SetUp() override { ai::use_key_store(tavix_core::memory_secret_store()); }
  void TearDown() override { ai::use_key_store(nullptr); }
  // A cache holding `s`, as the dialog starts from it.
  static std::shared_ptr<SettingsCache> holding(const ai::AiSettings& s) {
    auto cache = std::make_shared<SettingsCache>();
    cache->set(s);
    return cache;
  }
};

TEST_F(AiSettingsDialogView, RowsPerProvider) {
  SettingsDialog d(holding(ai::AiSettings{}), quiet);
  EXPECT_EQ(d.windowTitle(), "AI Assistant");
  EXPECT_EQ(d.width(), 620);
  EXPECT_EQ(d.findChild<QLineEdit*>("ai-key")->echoMode(), QLineEdit::Password);
  struct Case {
    Provider provider;
    bool key_row, link, hint;
  };
  const std::vector<Case> cases = {
      {Provider::Anthropic, true, true, false}, {Provider::OpenAi, true, true, false},
      {Provider::Gemini, true, true, true},     {Provider::OpenRouter, true, true, true},
      {Provider::Groq, true, true, true},       {Provider::Mistral, true, true, false},
      {Provider::DeepSeek, true, true, false},  {Provider::Ollama, false, false, true},
      {Provider::LmStudio, false, false, true}, {Provider::Custom, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider.id()));
    d.choose_provider(c.provider);
    EXPECT_EQ(d.findChild<QAbstractButton*>("ai-prov")->text().toStdString(), c.provider.label());
    EXPECT_EQ(shown(&d, "ai-key"), c.key_row);
    EXPECT_EQ(shown(&d, "ai-savekey"), c.key_row);
    EXPECT_FALSE(shown(&d, "ai-delkey")) << "no key stored";
    EXPECT_EQ(shown(&d, "ai-keyurl"), c.link);
    EXPECT_EQ(d.findChild<QLabel*>("ai-keyurl")->parentWidget()->parentWidget()->isVisibleTo(&d), c.key_row);
    EXPECT_TRUE(shown(&d, "ai-model") && shown(&d, "ai-base") && shown(&d, "ai-timeout"));
    EXPECT_FALSE(shown(&d, "ai-status")) << "no status after a provider change";
    for (const char* id : {"ai-enabled", "ai-prov", "ai-models", "ai-test", "ai-cancel", "ai-done"})
      EXPECT_TRUE(shown(&d, id)) << id;
    if (c.provider == Provider::Custom) {
      EXPECT_EQ(d.findChild<QLineEdit*>("ai-key")->placeholderText(), "Optional");
    }
  }
  if (const char* dir = std::getenv("TAVIX_SHOT_DIR")) {
    tavix::widgets::use_theme(tavix::theme::kTavixDark);
    SettingsDialog shot(holding(ai::AiSettings{}), quiet);
    shot.choose_provider(Provider::Gemini);
    shot.show();
    QApplication::processEvents();
    shot.grab().save(QString::fromUtf8(dir) + "/ai-settings-dialog.png");
  }
}

TEST_F(AiSettingsDialogView, KeyButtonsModelsAndTheKeyPage) {
  tavix::app::RecordingDesktop desktop;
  tavix::app::set_desktop(&desktop);
  SettingsDialog d(holding(ai::AiSettings{}), quiet);
  d.findChild<QLineEdit*>("ai-key")->setText("sk-1");
  d.findChild<QAbstractButton*>("ai-savekey")->click();
  EXPECT_TRUE(shown(&d, "ai-delkey")) << "a stored key shows Remove";
  EXPECT_EQ(d.findChild<QLabel*>("ai-status")->text(), "Key saved in the system keychain.");
  d.findChild<QAbstractButton*>("ai-delkey")->click();
  EXPECT_FALSE(shown(&d, "ai-delkey"));
  d.findChild<QAbstractButton*>("ai-models")->click();
  EXPECT_EQ(d.findChild<QAbstractButton*>("ai-models")->text(), "12 models");
  d.choose_provider(Provider::Groq);
  EXPECT_EQ(d.findChild<QAbstractButton*>("ai-models")->text(), "Fetch");
  auto* link = d.findChild<QLabel*>("ai-keyurl");
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(link, &release);
  ASSERT_EQ(desktop.urls.size(), 1u);
  EXPECT_EQ(desktop.urls[0], "https://console.groq.com/keys");
  tavix::app::set_desktop(nullptr);
}

TEST_F(AiSettingsDialogView, SaveReplacesTheCache) {
  ai::AiSettings s;
  auto cache = holding(s);
  SettingsDialog d(cache, quiet);
  d.findChild<QLineEdit*>("ai-timeout")->setText("5");
  d.findChild<QAbstractButton*>("ai-done")->click();
  EXPECT_EQ(cache->settings().timeout_secs, 10u);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

#ifdef TAVIX_DEV_HOOKS
TEST_F(AiSettingsDialogView, DeveloperOverrides) {
  tavix_test::TempHome home;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    Provider provider;
    bool enabled;
    std::string model, base;  // empty: the provider's default
  };
  const std::vector<Case> cases = {
      {"a provider switches it on", {{"TAVIX_DEV_AI_PROVIDER", "groq"}}, Provider::Groq, true, "", ""},
      {"an unknown provider changes nothing", {{"TAVIX_DEV_AI_PROVIDER", "nope"}}, Provider::Anthropic, false, "", ""},
      {"model and base",
       {{"TAVIX_DEV_AI_MODEL", "m1"}, {"TAVIX_DEV_AI_BASE", "http://127.0.0.1:9/v1"}},
       Provider::Anthropic,
       false,
       "m1",
       "http://127.0.0.1:9/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ai::AiSettings off;
    off.enabled = false;
    ASSERT_TRUE(off.save().ok());
    std::vector<std::unique_ptr<tavix_test::ScopedEnv>> env;
    for (const auto& [k, v] : c.env) env.push_back(std::make_unique<tavix_test::ScopedEnv>(k, v));
    SettingsCache cache;
    const auto& got = cache.settings();
    EXPECT_EQ(got.provider, c.provider);
    EXPECT_EQ(got.enabled, c.enabled);
    const auto cfg = got.config_for(got.provider);
    EXPECT_EQ(cfg.model, c.model.empty() ? std::string(c.provider.default_model()) : c.model);
    EXPECT_EQ(cfg.base_url, c.base.empty() ? std::string(c.provider.default_base_url()) : c.base);
  }
}
#endif

}  // namespace
