/*
 * Loads the assistant's settings on first request, lays the developer overrides over them and
 * hands out the same copy until it is replaced or reset.
 */
#include "ai_panel/settings_cache.hpp"

#include <fmt/format.h>

#include "app/env.hpp"

namespace tavix::ai_panel {

namespace ai = tavix_core::ai;

namespace {

// The developer overrides of the provider, its model and its base URL.
void apply_dev_overrides(ai::AiSettings& s) {
  // An unknown provider id is ignored; a known one also turns the assistant on.
  if (auto id = app::dev_env("TAVIX_DEV_AI_PROVIDER"))
    if (auto p = ai::Provider::from_id(*id)) {
      s.provider = *p;
      s.enabled = true;
    }
  const auto model = app::dev_env("TAVIX_DEV_AI_MODEL");
  const auto base = app::dev_env("TAVIX_DEV_AI_BASE");
  if (model || base) {
    // Read after the provider override, so overriding only the model keeps the selected provider's
    // base URL.
    const ai::AiConfig c = s.config_for(s.provider);
    s.set_model(s.provider, model.value_or(c.model), base.value_or(c.base_url));
  }
}

}  // namespace

const ai::AiSettings& SettingsCache::settings() {
  if (!settings_) {
    settings_ = ai::AiSettings::load();
    apply_dev_overrides(*settings_);
  }
  return *settings_;
}

// Settings stored here skip the developer overrides, which are applied only on a load.
void SettingsCache::set(ai::AiSettings s) { settings_ = std::move(s); }

void SettingsCache::reset() { settings_.reset(); }

std::string SettingsCache::about_text() {
  const auto& s = settings();
  if (!s.enabled) return "Off";
  const ai::AiConfig c = s.config_for(s.provider);
  return ::fmt::format("{} \u00b7 {}", s.provider.label(), c.model);
}

}  // namespace tavix::ai_panel
