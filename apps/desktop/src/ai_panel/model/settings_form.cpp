/*
 * Turns what is typed in the AI settings dialog into a working copy of the settings, and runs its
 * connection test and model listing. Typed text stays in the public fields until `capture` copies
 * it over, so testing, fetching, saving and changing the provider all capture first. Keys take
 * their own path: `save_key` hands them to the keychain and empties the field. The test is polled
 * and the listing calls back; both report through the status pair.
 */
#include "ai_panel/model/settings_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "tavix/fmt/fmt.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::ai_panel {

namespace ai = tavix_core::ai;
using tavix_core::chars::trim_white_space;

// The whole text must be digits once the outer white space and one "+" are gone. "5" gives 10,
// "+45" gives 45 and "900" gives 600, while "30s", "-5", a lone "+" and a number too large for 64
// bits give none.
std::optional<std::uint64_t> parse_timeout(std::string_view text) {
  std::string_view t = trim_white_space(text);
  // `from_chars` does not accept a leading plus sign, so it is cut off here.
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // `end` short of the text's end means that something follows the digits, as in "30s".
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return std::clamp<std::uint64_t>(n, 10, 600);
}

std::string_view provider_hint(ai::Provider p) {
  switch (p) {
    case ai::Provider::Gemini:
      return "Free tier available: create a key at aistudio.google.com.";
    case ai::Provider::OpenRouter:
      return "Free models available: pick one ending in \":free\".";
    case ai::Provider::Groq:
      return "Free tier available: create a key at console.groq.com.";
    case ai::Provider::Ollama:
      return "Free and private: runs on this machine. Install from ollama.com, then `ollama pull qwen2.5-coder`.";
    case ai::Provider::LmStudio:
      return "Free and private: runs on this machine. Start LM Studio's local server.";
    case ai::Provider::Custom:
      return "Any server that speaks the OpenAI chat/completions API (vLLM, llama.cpp, LiteLLM, a proxy\u2026). Key "
             "optional.";
    default:
      return {};
  }
}

std::string_view key_page(ai::Provider p) {
  switch (p) {
    case ai::Provider::Anthropic:
      return "https://console.anthropic.com/settings/keys";
    case ai::Provider::OpenAi:
      return "https://platform.openai.com/api-keys";
    case ai::Provider::Gemini:
      return "https://aistudio.google.com/apikey";
    case ai::Provider::OpenRouter:
      return "https://openrouter.ai/keys";
    case ai::Provider::Groq:
      return "https://console.groq.com/keys";
    case ai::Provider::Mistral:
      return "https://console.mistral.ai/api-keys";
    case ai::Provider::DeepSeek:
      return "https://platform.deepseek.com/api_keys";
    default:
      return {};
  }
}

SettingsForm::SettingsForm(ai::AiSettings settings, FormServices services)
    : settings_(std::move(settings)), services_(std::move(services)) {
  timeout = std::to_string(settings_.timeout_secs);
  fill_fields();
  update_key_placeholder();
}

// Loads the fields of the current provider from the working copy, overwriting what was typed;
// anything worth keeping must be captured before.
void SettingsForm::fill_fields() {
  const ai::AiConfig c = settings_.config_for(settings_.provider);
  model = c.model;
  base = c.base_url;
}

bool SettingsForm::key_stored() const { return ai::get_key(settings_.provider).has_value(); }

// Also empties the key field, so a typed key must be stored before this runs.
void SettingsForm::update_key_placeholder() {
  key.clear();
  key_placeholder = key_stored() ? "A key is saved in the system keychain. Paste a new one to replace it."
                    : settings_.provider.hosted() ? "Paste your API key"
                                                  : "Optional";
}

// Files the model and base URL under the provider that is current now. A time-out that does not
// parse leaves the earlier value in place.
void SettingsForm::capture() {
  settings_.set_model(settings_.provider, model, base);
  if (auto t = parse_timeout(timeout)) settings_.timeout_secs = *t;
}

