#pragma once
// The assistant's settings as the panel and the dialog read them: ai.json
// loaded once per UI thread, with the developer overrides of builds that
// have the developer hooks.

#include "tavix/ai/provider.hpp"

namespace tavix::ai_panel {

/// The cached settings (loaded on first use).
const tavix_core::ai::AiSettings& settings();
/// Replaces the cache (after a save, or in tests).
void set_settings(tavix_core::ai::AiSettings settings);
/// Empties the cache: the next settings() loads ai.json again (tests).
void reset_settings();

/// "{provider} · {model}" of the selected provider, or "Off".
std::string about_text();
/// Points the About window's AI line (`app::hooks().ai_text`) at about_text.
void wire_app_hooks();

}  // namespace tavix::ai_panel
