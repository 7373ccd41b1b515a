#pragma once
// The AI settings dialog's state: a working copy of the settings, the form
// fields, the status line, the fetched models; keys go to the keychain at
// once, ai.json only on Save. Plain C++: the dialog draws it, tests drive it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavix/ai/client.hpp"
#include "tavix/ai/provider.hpp"
#include "tavix/lib/error.hpp"

namespace tavix::ai_panel {

namespace ai = tavix_core::ai;

/// What the form needs of the world; the listing calls back later (or never).
struct FormServices {
  std::function<std::shared_ptr<tavix_core::ai::AiRun>(tavix_core::ai::AiConfig, std::string,
                                                       std::vector<tavix_core::ai::Message>)>
      stream;
  std::function<void(tavix_core::ai::AiConfig, std::function<void(tavix_core::Result<std::vector<std::string>>)>)> list;
  std::function<tavix_core::Status(const tavix_core::ai::AiSettings&)> save;
  std::function<std::chrono::steady_clock::time_point()> now;
};

/// The time-out text as seconds clamped to 10..600; none when it is not an
/// unsigned decimal (an optional "+" accepted).
std::optional<std::uint64_t> parse_timeout(std::string_view text);

/// The provider's hint line, empty when it has none.
std::string_view provider_hint(tavix_core::ai::Provider p);
/// The page where a hosted provider's keys are made; empty for the others.
std::string_view key_page(tavix_core::ai::Provider p);

class SettingsForm {
 public:
  SettingsForm(tavix_core::ai::AiSettings settings, FormServices services);

  // The form's fields, as typed.
  std::string key, model, base, timeout;
  std::string key_placeholder;

  const tavix_core::ai::AiSettings& working() const { return settings_; }
  tavix_core::ai::Provider provider() const { return settings_.provider; }
  const std::vector<std::string>& models() const { return models_; }
  /// (success, text), absent at open and after a provider change.
  const std::optional<std::pair<bool, std::string>>& status() const { return status_; }
  bool busy() const { return busy_; }
  /// Whether the keychain (or the developer key) has a key for the provider.
  bool key_stored() const;

  void capture();
  void save_key();
  void remove_key();
  void update_key_placeholder();
  void toggle_enabled() { settings_.enabled = !settings_.enabled; }
  void select_provider(tavix_core::ai::Provider p);
  void pick_model(const std::string& id) { model = id; }
  /// Sends "ping"; poll_test() every 100 ms until it returns false.
  void test();
  bool poll_test();
  void fetch();
  /// Captures and saves; true when the dialog may close. The new settings
  /// are returned through `saved` either way.
  bool save(std::function<void(const tavix_core::ai::AiSettings&)> saved);

 private:
  void fill_fields();

  tavix_core::ai::AiSettings settings_;
  FormServices services_;
  std::vector<std::string> models_;
  std::optional<std::pair<bool, std::string>> status_;
  bool busy_ = false;
  std::shared_ptr<tavix_core::ai::AiRun> test_run_;
  std::uint64_t fetches_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tavix::ai_panel
