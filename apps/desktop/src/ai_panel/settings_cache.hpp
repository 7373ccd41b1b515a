#pragma once
// The assistant's settings as the panel and the dialog read them: ai.json
// loaded once, with the developer overrides of builds that have the
// developer hooks.

#include <optional>
#include <string>

#include "tavix/ai/provider.hpp"

namespace tavix::ai_panel {

/// The settings of the panels and the dialog of one workspace. UI thread.
class SettingsCache {
 public:
  /// The cached settings (ai.json loaded on first use).
  const tavix_core::ai::AiSettings& settings();
  /// Replaces the cache (after a save, or in tests).
  void set(tavix_core::ai::AiSettings settings);
  /// Empties the cache: the next settings() loads ai.json again.
  void reset();
  /// "{provider} · {model}" of the selected provider, or "Off".
  std::string about_text();

 private:
  std::optional<tavix_core::ai::AiSettings> settings_;
};

}  // namespace tavix::ai_panel