// A blank field means "no new key": the stored key and the status line stay as they are.
void SettingsForm::save_key() {
  const std::string typed(trim_white_space(key));
  if (typed.empty()) return;
  auto stored = ai::set_key(settings_.provider, typed);
  status_ = stored.ok() ? std::make_pair(true, std::string("Key saved in the system keychain."))
                        : std::make_pair(false, stored.error().text());
  update_key_placeholder();
}

void SettingsForm::remove_key() {
  auto removed = ai::delete_key(settings_.provider);
  status_ = removed.ok() ? std::make_pair(true, std::string("Key removed from the keychain."))
                         : std::make_pair(false, removed.error().text());
  update_key_placeholder();
}

void SettingsForm::select_provider(ai::Provider p) {
  // Must run before the provider changes, or the old provider's model and URL would be filed under
  // the new one.
  capture();
  settings_.provider = p;
  fill_fields();
  models_.clear();
  status_.reset();
  update_key_placeholder();
}

void SettingsForm::test() {
  // Key and fields are stored before the readiness check, so that the test covers what the user
  // sees in the form.
  save_key();
  capture();
  if (auto why = ai::readiness(settings_)) {
    status_ = std::make_pair(false, *why);
    return;
  }
  const ai::AiConfig c = settings_.config_for(settings_.provider);
  busy_ = true;
  status_ = std::make_pair(true, ::fmt::format("Asking {}\u2026", c.model));
  test_run_ = services_.stream(c, "Reply with exactly: OK", {ai::Message{ai::Role::User, "ping"}});
}

// Returns true only while the run is still going. The final state is turned into a status once,
// and then the run is dropped.
bool SettingsForm::poll_test() {
  if (!test_run_) return false;
  const auto state = test_run_->state();
  if (state.kind == ai::RunState::Kind::Running) return true;
  busy_ = false;
  if (state.kind == ai::RunState::Kind::Done) {
    std::string answer;
    std::size_t n = 0;
    tavix_core::chars::for_each_utf8(trim_white_space(test_run_->text()), [&](std::string_view piece) {
      // Forty pieces of the answer are kept; the forty-first ends the walk. Cutting by UTF-8 piece
      // and not by byte keeps a character from being split.
      if (n++ == 40) return false;
      answer += piece;
      return true;
    });
    const auto took = services_.now() - test_run_->started();
    status_ = std::make_pair(true, ::fmt::format("{} replied \u201c{}\u201d in {}.", test_run_->model(), answer,
                                                 tavix_core::fmt::duration(took)));
  } else if (state.kind == ai::RunState::Kind::Failed) {
    status_ = std::make_pair(false, state.message);
  } else {
    status_ = std::make_pair(false, std::string("Cancelled."));
  }
  // Released last, because the text, model and start time above are read from it; later polls
  // return false at once.
  test_run_.reset();
  return false;
}

void SettingsForm::fetch() {
  save_key();
  capture();
  const ai::AiConfig c = settings_.config_for(settings_.provider);
  busy_ = true;
  status_ = std::make_pair(true, std::string("Listing models\u2026"));
  services_.list(c, [this, life = std::weak_ptr<int>(life_)](tavix_core::Result<std::vector<std::string>> r) {
    // The listing may answer after the form is gone. `life_` dies with the form, so this test has
    // to come before any use of `this`.
    if (life.expired()) return;
    busy_ = false;
    if (!r.ok()) {
      status_ = std::make_pair(false, r.error().text());
    } else if (r->empty()) {
      status_ = std::make_pair(false, std::string("The endpoint returned no models."));
    } else {
      models_ = std::move(*r);
      status_ = std::make_pair(true, ::fmt::format("{} models available. Pick one from the list.", models_.size()));
    }
  });
}

bool SettingsForm::save(std::function<void(const ai::AiSettings&)> saved) {
  capture();
  auto written = services_.save(settings_);
  // Called even when writing failed, so the new settings still reach the caller while the dialog
  // stays open with the error.
  if (saved) saved(settings_);
  if (written.ok()) return true;
  status_ = std::make_pair(false, written.error().text());
  return false;
}

}  // namespace tavix::ai_panel
